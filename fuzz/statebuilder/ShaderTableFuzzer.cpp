// libFuzzer target: a state object's identifiers and subobjects, a dispatch's three tables and the table
// bytes, all drawn from the input, walked with a handler that reads every argument it is given.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "statebuilder/ShaderTableWalk.h"

#include "d3d12/d3d12_structs.pb.h"
#include "d3d12/id3d12device5_args_manual.pb.h"

namespace
{

namespace pd = ::serializer::proto::D3D12;
using vastel::utilities::DispatchRaysHandler;

// Local root signatures 1 to 4: every parameter kind, constants in several counts.
const DispatchRaysHandler::RootSignatureDescs& Signatures()
{
    // Built on first use and kept for the life of the process, because every Reader passes the
    // address of this object to its base class.
    static const DispatchRaysHandler::RootSignatureDescs signatures = []
    {
        DispatchRaysHandler::RootSignatureDescs made;
        // The constant count matters only for the constants kind. A descriptor table gets a single
        // sampler range so that it is not empty.
        const auto parameter = [](D3D12_ROOT_PARAMETER_TYPE type, uint32_t constants = 0)
        {
            d3d_utilities::RootSignatureDesc::Parameter p;
            p.ParameterType = type;
            p.Constants.Num32BitValues = constants;
            if (type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
                p.Ranges.push_back(D3D12_DESCRIPTOR_RANGE{D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0, 0, 0});
            return p;
        };
        made[1].AddParameter(parameter(D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS, 2));
        made[1].AddParameter(parameter(D3D12_ROOT_PARAMETER_TYPE_CBV));
        made[2].AddParameter(parameter(D3D12_ROOT_PARAMETER_TYPE_SRV));
        made[2].AddParameter(parameter(D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE));
        // Three constants take 12 bytes, so the 8-byte address after them falls at offset 16 once
        // aligned to 8, not at 12. Signature 1, with two constants, needs no such gap.
        made[3].AddParameter(parameter(D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS, 3));
        made[3].AddParameter(parameter(D3D12_ROOT_PARAMETER_TYPE_UAV));
        made[3].AddParameter(parameter(D3D12_ROOT_PARAMETER_TYPE_CBV));
        // The largest count there is: 4 * 0xFFFFFFFF is 17179869180 bytes, which wraps to
        // 4294967292 in 32 bits. A walk that computes the size too narrowly would misjudge whether
        // the argument fits its record.
        made[4].AddParameter(parameter(D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS, 0xFFFFFFFF));
        return made;
    }();
    return signatures;
}

// Touches every byte of each view it is given, so that a view beyond the table is caught.
class Reader final : public DispatchRaysHandler
{
public:
    explicit Reader(std::string table)
        : DispatchRaysHandler(&Signatures()), m_table(std::make_shared<std::string>(std::move(table)))
    {
    }
    // Only resource 1 has data; any other resource, or an offset at or past the end, gives an
    // empty view. The requested size is ignored and the view runs to the end of the table, so at
    // offset 40 of 100 bytes it holds 60. Limiting the view to a record is therefore left to the
    // walk.
    Qor::ByteView GetTableData(uint64_t resource, uint64_t offset, uint64_t) override
    {
        if (resource != 1 || offset >= m_table->size())
            return {};
        return Qor::ByteView(m_table, reinterpret_cast<const uint8_t*>(m_table->data()) + offset,
                             m_table->size() - offset);
    }
    void OnShaderRecord(const Qor::ByteView& record, const std::string&) override
    {
        Touch(record, record.Size());
    }
    void OnDescriptorTable(uint32_t, const Parameter&, const Qor::ByteView& argument) override
    {
        // A descriptor table argument is a 64-bit GPU handle, and a root descriptor below is a
        // 64-bit GPU address, so both take 8 bytes.
        Touch(argument, 8);
    }
    void OnRootDescriptor(uint32_t, const Parameter&, const Qor::ByteView& argument) override
    {
        Touch(argument, 8);
    }
    void OnRootConstants(uint32_t, const Parameter& parameter, const Qor::ByteView& argument) override
    {
        // Widened before the multiplication, so the count 0xFFFFFFFF asks for its true size and
        // does not wrap to a smaller one that might pass the check in Touch.
        Touch(argument, 4 * static_cast<uint64_t>(parameter.Constants.Num32BitValues));
    }
    // Adding up the bytes gives each load in Touch a use.
    uint64_t sum = 0;

private:
    void Touch(const Qor::ByteView& view, uint64_t size)
    {
        // Tested before the loop, so an argument cut short stops the run here even where the bytes
        // behind it happen to be readable.
        if (size > view.Size())
            __builtin_trap(); // the walk promised the whole argument
        for (uint64_t i = 0; i < size; ++i)
            sum += view.Begin()[i];
    }
    std::shared_ptr<std::string> m_table;
};

// Puts a zero byte after each character, which is UTF-16 in little-endian order for the ASCII
// names used here: "ab" becomes the 4 bytes 61 00 62 00. No terminating unit is added.
std::string Wide(const std::string& text)
{
    std::string units;
    for (char c : text)
        units += std::string{c, '\0'};
    return units;
}

// Shifting a 64-bit value right by 0 to 63 gives numbers of every magnitude: a shift of 56 leaves
// 0 to 255. Unshifted values would nearly always lie far beyond the table. Of the resources 0 to
// 2, only 1 leads to data in Reader.
void Table(FuzzedDataProvider& input, pd::PROTO_D3D12_GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE* table)
{
    table->mutable__startaddress()->set__resource(input.ConsumeIntegralInRange<uint64_t>(0, 2));
    table->mutable__startaddress()->set__offset(input.ConsumeIntegral<uint64_t>() >>
                                                input.ConsumeIntegralInRange(0, 63));
    table->set__sizeinbytes(input.ConsumeIntegral<uint64_t>() >> input.ConsumeIntegralInRange(0, 63));
    table->set__strideinbytes(input.ConsumeIntegral<uint64_t>() >> input.ConsumeIntegralInRange(0, 63));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Once the input is used up, the provider returns the lowest value of a range, so short inputs
    // still give a complete, if small, description.
    FuzzedDataProvider input(data, size);
    // So few names make identifiers, associations and hit groups often meet on the same one, and
    // also produce duplicates.
    static const char* const kNames[] = {"a", "b", "c", "group", "any", "closest", "hit"};
    const auto name = [&] { return std::string(input.PickValueInArray(kNames)); };

    pd::ID3D12Device5::CreateStateObject state;
    // The count is drawn once, in the initializer, and then counted down, so the loop condition
    // consumes no input.
    for (int i = input.ConsumeIntegralInRange(0, 6); i > 0; --i)
    {
        auto* entry = state.add__shaders_identifiers();
        entry->set__id_part1(input.ConsumeIntegralInRange<uint64_t>(0, 3));
        entry->set__export_name(Wide(name()));
    }
    for (int i = input.ConsumeIntegralInRange(0, 8); i > 0; --i)
    {
        auto* subobject = state.mutable__pdesc()->add__psubobjects();
        // The type number and the filled member must agree, so each case sets both: 2 with a local
        // root signature, 7 with an association, 11 with a hit group.
        switch (input.ConsumeIntegralInRange(0, 2))
        {
        case 0:
            subobject->mutable__type()->set_cast(2);
            // Signatures 1 to 4 exist, so 0 and 5 name one that is not in the map.
            subobject->mutable__local_root_signature()->set__plocalrootsignature(
                input.ConsumeIntegralInRange<uint64_t>(0, 5));
            break;
        case 1:
        {
            subobject->mutable__type()->set_cast(7);
            auto* association = subobject->mutable__subobject_to_exports_association();
            // At most 8 subobjects are made while the number goes up to 9, so it can refer to one
            // that does not exist, or to one that is only added later.
            association->set__psubobjecttoassociate(input.ConsumeIntegralInRange<uint64_t>(0, 9));
            for (int e = input.ConsumeIntegralInRange(0, 3); e > 0; --e)
                association->add__pexports(name());
            break;
        }
        default:
        {
            subobject->mutable__type()->set_cast(11);
            auto* group = subobject->mutable__hit_group();
            group->set__hitgroupexport(Wide(name()));
            // Both imports are optional, so a group may have neither, either or both.
            if (input.ConsumeBool())
                group->set__anyhitshaderimport(Wide(name()));
            if (input.ConsumeBool())
                group->set__closesthitshaderimport(Wide(name()));
            break;
        }
        }
    }
    pd::PROTO_D3D12_DISPATCH_RAYS_DESC desc;
    auto* rayGeneration = desc.mutable__raygenerationshaderrecord();
    // This record has a size but no stride, so it is filled here and not by Table. Its offset
    // stays within 0 to 256, which keeps it near the start of the table bytes.
    rayGeneration->mutable__startaddress()->set__resource(input.ConsumeIntegralInRange<uint64_t>(0, 2));
    rayGeneration->mutable__startaddress()->set__offset(input.ConsumeIntegralInRange<uint64_t>(0, 256));
    rayGeneration->set__sizeinbytes(input.ConsumeIntegral<uint64_t>() >> input.ConsumeIntegralInRange(0, 63));
    Table(input, desc.mutable__missshadertable());
    Table(input, desc.mutable__hitgrouptable());

    // Must be the last draw, since it takes all that is left of the input as the table bytes.
    Reader reader(input.ConsumeRemainingBytesAsString());
    try
    {
        vastel::utilities::ProcessDispatchRays(reader, state, desc);
    }
    catch (const std::out_of_range&)
    {
        // A local root signature the builder never saw: the replay skips the call.
    }
    return 0;
}
