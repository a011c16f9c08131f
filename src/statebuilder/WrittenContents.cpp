// Contents written or resolved during the frame: WriteToSubresource, WriteBufferImmediate, the resolves
// and query data, each told to the host.
#include "capture/convert/Converters.h"
#include "runtime/log/Log.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/MipChain.h"

#include "d3d12/id3d12graphicscommandlist1_args.pb.h"
#include "d3d12/id3d12graphicscommandlist2_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"
#include "d3d12/id3d12resource_args.pb.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;
namespace cl = ::serializer::proto::D3D12::ID3D12GraphicsCommandList;
namespace cl1 = ::serializer::proto::D3D12::ID3D12GraphicsCommandList1;
namespace cl2 = ::serializer::proto::D3D12::ID3D12GraphicsCommandList2;

namespace
{

// Stands for a format that could not be read from the message, so that it differs from format 0.
constexpr uint32_t kNoFormat = 0xFFFFFFFF;

} // namespace

// Reports that one image of a texture was written. The subresource index is split into mip and
// slice and checked against the description before anything reaches the graph.
void Handlers::WriteToSubresource(Builder& builder, const Record& record, uint64_t)
{
    QOR_LOG_FUNCTION_TOKEN();
    const auto& message = Message<pd::ID3D12Resource::WriteToSubresource>(record);
    if (!builder.m_usageGraph)
        return;
    const auto& found = builder.FindObject(Index(record), message._self());
    // Only committed resources go further, because the description below is read from that type.
    if (!Holds<std::shared_ptr<D3D12CommittedResource>>(found))
        return;
    serializer::D3D12::ID3D12Resource::WriteToSubresourceArgs args;
    serializer::ConvertWriteToSubresourceArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                              args);
    if (!args.pSrcData)
        return;
    const D3DResourceDesc& desc = found.Get<std::shared_ptr<D3D12CommittedResource>>()->Desc();
    const uint32_t subresource = args.DstSubresource;
    // This becomes a divisor below, so it must not be 0. The description may hold 0 mip levels,
    // which D3D12 takes as a full chain, hence the helper that is also given the width and height.
    const uint32_t mips = mipchain::LevelsOrChain(desc.MipLevels, desc.Width, desc.Height);
    const bool volume = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    // Subresources run through the mips of one slice before the next slice starts. With 10 mips,
    // subresource 23 is mip 3 of slice 2. A volume has no array slices, so its subresource is the
    // mip itself.
    const uint32_t mip = volume ? subresource : subresource % mips;
    // Outside volumes the remainder keeps the mip in range, so the test below needs the slice
    // alone. With 10 mips and 4 slices, subresource 39 is the last one, and 40 gives slice 4 and
    // is refused.
    const uint32_t slice = volume ? 1 : subresource / mips;
    // A subresource the resource does not have names no image of it.
    if (volume ? mip >= mips : slice >= std::max<uint32_t>(1, desc.DepthOrArraySize))
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "call " + std::to_string(record.index) + " writes subresource " +
                               std::to_string(subresource) + " of resource " +
                               std::to_string(message._self()) + ", which it does not have; nothing is sent");
        return;
    }
    // The view and the extent are empty: the graph learns which image was written, without its
    // bytes.
    builder.m_usageGraph->AddImageData(ObjectKey{builder.m_classResource, message._self()}, mip, slice,
                                       Qor::ByteView(), ImageExtent{}, 0);
}

// Each parameter writes one 32-bit value, reported as a 4-byte range of the copy destination list.
void Handlers::WriteBufferImmediate(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl2::WriteBufferImmediate>(record);
    // The written buffers change during the frame whether or not a host listens.
    for (const auto& parameter : message._pparams())
        builder.MarkResourceDynamic(parameter._dest()._resource());
    if (!builder.m_usageGraph)
        return;
    // The copy lists are emptied for this call before being filled. The destination list may be
    // null, which the loop tests for.
    UsageList* to = ClearCopyLists(builder).to;
    uint64_t i = 0;
    for (const auto& parameter : message._pparams())
    {
        if (to)
            to->AddBufferUsage(i, builder.m_kindCopy, 0,
                               ObjectKey{builder.m_classResource, parameter._dest()._resource()},
                               BufferUsageRange{0, parameter._dest()._offset(), 4, 0, 0});
        // Counts every parameter, so an entry's slot equals the position of its write in the call.
        ++i;
    }
    builder.m_currentCallRecord = builder.m_copy.record;
}

namespace
{

// A template because the two resolve messages are different types with the same format field. The
// union's own type is taken from the field, which avoids naming it for each message.
template <typename M> uint32_t ResolveFormat(const M& message)
{
    const auto& format = message._format();
    return format.union_case() == std::remove_cvref_t<decltype(format)>::kSafe
               ? static_cast<uint32_t>(format.safe())
               : kNoFormat;
}

} // namespace

// Common end of both resolve calls. It reports source and destination as a pair in the cleared
// copy lists and then makes the copy record current.
void Handlers::ReportResolve(Builder& builder, int64_t index, uint64_t source, uint64_t sourceSubresource,
                             uint64_t destination, uint64_t destinationSubresource, uint32_t format)
{
    if (!builder.m_usageGraph)
        return;
    // Looked up once and used twice: the pair report needs it, and a resolve into a swap-chain
    // buffer also marks the back buffer as written.
    const bool backBuffer = IsSwapChainBuffer(builder, index, destination);
    ReportResolvedPair(builder, index, ClearCopyLists(builder), 0, backBuffer, source, sourceSubresource,
                       destination, destinationSubresource, format);
    builder.m_currentCallRecord = builder.m_copy.record;
    if (backBuffer)
        builder.m_usageGraph->MarkBackBufferWritten(ObjectKey{builder.m_classResource, destination});
}

void Handlers::ResolveSubresource(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::ResolveSubresource>(record);
    ReportResolve(builder, Index(record), message._psrcresource(), message._srcsubresource(),
                  message._pdstresource(), message._dstsubresource(), ResolveFormat(message));
}

void Handlers::ResolveSubresourceRegion(Builder& builder, const Record& record, uint64_t)
{
    // The destination position and source rectangle narrow nothing that is reported.
    const auto& message = Message<cl1::ResolveSubresourceRegion>(record);
    ReportResolve(builder, Index(record), message._psrcresource(), message._srcsubresource(),
                  message._pdstresource(), message._dstsubresource(), ResolveFormat(message));
}

// Reports the part of the destination buffer that receives the results, at 8 bytes per query: 3
// queries cover 24 bytes from the given offset.
void Handlers::ResolveQueryData(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::ResolveQueryData>(record);
    if (!builder.m_usageGraph)
        return;
    // The field may be missing. The record is still made current below, just without a range in
    // it.
    UsageList* data = builder.m_queryData.record->FieldList(builder.m_queryData.name);
    if (data)
    {
        // Removes the range of an earlier call, so slot 0 describes this one.
        data->Clear();
        data->AddBufferUsage(0, builder.m_kindCount, 0,
                             ObjectKey{builder.m_classResource, message._pdestinationbuffer()},
                             BufferUsageRange{0, message._aligneddestinationbufferoffset(),
                                              uint64_t{message._numqueries()} * 8, 0, 0});
    }
    builder.m_currentCallRecord = builder.m_queryData.record;
}

} // namespace vastel
