// Command-list state of the later list interfaces and root constants: depth bounds, view-instance mask,
// sample positions, shading rate, stream-output targets, 32-bit root constants; private-data names.
#include <algorithm>
#include <cstring>

#include "capture/convert/Converters.h"
#include "runtime/platform/Utf.h"
#include "statebuilder/Handlers.h"

#include "d3d12/id3d12graphicscommandlist1_args.pb.h"
#include "d3d12/id3d12graphicscommandlist5_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"
#include "d3d12/id3d12object_args.pb.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;
namespace cl = ::serializer::proto::D3D12::ID3D12GraphicsCommandList;
namespace cl1 = ::serializer::proto::D3D12::ID3D12GraphicsCommandList1;
namespace cl5 = ::serializer::proto::D3D12::ID3D12GraphicsCommandList5;

namespace
{

// A root signature is limited to 64 DWORDs, so no parameter can hold more constants than this. The
// number both bounds the writes into a binding and sets the distance between two parameters in the
// pseudo buffer.
constexpr uint32_t kRootConstants = 64;

// The value of an enumeration stored as a known enumerator, else 0.
template <typename Wrapper> uint32_t KnownOrZero(const Wrapper& wrapper)
{
    // The wrapper is a protobuf oneof, so the case must be tested before the value is read.
    return wrapper.union_case() == Wrapper::kSafe ? static_cast<uint32_t>(wrapper.safe()) : 0;
}

} // namespace

void Handlers::OMSetDepthBounds(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl1::OMSetDepthBounds>(record);
    CurrentList(builder, Index(record), message._self())->SetDepthBounds(message._min(), message._max());
}

void Handlers::SetViewInstanceMask(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl1::SetViewInstanceMask>(record);
    CurrentList(builder, Index(record), message._self())->SetViewInstanceMask(message._mask());
}

// Only the positions are handed to the list; the sample and pixel counts of the call are not. A
// call without positions passes an empty vector.
void Handlers::SetSamplePositions(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl1::SetSamplePositions>(record);
    auto list = CurrentList(builder, Index(record), message._self());
    std::vector<D3D12_SAMPLE_POSITION> positions;
    positions.reserve(static_cast<size_t>(message._psamplepositions_size()));
    // Protobuf has no 8-bit integer, so the coordinates arrive in a wider field and are narrowed
    // here. The API's range of -8 to 7 sixteenths of a pixel fits.
    for (const auto& p : message._psamplepositions())
        positions.push_back({static_cast<INT8>(p._x()), static_cast<INT8>(p._y())});
    list->SetSamplePositions(std::move(positions));
}

void Handlers::RSSetShadingRate(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl5::RSSetShadingRate>(record);
    auto list = CurrentList(builder, Index(record), message._self());
    // Both entries start as 0, the pass-through combiner, and stay so when the call recorded no
    // combiners. The loop is bounded by the array and by the message, so one recorded combiner
    // sets only the first entry.
    std::array<D3D12_SHADING_RATE_COMBINER, 2> combiners{};
    for (int i = 0; i < 2 && i < message._combiners_size(); ++i)
        combiners[static_cast<size_t>(i)] =
            static_cast<D3D12_SHADING_RATE_COMBINER>(KnownOrZero(message._combiners(i)));
    // A base rate that is not a known enumerator falls back to 0, which is the 1x1 rate.
    list->SetShadingRate(static_cast<D3D12_SHADING_RATE>(KnownOrZero(message._baseshadingrate())), combiners);
}

void Handlers::SOSetTargets(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::SOSetTargets>(record);
    auto list = CurrentList(builder, Index(record), message._self());
    // The counter is 64 bits wide, so a start slot near the 32-bit limit cannot wrap round to slot
    // 0; it fails the bound check and the remaining views are dropped.
    uint64_t slot = message._startslot();
    for (const auto& view : message._pviews())
    {
        if (slot >= D3D12GraphicsCommandList::kMaxStreamOutSlots)
            break;
        list->SetStreamOutTargetBySlot(
            slot++, D3D12_STREAM_OUTPUT_BUFFER_VIEW{view._bufferlocation()._absolute(), view._sizeinbytes(),
                                                    view._bufferfilledsizelocation()._absolute()});
    }
}

// Shared body of the four root-constant handlers. M selects the message, compute selects which set
// of bindings is written, and a nonzero listOverride sends the write to that list instead of the
// recorded one.
template <typename M>
void Handlers::_SetRootConstants(Builder& builder, const Record& record, uint64_t listOverride, bool compute)
{
    const auto& message = Message<M>(record);
    const uint64_t id = listOverride ? listOverride : message._self();
    auto list = CurrentList(builder, Index(record), id);
    const uint32_t index = message._rootparameterindex();
    // The index comes straight from the capture and is used on the binding array next, so it is
    // checked first. Throwing here leaves the bindings as they were.
    if (index >= d3d_utilities::RootSignatureDesc::kMaxParameters)
        throw std::out_of_range("root parameter index " + std::to_string(index) +
                                " is beyond the 64 a signature holds");
    auto& entry =
        (compute ? list->ComputeRootSignatureBindings() : list->GraphicsRootSignatureBindings())[index];
    // The entry becomes a constants entry even when the offset or the data lets no value through
    // below.
    entry.Type = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    const uint64_t offset = message._destoffsetin32bitvalues();
    // The host's copy: the written values in the parameter's part of the pseudo buffer.
    Qor::ByteView written;
    // Chosen at compile time: the single-constant messages have _srcdata, the others an array with
    // a count. The branch that does not fit M is discarded, so it may name fields M lacks.
    if constexpr (requires { message._srcdata(); })
    {
        if (offset < kRootConstants)
        {
            entry.Constants[offset] = message._srcdata();
            auto value = std::make_shared<uint32_t>(message._srcdata());
            // The address is taken before the pointer is moved into the view, as the order in
            // which the arguments are evaluated is not fixed. The view gets the shared pointer
            // too, because the value is a local copy and not part of the message.
            const auto* bytes = reinterpret_cast<const uint8_t*>(value.get());
            written = Qor::ByteView(std::move(value), bytes, 4);
        }
    }
    else
    {
        // Values past the 64th constant, or past the bytes the capture carries, are not written.
        const std::string& data = message._psrcdata();
        // With offset 60, 8 values asked for and 32 bytes of data, the three limits are 8, 8 and
        // 4, so 4 values are written. Testing the offset first keeps the unsigned subtraction from
        // wrapping when it is above 64.
        const uint64_t count = std::min<uint64_t>({message._num32bitvaluestoset(), data.size() / 4,
                                                   offset < kRootConstants ? kRootConstants - offset : 0});
        if (count)
        {
            std::memcpy(&entry.Constants[offset], data.data(), count * 4);
            // No owner is passed: the view borrows the message's bytes, so it must not be used
            // after the record's message is gone.
            written = Qor::ByteView(nullptr, reinterpret_cast<const uint8_t*>(data.data()), count * 4);
        }
    }
    RecordBundleCommand(builder, *list, record, listOverride);
    // Each parameter has 64 * 4 = 256 bytes in the pseudo buffer, which is filed under resource id
    // 0. Parameter 2 at offset 3 goes to byte (2 * 64 + 3) * 4 = 524. Nothing is added when no
    // constant was written.
    if (written.Size() != 0 && UsageOf(builder, message._self()))
        builder.m_usageGraph->AddBufferData(ObjectKey{builder.m_classResource, 0},
                                            (index * kRootConstants + offset) * 4, written, 0xFFFFFFFF);
}

void Handlers::SetGraphicsRoot32BitConstant(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetRootConstants<cl::SetGraphicsRoot32BitConstant>(builder, record, listOverride, false);
}

void Handlers::SetComputeRoot32BitConstant(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetRootConstants<cl::SetComputeRoot32BitConstant>(builder, record, listOverride, true);
}

void Handlers::SetGraphicsRoot32BitConstants(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetRootConstants<cl::SetGraphicsRoot32BitConstants>(builder, record, listOverride, false);
}

void Handlers::SetComputeRoot32BitConstants(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetRootConstants<cl::SetComputeRoot32BitConstants>(builder, record, listOverride, true);
}

void Handlers::SetPrivateData(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Object::SetPrivateData>(record);
    // The name has no other destination than the usage graph, and only ids that ResourceAt finds
    // at this record are named, so the rest leave before any conversion.
    if (!builder.m_usageGraph || !ResourceAt(builder, Index(record), message._self()))
        return;
    GUID guid{};
    serializer::ConvertGUID(message._guid(), guid);
    static constexpr GUID kDebugName = {
        0x429b8c22, 0x9188, 0x4b0c, {0x87, 0x42, 0xac, 0xb0, 0xbf, 0x85, 0xc2, 0x00}};
    static constexpr GUID kDebugNameW = {
        0x4cca5fd8, 0x921f, 0x42c8, {0x85, 0x66, 0x70, 0xca, 0xf2, 0xa9, 0xb7, 0x41}};
    std::string name;
    // The GUID tells the encoding: bytes under the first are taken as they are, bytes under the
    // second are UTF-16 and become UTF-8. A GUID has no padding, so comparing its 16 bytes is
    // exact.
    if (std::memcmp(&guid, &kDebugName, sizeof guid) == 0)
        name = message._pdata();
    else if (std::memcmp(&guid, &kDebugNameW, sizeof guid) == 0)
        name = Qor::Platform::Utf16LeBytesToUtf8(message._pdata());
    else
        return;
    // The recorded size may count a terminator, so the text is cut at its first zero byte: "Tex"
    // followed by two zeros becomes three characters long.
    name.resize(std::strlen(name.c_str()));
    builder.m_usageGraph->SetObjectName(ObjectKey{builder.m_classResource, message._self()}, name.c_str());
}

} // namespace vastel
