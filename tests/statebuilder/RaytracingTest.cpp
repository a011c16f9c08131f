// Ray dispatches and acceleration-structure builds: the shader-table walk over well-formed and hostile
// tables, the builder's bindings of shader records, and the reports of bottom- and top-level builds.
#include <cstring>
#include <stdexcept>

#include "StateBuilderTestSupport.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/RaytracingBindings.h"
#include "statebuilder/ShaderTableWalk.h"
#include "vastel/D3D12StateObject.h"
#include "vastel/PixelFormat.h"

#include "d3d12/id3d12device5_args_manual.pb.h"
#include "d3d12/id3d12graphicscommandlist4_args.pb.h"

namespace statebuilder_test
{
namespace
{

namespace pd = ::serializer::proto::D3D12;
using d3d_utilities::RootSignatureDesc;
using vastel::D3D12GraphicsCommandList;
using vastel::D3D12StateObject;
using vastel::Handlers;
using vastel::utilities::ProcessDispatchRays;

// ---- building blocks ----

RootSignatureDesc::Parameter Constants(uint32_t count)
{
    // Each constant takes 4 bytes of a record's arguments, so Constants(2) fills the 8 bytes that
    // a root descriptor would.
    RootSignatureDesc::Parameter parameter;
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    parameter.Constants.Num32BitValues = count;
    return parameter;
}
RootSignatureDesc::Parameter View(D3D12_ROOT_PARAMETER_TYPE type)
{
    // A root descriptor is an 8-byte address in the record, whichever view type is given; the type
    // decides whether the walk reports it or passes over it.
    RootSignatureDesc::Parameter parameter;
    parameter.ParameterType = type;
    return parameter;
}
RootSignatureDesc::Parameter Table(D3D12_DESCRIPTOR_RANGE_TYPE range)
{
    // ParameterType is left at its default, which the walk treats as a descriptor table. The range
    // holds one descriptor at register 0, space 0; its type is what later selects the heap.
    RootSignatureDesc::Parameter parameter;
    parameter.Ranges.push_back(D3D12_DESCRIPTOR_RANGE{range, 1, 0, 0, 0});
    return parameter;
}
RootSignatureDesc Signature(std::initializer_list<RootSignatureDesc::Parameter> parameters)
{
    // The order of the list is the order of the arguments in a record, and an argument's position
    // is the index the callbacks receive.
    RootSignatureDesc desc;
    for (const auto& parameter : parameters)
        desc.AddParameter(parameter);
    return desc;
}

// Local root signatures the walk tests use.
constexpr uint64_t kConstantsThenCbv = 0x40;
// These keys are the values a state object's local root signature subobject carries; a key that is
// not in the map makes the walk throw.
constexpr uint64_t kSrvThenCbv = 0x41;
constexpr uint64_t kSamplerTable = 0x42;
// Handlers keep a pointer to this map and one test compares the address of an entry, so there must
// be a single instance that lasts for the whole run.
const vastel::utilities::DispatchRaysHandler::RootSignatureDescs& Signatures()
{
    static const vastel::utilities::DispatchRaysHandler::RootSignatureDescs signatures = {
        {kConstantsThenCbv, Signature({Constants(2), View(D3D12_ROOT_PARAMETER_TYPE_CBV)})},
        {kSrvThenCbv, Signature({View(D3D12_ROOT_PARAMETER_TYPE_SRV), View(D3D12_ROOT_PARAMETER_TYPE_CBV)})},
        {kSamplerTable, Signature({Table(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)})},
    };
    return signatures;
}

// A captured wide text: UTF-16LE units with the terminating zero unit.
std::string Wide(const std::string& text)
{
    std::string units;
    // The added zero character goes through the same loop and becomes the terminating unit: "ab"
    // gives the bytes 61 00 62 00 00 00. This holds for ASCII text only, since the high byte is
    // always zero.
    for (char c : text + '\0')
        units += std::string{c, '\0'};
    return units;
}

// A state object's creation message, built step by step.
struct StateObject
{
    // D3D12StateObject is given this message's address in BoundFrame, so the message must stay in
    // place while such an object is used.
    pd::ID3D12Device5::CreateStateObject message;

    StateObject& Identifier(uint64_t word, const std::string& name)
    {
        // Only the first of the identifier's four words is set. The others stay at zero, matching
        // the three zero words that TableBytes::Record writes; without that no record would be
        // recognised.
        auto* entry = message.add__shaders_identifiers();
        entry->set__id_part1(word);
        entry->set__export_name(Wide(name));
        return *this;
    }
    pd::PROTO_D3D12_STATE_SUBOBJECT* Subobject(int type)
    {
        // Subobjects are appended, and their order matters: an association finds its target by
        // counting back from its own position.
        auto* subobject = message.mutable__pdesc()->add__psubobjects();
        subobject->mutable__type()->set_safe(static_cast<pd::PROTO_D3D12_STATE_SUBOBJECT_TYPE_ENUM>(type));
        return subobject;
    }
    StateObject& Local(uint64_t signature)
    {
        // Subobject type 2 is the local root signature in D3D12's numbering, and the type has to
        // agree with the field filled in.
        Subobject(2)->mutable__local_root_signature()->set__plocalrootsignature(signature);
        return *this;
    }
    // Exports are stored as captured: plain bytes, compared as they are.
    StateObject& Associate(uint64_t back, std::initializer_list<std::string> exports)
    {
        // Here _psubobjecttoassociate holds a distance, not an address: 1 means the subobject just
        // before this association. For an association at position 3 it selects position 2.
        auto* association = Subobject(7)->mutable__subobject_to_exports_association();
        association->set__psubobjecttoassociate(back);
        for (const auto& name : exports)
            association->add__pexports(name);
        return *this;
    }
    StateObject& HitGroup(const std::string& name, const char* anyHit, const char* closestHit,
                          const char* intersection)
    {
        // A null import leaves its field unset, which is not the same as an empty name: the walk
        // takes the last import that is present, in the order any-hit, closest-hit, intersection.
        auto* group = Subobject(11)->mutable__hit_group();
        group->set__hitgroupexport(Wide(name));
        if (anyHit)
            group->set__anyhitshaderimport(Wide(anyHit));
        if (closestHit)
            group->set__closesthitshaderimport(Wide(closestHit));
        if (intersection)
            group->set__intersectionshaderimport(Wide(intersection));
        return *this;
    }
};

// Shader-table bytes: records of a 32-byte identifier (first word given) and their arguments.
struct TableBytes
{
    // Tables are built front to back, and every method returns the object so that a record reads
    // as one chain.
    std::vector<uint8_t> bytes;

    TableBytes& Record(uint64_t identifier)
    {
        Put(identifier);
        // Three zero words complete the 32-byte identifier, so a record's first argument starts at
        // byte 32.
        return Put(uint64_t{0}).Put(uint64_t{0}).Put(uint64_t{0});
    }
    // The type of the value decides how many bytes are written, which is why callers spell out
    // uint32_t{7} or uint64_t{0x7000}; a plain literal would add an int.
    template <typename T> TableBytes& Put(T value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof value);
        return *this;
    }
    TableBytes& PadTo(size_t size)
    {
        // The size is that of the whole table, not of the last record: after a first record padded
        // to 64, the second is padded to 128. The filler 0xEE differs from zero, so padding read
        // as an argument would show up in the log.
        bytes.resize(size, 0xEE);
        return *this;
    }
};

pd::PROTO_D3D12_DISPATCH_RAYS_DESC HitGroups(uint64_t resource, uint64_t offset, uint64_t size,
                                             uint64_t stride)
{
    // Only the hit-group table is filled in. The other tables stay unset, so in these tests every
    // logged line comes from this one.
    pd::PROTO_D3D12_DISPATCH_RAYS_DESC desc;
    auto* table = desc.mutable__hitgrouptable();
    table->mutable__startaddress()->set__resource(resource);
    table->mutable__startaddress()->set__offset(offset);
    table->set__sizeinbytes(size);
    table->set__strideinbytes(stride);
    return desc;
}

// Records every operation of the walk as a line; offsets are from the table's first byte (records) and from
// the record's first byte (arguments).
class WalkLog final : public vastel::utilities::DispatchRaysHandler
{
public:
    // The table is held by a shared pointer so that each view handed out can share ownership of
    // the bytes.
    explicit WalkLog(std::vector<uint8_t> table, uint64_t resource = 0x20)
        : DispatchRaysHandler(&Signatures()),
          m_table(std::make_shared<std::vector<uint8_t>>(std::move(table))), m_resource(resource)
    {
    }
    std::vector<std::string> lines;

    // The requested size is ignored and everything from the offset to the end is returned. That is
    // why logged record sizes count down to the end of the data (192, 128, 64) and don't show the
    // stride.
    Qor::ByteView GetTableData(uint64_t resource, uint64_t offset, uint64_t) override
    {
        // The offset is checked before it is added to the data pointer, so an offset such as
        // UINT64_MAX - 8 gives an empty view and never forms an address.
        if (resource != m_resource || offset >= m_table->size())
            return {};
        return Qor::ByteView(m_table, m_table->data() + offset, m_table->size() - offset);
    }
    void OnShaderRecord(const Qor::ByteView& record, const std::string& name) override
    {
        // The argument callbacks receive a view of the argument alone, so the record's start is
        // kept here for Where. The walk must therefore announce a record before its arguments.
        m_record = record.Begin();
        lines.push_back("record " + name + " at " + std::to_string(record.Begin() - m_table->data()) + " (" +
                        std::to_string(record.Size()) + " bytes)");
    }
    void OnDescriptorTable(uint32_t i, const Parameter&, const Qor::ByteView& argument) override
    {
        lines.push_back("table " + std::to_string(i) + Where(argument) + " = " + Word(argument));
    }
    void OnRootDescriptor(uint32_t i, const Parameter&, const Qor::ByteView& argument) override
    {
        // The line always says cbv, as the walk doesn't report root SRVs; they only move the
        // position of the arguments that follow.
        lines.push_back("cbv " + std::to_string(i) + Where(argument) + " = " + Word(argument));
    }
    void OnRootConstants(uint32_t i, const Parameter& parameter, const Qor::ByteView& argument) override
    {
        std::string values;
        for (uint32_t c = 0; c < parameter.Constants.Num32BitValues; ++c)
        {
            // The value is copied out because a record's bytes carry no alignment guarantee for a
            // uint32_t. The loop relies on the walk calling this only when all the constants lie
            // inside the record.
            uint32_t value = 0;
            std::memcpy(&value, argument.Begin() + 4 * c, 4);
            values += (c ? "," : "") + std::to_string(value);
        }
        lines.push_back("constants " + std::to_string(i) + Where(argument) + " = " + values);
    }
    void OnRecordEnd(const vastel::utilities::ShaderIdentifier& identifier, const RootSignatureDesc*) override
    {
        // The first word is enough to tell the tests' identifiers apart. Records without a local
        // root signature get no such line.
        lines.push_back("end " + std::to_string(identifier[0]));
    }
    void OnTableEnd(uint64_t resource, uint64_t stride) override
    {
        // This is the stride the walk used, not the recorded one: a recorded stride of 0 appears
        // here as the table's size.
        lines.push_back("table end " + RecordingHost::Hex(resource) + " stride " + std::to_string(stride));
    }

private:
    std::string Where(const Qor::ByteView& argument) const
    {
        // Offsets count from the record's identifier, so the first argument is logged as +32.
        return " +" + std::to_string(argument.Begin() - m_record);
    }
    static std::string Word(const Qor::ByteView& argument)
    {
        uint64_t value = 0;
        std::memcpy(&value, argument.Begin(), 8);
        return RecordingHost::Hex(value);
    }
    std::shared_ptr<std::vector<uint8_t>> m_table;
    uint64_t m_resource;
    const uint8_t* m_record = nullptr;
};

std::vector<std::string> Walk(const StateObject& state, std::vector<uint8_t> table,
                              const pd::PROTO_D3D12_DISPATCH_RAYS_DESC& desc)
{
    // The log owns the table, so the lines are returned by value before both go away.
    WalkLog log(std::move(table));
    ProcessDispatchRays(log, state.message, desc);
    return log.lines;
}

using Lines = std::vector<std::string>;

// Identifier 1 "hitA" with {constants x2, CBV}; 2 "hitB" with {SRV, CBV}; 3 "plain" without a local one.
StateObject TwoLocals()
{
    // The positions are: 0 the first signature, 1 its association, 2 the second signature, 3 its
    // association. Each association steps back by 1, so hitA gets signature 0 and hitB signature
    // 2. Nothing names "plain", so it gets none.
    StateObject state;
    state.Identifier(1, "hitA").Identifier(2, "hitB").Identifier(3, "plain");
    state.Local(kConstantsThenCbv).Associate(1, {"hitA"}).Local(kSrvThenCbv).Associate(1, {"hitB"});
    return state;
}

// ---- the walk ----

TEST(ShaderTableWalk, HitGroupTableOfStride64AndSize192IsThreeRecords)
{
    TableBytes table;
    // The two constants take bytes 32 to 40 and the CBV address bytes 40 to 48; the rest of the 64
    // is padding.
    table.Record(1).Put(uint32_t{7}).Put(uint32_t{8}).Put(uint64_t{0x7000}).PadTo(64);
    table.Record(2).Put(uint64_t{0x1111}).Put(uint64_t{0x8000}).PadTo(128);
    table.Record(3).PadTo(192);
    // The size of 192 at stride 64 gives records at 0, 64 and 128. The byte counts are what
    // remains of the data from each of them.
    EXPECT_EQ(Walk(TwoLocals(), table.bytes, HitGroups(0x20, 0, 192, 64)),
              (Lines{"record hitA at 0 (192 bytes)", "constants 0 +32 = 7,8", "cbv 1 +40 = 0x7000", "end 1",
                     // {SRV, CBV}: the SRV's 8 bytes are passed over, the CBV address follows them.
                     "record hitB at 64 (128 bytes)", "cbv 1 +40 = 0x8000", "end 2",
                     // No local root signature: the record is seen, nothing is decoded.
                     "record plain at 128 (64 bytes)", "table end 0x20 stride 64"}));
}

TEST(ShaderTableWalk, UnknownIdentifiersAndSamplerTablesAndTheTablesWalked)
{
    StateObject state;
    // One association may name several exports, and both records then decode with the same
    // signature.
    state.Identifier(1, "rg").Identifier(4, "miss").Local(kSamplerTable).Associate(1, {"rg", "miss"});
    TableBytes table;
    table.Record(1).Put(uint64_t{0xAB0}).PadTo(64);
    // A record with an unknown identifier leaves no line at all, but the walk still steps on to
    // the next one.
    table.Record(9).PadTo(128); // not an identifier of the state object
    table.Record(4).Put(uint64_t{0xCD0}).PadTo(192);
    pd::PROTO_D3D12_DISPATCH_RAYS_DESC desc;
    desc.mutable__raygenerationshaderrecord()->mutable__startaddress()->set__resource(0x20);
    // The ray-generation record has a size and no stride. Its size of 64 is then reported as the
    // stride, and one record is read.
    desc.mutable__raygenerationshaderrecord()->set__sizeinbytes(64);
    // The miss table starts at 64 and spans 128 bytes, so it covers the unknown record at 64 and
    // the known one at 128. The logged offsets count from the start of the buffer, not of the
    // table.
    desc.mutable__missshadertable()->mutable__startaddress()->set__resource(0x20);
    desc.mutable__missshadertable()->mutable__startaddress()->set__offset(64);
    desc.mutable__missshadertable()->set__sizeinbytes(128);
    desc.mutable__missshadertable()->set__strideinbytes(64);
    // The callable table is never walked.
    desc.mutable__callableshadertable()->mutable__startaddress()->set__resource(0x20);
    // The callable table points at the valid "rg" record, so walking it would add lines and fail
    // the comparison.
    desc.mutable__callableshadertable()->set__sizeinbytes(64);
    EXPECT_EQ(
        Walk(state, table.bytes, desc),
        (Lines{"record rg at 0 (192 bytes)", "table 0 +32 = 0xab0", "end 1", "table end 0x20 stride 64",
               "record miss at 128 (64 bytes)", "table 0 +32 = 0xcd0", "end 4", "table end 0x20 stride 64"}));
}

TEST(ShaderTableWalk, HitGroupsFindTheLocalSignatureThroughTheirLastPresentImport)
{
    StateObject state;
    // The identifiers name the hit groups, while the association below names shaders. Only the
    // groups' imports connect the two.
    state.Identifier(1, "groupA").Identifier(2, "groupB");
    state.HitGroup("groupA", "anyA", "closestA", nullptr).HitGroup("groupB", "anyB", nullptr, "intersectB");
    // For groupA the last import present is closestA, which is associated. For groupB it is
    // intersectB, so the association of its any-hit shader anyB has no effect.
    state.Local(kSrvThenCbv).Associate(1, {"closestA", "anyB"});
    TableBytes table;
    table.Record(1).Put(uint64_t{0}).Put(uint64_t{0x9000}).PadTo(64);
    table.Record(2).Put(uint64_t{0}).Put(uint64_t{0x9100}).PadTo(128);
    // groupB's last present import is its intersection shader, which has no local root signature.
    EXPECT_EQ(Walk(state, table.bytes, HitGroups(0x20, 0, 128, 64)),
              (Lines{"record groupA at 0 (128 bytes)", "cbv 1 +40 = 0x9000", "end 1",
                     "record groupB at 64 (64 bytes)", "table end 0x20 stride 64"}));
}

TEST(ShaderTableWalk, AssociationsBeforeTheFirstSubobjectAreIgnoredAndUnknownSignaturesEndTheWalk)
{
    StateObject ignored;
    // The association stands at position 1 and steps back by 5, which would be position -4. It is
    // dropped, and the record is seen without being decoded.
    ignored.Identifier(1, "hitA").Local(kConstantsThenCbv).Associate(5, {"hitA"});
    TableBytes table;
    table.Record(1).PadTo(64);
    EXPECT_EQ(Walk(ignored, table.bytes, HitGroups(0x20, 0, 64, 64)),
              (Lines{"record hitA at 0 (64 bytes)", "table end 0x20 stride 64"}));

    StateObject unknown;
    // The association is valid here, but 0x99 is no key of Signatures(). Unlike a missing
    // association, this ends the walk with an exception.
    unknown.Identifier(1, "hitA").Local(0x99).Associate(1, {"hitA"});
    WalkLog log(table.bytes);
    // The exception is caught by hand because its text is checked too; EXPECT_THROW would compare
    // only the type.
    try
    {
        ProcessDispatchRays(log, unknown.message, HitGroups(0x20, 0, 64, 64));
        ADD_FAILURE() << "an unknown local root signature was accepted";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "invalid map<K, T> key");
    }
}

struct HostileTable
{
    const char* what;
    // The number of bytes really captured, independent of the size and stride the description
    // claims; the cases are about the two disagreeing.
    size_t dataSize;
    uint64_t resource, offset, size, stride;
    // An empty list means the table had no data, so not even the end-of-table line appears. A
    // table with data but no readable record still reports its end.
    Lines expected;
};

// Record sizes are rounded down to 8-byte words. With 64 + 31 bytes the first record sees 95 and
// logs 88, and the second has 31, one too few for an identifier. With 64 + 47 the second has 47,
// rounded to 40: the identifier and two constants fit, the CBV at 40 doesn't, and the record still
// gets its end line.
TEST(ShaderTableWalk, HostileTablesReadOnlyTheCapturedData)
{
    // Records of identifier 1 ("hitA", {constants x2, CBV}) every 64 bytes, cut to dataSize.
    const HostileTable cases[] = {
        {"stride 0: one record of the whole size",
         128,
         0x20,
         0,
         128,
         0,
         {"record hitA at 0 (128 bytes)", "constants 0 +32 = 7,8", "cbv 1 +40 = 0x7000", "end 1",
          "table end 0x20 stride 128"}},
        {"stride 0 and size 0: no record", 128, 0x20, 0, 0, 0, {"table end 0x20 stride 0"}},
        {"size beyond the data: the records that are there",
         128,
         0x20,
         0,
         uint64_t{1} << 62,
         64,
         {"record hitA at 0 (128 bytes)", "constants 0 +32 = 7,8", "cbv 1 +40 = 0x7000", "end 1",
          "record hitA at 64 (64 bytes)", "constants 0 +32 = 7,8", "cbv 1 +40 = 0x7000", "end 1",
          "table end 0x20 stride 64"}},
        {"stride 1 over a huge size ends with the data",
         64,
         0x20,
         0,
         UINT64_MAX,
         1,
         {"record hitA at 0 (64 bytes)", "constants 0 +32 = 7,8", "cbv 1 +40 = 0x7000", "end 1",
          "table end 0x20 stride 1"}},
        {"offset inside the data: records from there",
         128,
         0x20,
         64,
         64,
         64,
         {"record hitA at 64 (64 bytes)", "constants 0 +32 = 7,8", "cbv 1 +40 = 0x7000", "end 1",
          "table end 0x20 stride 64"}},
        {"offset beyond the data: nothing", 128, 0x20, 4096, 64, 64, {}},
        {"offset far beyond: nothing", 128, 0x20, UINT64_MAX - 8, 64, 64, {}},
        {"resource 0: nothing", 128, 0, 0, 128, 64, {}},
        {"a resource without data: nothing", 128, 0x77, 0, 128, 64, {}},
        {"a record whose identifier is cut is not read",
         64 + 31,
         0x20,
         0,
         128,
         64,
         {"record hitA at 0 (88 bytes)", "constants 0 +32 = 7,8", "cbv 1 +40 = 0x7000", "end 1",
          "table end 0x20 stride 64"}},
        {"arguments beyond the data end the record",
         64 + 40,
         0x20,
         0,
         128,
         64,
         {"record hitA at 0 (104 bytes)", "constants 0 +32 = 7,8", "cbv 1 +40 = 0x7000", "end 1",
          "record hitA at 64 (40 bytes)", "constants 0 +32 = 7,8", "end 1", "table end 0x20 stride 64"}},
        {"an odd tail is rounded down to whole words",
         64 + 47,
         0x20,
         0,
         128,
         64,
         {"record hitA at 0 (104 bytes)", "constants 0 +32 = 7,8", "cbv 1 +40 = 0x7000", "end 1",
          "record hitA at 64 (40 bytes)", "constants 0 +32 = 7,8", "end 1", "table end 0x20 stride 64"}},
    };
    StateObject state;
    state.Identifier(1, "hitA").Local(kConstantsThenCbv).Associate(1, {"hitA"});
    for (const HostileTable& c : cases)
    {
        TableBytes table;
        table.Record(1).Put(uint32_t{7}).Put(uint32_t{8}).Put(uint64_t{0x7000}).PadTo(64);
        table.Record(1).Put(uint32_t{7}).Put(uint32_t{8}).Put(uint64_t{0x7000}).PadTo(128);
        // Both records are written in full and then cut, so what is left is the true start of a
        // valid record. No dataSize exceeds 128, so this never adds bytes.
        table.bytes.resize(c.dataSize);
        // With stride 1 each byte offset is tried as a record, but only offset 0 holds a known
        // identifier. The walk has to stop once fewer than 32 bytes remain and not run on through
        // the claimed size.
        EXPECT_EQ(Walk(state, table.bytes, HitGroups(c.resource, c.offset, c.size, c.stride)), c.expected)
            << c.what;
    }
}

TEST(ShaderTableWalk, ConstantsBeyondTheRecordAreNotRead)
{
    // A local signature asking for more constants than any record holds decodes nothing of that record.
    vastel::utilities::DispatchRaysHandler::RootSignatureDescs signatures = {
        {0x50, Signature({Constants(0xFFFFFFFF), View(D3D12_ROOT_PARAMETER_TYPE_CBV)})}};
    // This handler only counts. Its GetTableData ignores the requested place and returns the whole
    // table, so the limit on the constants must come from the walk itself.
    struct Log final : vastel::utilities::DispatchRaysHandler
    {
        using DispatchRaysHandler::DispatchRaysHandler;
        std::shared_ptr<std::vector<uint8_t>> table;
        // All three argument callbacks share one counter, so an argument reported under a wrong
        // kind is noticed as well.
        int arguments = 0, ends = 0;
        Qor::ByteView GetTableData(uint64_t, uint64_t, uint64_t) override
        {
            return Qor::ByteView(table, table->data(), table->size());
        }
        void OnDescriptorTable(uint32_t, const Parameter&, const Qor::ByteView&) override { ++arguments; }
        void OnRootDescriptor(uint32_t, const Parameter&, const Qor::ByteView&) override { ++arguments; }
        void OnRootConstants(uint32_t, const Parameter&, const Qor::ByteView&) override { ++arguments; }
        void OnRecordEnd(const vastel::utilities::ShaderIdentifier&, const RootSignatureDesc*) override
        {
            ++ends;
        }
    } log(&signatures);
    TableBytes table;
    table.Record(1).PadTo(256);
    // The table must be set before the walk starts, because GetTableData dereferences it.
    log.table = std::make_shared<std::vector<uint8_t>>(table.bytes);
    StateObject state;
    state.Identifier(1, "big").Local(0x50).Associate(1, {"big"});
    ProcessDispatchRays(log, state.message, HitGroups(0x20, 0, 256, 256));
    // 0xFFFFFFFF constants need 17179869180 bytes and the record has 224 after its identifier. The
    // CBV behind them has no place either, so no argument is reported.
    EXPECT_EQ(log.arguments, 0);
    // The record was recognised and has a local signature, so its end is still reported once.
    EXPECT_EQ(log.ends, 1);
}

// ---- the builder's bindings ----

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t b : bytes)
    {
        // Two digits and the terminating zero need three characters. The bytes 1 and 0xEE come out
        // as "01 ee".
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += (text.empty() ? "" : " ") + std::string(pair);
    }
    return text;
}

// Buffer 0x20 holds the shader table at GPU address 0x100000; buffer 0x21 lies at 0x200000. Root signature
// 0x40 is {constants x2, CBV}, 0x41 the empty compute one; pipeline 0x50 gives the pipeline node the state
// object of the same id uses. List 0x30 binds 0x41 at call 6.
std::string BindingsFrame(const std::vector<uint8_t>& table)
{
    // The size of the initial state must match the bytes in the initial-data line, so both are
    // derived from the same table. Buffer 0x21 has size 0 and carries no data; its entry only
    // makes its address known, so that shader-table addresses can be resolved to it.
    return R"(
pre-frame-1
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x20 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_UPLOAD } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 4096 _height: 1 _depthorarraysize: 1 _miplevels: 1 }
}
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x21 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 4096 _height: 1 _depthorarraysize: 1 _miplevels: 1 }
}
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x40 _numrootparameters: 2
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS } _constants { _num32bitvalues: 2 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_CBV } _descriptor { _shaderregister: 1 } }
}
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x41 }
call ID3D12Device::CreateComputePipelineState { _self: 1 _pppipelinestate: 0x50
  _pdesc { _prootsignature: 0x41 _cs { _pshaderbytecode: "cs" _bytecodelength: 2 } }
}
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_COMPUTE } _ppcommandlist: 0x30 }
payload back-buffer 0
initial-state { resource: 0x20 offset: 0 size: )" +
           std::to_string(table.size()) + R"( initial_state: 0 state: 0 original_address: 0x100000 }
initial-state { resource: 0x21 offset: 0 size: 0 initial_state: 0 state: 0 original_address: 0x200000 }
initial-data hex ")" +
           Hex(table) +
           R"("
call ID3D12GraphicsCommandList::SetComputeRootSignature { _self: 0x30 _prootsignature: 0x41 }
call ID3D12GraphicsCommandList::SetComputeRootDescriptorTable { _self: 0x30 _rootparameterindex: 0 }
end
)";
}

struct BoundFrame
{
    Replay replay;
    StateObject state;
    std::shared_ptr<D3D12GraphicsCommandList> list;

    explicit BoundFrame(const std::vector<uint8_t>& table)
    {
        // Both exports share the signature {constants x2, CBV}, so every record decodes to the
        // same two parameters.
        state.Identifier(1, "hitA")
            .Identifier(2, "hitB")
            .Local(kConstantsThenCbv)
            .Associate(1, {"hitA", "hitB"});
        replay.Write(BindingsFrame(table));
        replay.builder->ReplayFrame();
        // GoogleTest's ASSERT macros return from the function and can't be used in a constructor,
        // so this is an EXPECT.
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
        // Versions are ordered by call index, so the last one is the list as it stands after the
        // whole frame.
        list = replay.builder->Objects()
                   .at(0x30)
                   .rbegin()
                   ->second.Get<std::shared_ptr<D3D12GraphicsCommandList>>();
        // The state object is set by hand under id 0x50, so that it finds the pipeline node the
        // compute pipeline's creation made. It is given the address of this object's own message:
        // a BoundFrame must not be copied or moved once it is built.
        list->SetStateObject(
            std::make_shared<D3D12StateObject>(static_cast<vastel::DXObjectID>(0x50), 0, &state.message));
    }
};

TEST(DispatchRaysBindings, RecordsBecomeRootParameterBindingsAndTheFirstOfAnIdentifierIsKept)
{
    TableBytes table;
    // 0x200010 lies 0x10 bytes into buffer 0x21, which starts at 0x200000; the expected binding
    // below holds just this resource and offset.
    table.Record(1).Put(uint32_t{7}).Put(uint32_t{8}).Put(uint64_t{0x200010}).PadTo(64);
    table.Record(2).Put(uint32_t{5}).Put(uint32_t{6}).Put(uint64_t{0x100000 - 1}).PadTo(128); // below every
                                                                                              // buffer
    table.Record(1).Put(uint32_t{9}).Put(uint32_t{9}).Put(uint64_t{0x100020}).PadTo(192); // kept: the first
    BoundFrame frame(table.bytes);
    const auto& builder = *frame.replay.builder;
    // The map of local signatures is passed in directly. It is the same one the log tests use, not
    // one built from the replayed root signatures.
    vastel::DispatchRaysHandler handler(builder, &Signatures(), *frame.list, frame.replay.host, nullptr);
    ProcessDispatchRays(handler, frame.state.message, HitGroups(0x20, 0, 192, 64));

    const auto& results = handler.GetResults();
    // Three records give two results, as results are kept by identifier and the third record
    // repeats the first one's.
    ASSERT_EQ(results.size(), 2u);
    // The key is the full identifier of four words, with the three that Identifier leaves unset
    // given as zeros.
    const auto& first = results.at({1, 0, 0, 0});
    // The addresses are compared: a result points into the map it was given, so that map has to
    // outlive the handler.
    EXPECT_EQ(first.local, &Signatures().at(kConstantsThenCbv));
    ASSERT_EQ(first.bindings.size(), 2u);
    const auto& constants = first.bindings.find(0)->second;
    EXPECT_EQ(constants.Type, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    // 7 and 8 come from the first record. Had the third one replaced it, both values would be 9.
    EXPECT_EQ(constants.Constants[0], 7u);
    EXPECT_EQ(constants.Constants[1], 8u);
    const auto& cbv = first.bindings.find(1)->second;
    EXPECT_EQ(cbv.Type, D3D12_ROOT_PARAMETER_TYPE_CBV);
    EXPECT_EQ(cbv.BoundView.Resource, 0x21);
    EXPECT_EQ(cbv.BoundView.Offset, 0x10u);
    // An address below every known buffer binds nothing.
    const auto& second = results.at({2, 0, 0, 0});
    // Only the parameter with the unresolved address is missing; the constants of the same record
    // are still bound.
    EXPECT_EQ(second.bindings.count(1), 0u);
    EXPECT_EQ(second.bindings.find(0)->second.Constants[0], 5u);
    // Each record's constants go to the root-constant buffer at its parameter's place.
    const std::string listing = frame.replay.host->Listing();
    // The 8 bytes are the two 4-byte constants of one record.
    EXPECT_NE(listing.find("AddBufferData({null 0x0}, 0, 8 bytes, 0xffffffff)"), std::string::npos)
        << listing;
}

TEST(DispatchRaysBindings, DescriptorTablesNameTheHeapOfTheirFirstRange)
{
    TableBytes table;
    table.Record(1).Put(uint64_t{0xABC0}).PadTo(64);
    BoundFrame frame(table.bytes);
    // Without a host the bindings are still worked out and can be read from GetResults.
    vastel::DispatchRaysHandler handler(*frame.replay.builder, &Signatures(), *frame.list, nullptr, nullptr);
    // A separate state object is used because the frame's own gives hitA a signature with
    // constants and a CBV.
    StateObject state;
    state.Identifier(1, "hitA").Local(kSamplerTable).Associate(1, {"hitA"});
    ProcessDispatchRays(handler, state.message, HitGroups(0x20, 0, 64, 64));
    const auto& entry = handler.GetResults().at({1, 0, 0, 0}).bindings.find(0)->second;
    EXPECT_EQ(entry.Type, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
    EXPECT_EQ(entry.TableHandle, 0xABC0u);
    // The heap is taken from those set on the list, and the type of the table's first range picks
    // which: a sampler range selects the sampler heap.
    EXPECT_EQ(entry.Heap.get(), frame.list->GetDescriptorHeaps()[D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER].get());
}

TEST(DispatchRaysBindings, UnchangedBindingsMakeNoHostCallAndShaderSlotsKeepTheirName)
{
    TableBytes table;
    table.Record(1).Put(uint32_t{7}).Put(uint32_t{8}).Put(uint64_t{0x200010}).PadTo(64);
    BoundFrame frame(table.bytes);
    auto& builder = *frame.replay.builder;
    auto& host = *frame.replay.host;
    const pd::PROTO_D3D12_DISPATCH_RAYS_DESC desc = HitGroups(0x20, 0, 64, 64);

    // The replay has already written lines, so this marks where those of the update begin.
    const size_t before = host.lines.size();
    Handlers::UpdateDispatchRaysBindings(builder, *frame.list, desc);
    const std::string node = ResultLabel(host, "CreatePipelineNode(0x50)");
    const std::string record = ResultLabel(host, "CreateRecord(" + node + ", 0)");
    ASSERT_NE(record, "none");
    const std::string slots = ResultLabel(host, "DeclareName(\"slots\")", 2);
    // The record's own slots name is the one DeclareName("slots") derived: find it after the record.
    std::string derived;
    // The label is what follows the last " -> ", which is four characters long. Later matches
    // overwrite earlier ones, so the last derived name is used.
    for (size_t i = before; i < host.lines.size(); ++i)
        if (host.lines[i].rfind(slots + ".Derive()", 0) == 0)
            derived = host.lines[i].substr(host.lines[i].rfind(" -> ") + 4);
    ASSERT_FALSE(derived.empty());
    const std::string listing = frame.replay.ListingFrom("CreateRecord(" + node + ", 0)");
    const std::string resources = ResultLabel(host, "DeclareObjectClass(\"R\")");
    // The constants 7 and 8 appear as little-endian words, 07 00 00 00 and 08 00 00 00.
    for (const std::string& entry :
         {record + ".FieldList(" + derived + ")",
          "AddBufferData({" + resources + " 0x0}, 0, 8 bytes [07 00 00 00 08 00 00 00], 0xffffffff)"})
        EXPECT_NE(listing.find(entry), std::string::npos) << entry << "\n" << listing;
    EXPECT_EQ(builder.ListUsage().at(0x30).computeRecord != nullptr, true);

    // Nothing changed since: no host call at all.
    const size_t after = host.lines.size();
    // The description and the list are the same as before, so even one added line would mean that
    // the change check failed.
    Handlers::UpdateDispatchRaysBindings(builder, *frame.list, desc);
    EXPECT_EQ(host.lines.size(), after);

    // Bindings change again: a new record, and the identifier's slots keep the first name.
    builder.DispatchCall(*std::next(frame.replay.loader.GetFrameCalls().begin()));
    Handlers::UpdateDispatchRaysBindings(builder, *frame.list, desc);
    std::string again;
    // The search starts at the lines added after the first update; otherwise the first record's
    // field list would be found again and the check would prove nothing.
    for (size_t i = after; i < host.lines.size(); ++i)
        if (host.lines[i].find(".FieldList(") != std::string::npos)
            again = host.lines[i];
    EXPECT_NE(again.find(".FieldList(" + derived + ")"), std::string::npos) << again;
}

TEST(DispatchRaysBindings, NoStateObjectOrNoPipelineNodeReportsNothing)
{
    TableBytes table;
    table.Record(1).PadTo(64);
    BoundFrame frame(table.bytes);
    auto& host = *frame.replay.host;
    // A state object that no pipeline node belongs to.
    frame.list->SetStateObject(
        std::make_shared<D3D12StateObject>(static_cast<vastel::DXObjectID>(0x51), 0, &frame.state.message));
    const size_t before = host.lines.size();
    Handlers::UpdateDispatchRaysBindings(*frame.replay.builder, *frame.list, HitGroups(0x20, 0, 64, 64));
    EXPECT_EQ(host.lines.size(), before);
}

// ---- acceleration-structure builds ----

struct BuildCase
{
    const char* what;
    // Text placed inside the build's _inputs message. Each case gives only the fields it needs and
    // leaves the rest at their defaults.
    std::string inputs;
    // Entries may hold placeholders such as <VBV>, which are replaced by the labels the host gave
    // out in that replay.
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST(AccelerationStructureBuilds, GeometriesAndInstancesAreReportedInFrameOnly)
{
    // The build before the frame has 3 instances, which would be reported as 3 * 64 = 192 bytes.
    // The top-level case lists that entry as absent to show that builds before the frame stay
    // silent.
    const std::string frame = R"(
pre-frame-1
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12GraphicsCommandList4::BuildRaytracingAccelerationStructure { _self: 0x30 _pdesc {
  _inputs { _numdescs: 3 _instancedescs { _resource: 0x22 } } } }
payload back-buffer 0
)";
    // Sizes are count times stride: 3 vertices of 12 bytes give 36, 6 indices of 2 bytes give 12,
    // and 10 instances of 64 give 640. 4294967295 instances give 274877906880, which needs more
    // than 32 bits. A vertex product too large for 64 bits is held at 18446744073709551615 and
    // doesn't wrap. The names count geometries of every kind, so triangles after an AABB geometry
    // are VBV1.
    const BuildCase cases[] = {
        {"AABBs then triangles: the triangles are geometry 1",
         R"(_type { safe: D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL } _numdescs: 2
            _pgeometrydescs { _type { safe: D3D12_RAYTRACING_GEOMETRY_TYPE_PROCEDURAL_PRIMITIVE_AABBS } }
            _pgeometrydescs { _triangles { _vertexformat { safe: DXGI_FORMAT_R32G32B32_FLOAT } _vertexcount: 3
              _indexformat { safe: DXGI_FORMAT_R16_UINT } _indexcount: 6 _indexbuffer { _resource: 0x21 _offset: 8 }
              _vertexbuffer { _startaddress { _resource: 0x20 _offset: 16 } _strideinbytes: 12 } } })",
         {"DeclareName(\"VBV1\")", "AddBufferUsage(0, <VBV>, 0, {<R> 0x20}, {0x0 16 36 12 0})",
          "DeclareName(\"IBV1\")", "AddBufferUsage(0, <IBV>, 0, {<R> 0x21}, {<R16> 8 12 0 0})"},
         {"\"VBV0\"", "\"IBV0\"", "<TLAS>,"}},
        {"triangles without an index buffer",
         R"(_type { safe: D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL }
            _pgeometrydescs { _triangles { _vertexcount: 4294967295
              _vertexbuffer { _startaddress { _resource: 0x20 } _strideinbytes: 18446744073709551615 } } })",
         {"DeclareName(\"VBV0\")",
          "AddBufferUsage(0, <VBV>, 0, {<R> 0x20}, {0x0 0 18446744073709551615 18446744073709551615 0})"},
         {"\"IBV0\""}},
        {"top level of 10 instances",
         R"(_numdescs: 10 _instancedescs { _resource: 0x22 _offset: 64 })",
         {".SetLayout(\"float3x4 Transform; xuint InstanceID; xuint InstanceContributionToHitGroupIndex; "
          "longp AccelerationStructure\")",
          ".Clear()", "AddBufferUsage(0, <TLAS>, 0, {<R> 0x22}, {0x0 64 640 0 0})"},
         {"<VBV>,", "\"VBV0\"", "{0x0 0 192 0 0}"}},
        {"top level of the most instances",
         R"(_numdescs: 4294967295 _instancedescs { _resource: 0x22 })",
         {"AddBufferUsage(0, <TLAS>, 0, {<R> 0x22}, {0x0 0 274877906880 0 0})"},
         {}},
    };
    for (const BuildCase& c : cases)
    {
        Replay replay;
        replay.Write(frame +
                     "call ID3D12GraphicsCommandList4::BuildRaytracingAccelerationStructure { _self: 0x30 "
                     "_pdesc { _inputs { " +
                     c.inputs + " } } }\nend\n");
        replay.builder->ReplayFrame();
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u) << c.what;
        // What the host heard once the frame began (the pre-frame build reports nothing).
        const auto& host = *replay.host;
        // The listing is cut to start at the frame's empty call record, so declarations made
        // earlier can't satisfy or break a check.
        const std::string listing =
            replay.ListingFrom("CreateRecord(null, 0) -> " + replay.EmptyCallRecord());
        // Labels depend on the order in which the host handed them out, so they are looked up for
        // each replay and not written into the cases.
        const std::pair<std::string, std::string> labels[] = {
            {"<VBV>", ResultLabel(host, "DeclareUsageKind(\"VBV\")")},
            {"<IBV>", ResultLabel(host, "DeclareUsageKind(\"IBV\")")},
            {"<TLAS>", ResultLabel(host, "DeclareUsageKind(\"TLAS input\")")},
            {"<R>", ResultLabel(host, "DeclareObjectClass(\"R\")")},
            {"<R16>", RecordingHost::Hex(Qor::FindPixelFormatForDxgi(DXGI_FORMAT_R16_UINT)->Key())},
        };
        const auto fill = [&](std::string entry)
        {
            for (const auto& [placeholder, label] : labels)
                for (size_t at; (at = entry.find(placeholder)) != std::string::npos;)
                    entry.replace(at, placeholder.size(), label);
            return entry;
        };
        for (const std::string& entry : c.present)
            EXPECT_NE(listing.find(fill(entry)), std::string::npos) << c.what << ": " << fill(entry) << "\n"
                                                                    << listing;
        // Absent entries are filled in as well; with a placeholder left inside, an entry could
        // never be found and the check would always pass.
        for (const std::string& entry : c.absent)
            EXPECT_EQ(listing.find(fill(entry)), std::string::npos) << c.what << ": " << fill(entry);
        // The build's record is the call's record.
        std::string record;
        // The loop keeps the last match, since the empty record at the start of the frame is
        // created by the same call.
        for (const std::string& line : host.lines)
            if (line.rfind("CreateRecord(null, 0)", 0) == 0)
                record = line.substr(line.rfind(" -> ") + 4);
        // The two calls before the frame have indices 0 and 1, so the build under test is call 2.
        EXPECT_NE(listing.find("OnCallRecorded(2, " + record + ")"), std::string::npos) << c.what << "\n"
                                                                                        << listing;
    }
}

TEST(AccelerationStructureBuilds, WithoutAHostNothingIsReportedAndNothingFails)
{
    Replay replay;
    // The first build claims two descriptions and gives none, and the second has no description at
    // all; neither may count as skipped.
    replay.Write(R"(
pre-frame-1
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
payload back-buffer 0
call ID3D12GraphicsCommandList4::BuildRaytracingAccelerationStructure { _self: 0x30 _pdesc { _inputs { _numdescs: 2 } } }
call ID3D12GraphicsCommandList4::BuildRaytracingAccelerationStructure { _self: 0x30 }
end
)",
                 false);
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    // A list without usage state (there is no host) makes the dispatch's bindings a no-op.
    auto list = At<D3D12GraphicsCommandList>(*replay.builder, 0, 0x30);
    ASSERT_NE(list, nullptr);
    // There is nothing to compare after this call: the test passes if it returns without failing.
    Handlers::UpdateDispatchRaysBindings(*replay.builder, *list, HitGroups(0x20, 0, 64, 64));
}

// The replay fuzz target's seeds of these calls hold hostile shapes on purpose (tables beyond their data,
// counts and strides at their limits); every failure must stay inside its call.
TEST(ReplaySeeds, RaysAndWorkFramesReplayWithEveryFailureContained)
{
    for (const char* seed : {"rays.txt", "work.txt", "contents.txt", "bindings.txt"})
    {
        ScratchDir dir;
        vastel::capture_writer::Options options;
        options.resolve_call = vastel::capture_writer::CatalogueResolver();
        const std::string path = dir.File("seed.capture");
        const std::string text =
            ReadText(std::string(VASTEL_EXPECTED_DIR) + "/../../../fuzz/statebuilder/seeds/" + seed);
        // An empty text would give a replay with nothing in it, which would pass without testing
        // anything.
        ASSERT_FALSE(text.empty()) << seed;
        // WriteCapture returns its error as text, and an empty text means success.
        ASSERT_EQ(vastel::capture_writer::WriteCapture(text, path, options), "") << seed;
        // Each seed is replayed with and without a host, as the handlers take different paths in
        // the two cases.
        for (bool withHost : {true, false})
        {
            // The loader is declared before the builder that points to it, so it is destroyed
            // after it. Each pass loads the capture afresh and takes over nothing from the one
            // before.
            vastel::FrameDataLoader loader;
            ASSERT_EQ(loader.Load(path, false), vastel::kLoadOk) << seed;
            vastel::APICallStateBuilder builder(&loader,
                                                withHost ? std::make_shared<RecordingHost>() : nullptr);
            // The number of skipped calls isn't checked, because failing calls are expected in
            // these seeds; what matters is that no exception leaves ReplayFrame.
            EXPECT_NO_THROW(builder.ReplayFrame()) << seed;
        }
    }
}

} // namespace
} // namespace statebuilder_test
