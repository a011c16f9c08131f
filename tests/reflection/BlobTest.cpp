// The flattened form: exact layouts, round trips of full descriptions, and blobs that are cut or corrupted.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "NativeFixtures.h"

namespace
{

using namespace ReflectionTest;

// The eight bytes are copied out because an offset in a blob need not be aligned: the second tail
// of the input layout starts at byte 129. The range is not checked here, so at + 8 must not exceed
// the size of the blob.
uint64_t Word(const Qor::ByteView& blob, uint64_t at)
{
    uint64_t value;
    std::memcpy(&value, blob.Begin() + at, 8);
    return value;
}

// A blob over a private copy of bytes, so a test may change them.
std::shared_ptr<Structure::BlobAdapter> Reread(const StructureInfo& info, std::vector<uint8_t>& bytes)
{
    // The view points into the vector's own storage, so bytes must outlive the adapter and must
    // not be resized while it is read.
    return Structure::MakeBlobAdapter(info, Qor::ByteView({}, bytes.data(), bytes.size()));
}

// The 152 bytes are 16 fixed, 8 slot table, 64 for two 32-byte elements, 16 element table, then a
// tail of 8 + 8 + 9 for "POSITION" and one of 8 + 8 + 7 for "NORMAL". Each offset counts from the
// start of the table that holds it, so the slot table at 16 with the value 8 leads to the elements
// at 24.
TEST(Blob, InputLayoutHasTheDocumentedLayout)
{
    GraphicsPipeline pipeline;
    const StructureInfo& info = Described(D3D12Type::D3D12_INPUT_LAYOUT_DESC);
    const Qor::ByteView blob =
        Structure::MakeBlob(Structure::NativeAdapter(info, &pipeline.desc.InputLayout));
    ASSERT_EQ(152u, blob.Size());
    // The fixed part is the native structure byte for byte, including the value of its list
    // pointer.
    EXPECT_EQ(0, std::memcmp(blob.Begin(), &pipeline.desc.InputLayout, 16));
    EXPECT_EQ(8u, Word(blob, 16));                                       // slot table
    EXPECT_EQ(0, std::memcmp(blob.Begin() + 24, pipeline.elements, 64)); // the elements
    // The table starts at 88, so its entries lead to 88 + 16 = 104 and 88 + 41 = 129, where the
    // two elements' tails begin.
    EXPECT_EQ(16u, Word(blob, 88));                                      // element table
    EXPECT_EQ(41u, Word(blob, 96));
    // An element's tail is laid out like the whole: a one-entry slot table, then a one-entry table
    // for the text, then the text. Both entries are 8 because each skips just its own table.
    EXPECT_EQ(8u, Word(blob, 104));
    EXPECT_EQ(8u, Word(blob, 112));
    EXPECT_STREQ("POSITION", reinterpret_cast<const char*>(blob.Begin() + 120));
    EXPECT_EQ(8u, Word(blob, 129));
    EXPECT_EQ(8u, Word(blob, 137));
    EXPECT_STREQ("NORMAL", reinterpret_cast<const char*>(blob.Begin() + 145));
    // The last byte is the terminator of "NORMAL", so texts are stored with their zero.
    EXPECT_EQ(0, blob.Begin()[151]);
}

TEST(Blob, GraphicsPipelineReadsBackEqualToTheNativeValue)
{
    GraphicsPipeline pipeline;
    const StructureInfo& info = Described(D3D12Type::D3D12_GRAPHICS_PIPELINE_STATE_DESC);
    EXPECT_EQ(12u, info.slotCount);
    const Structure::NativeAdapter native(info, &pipeline.desc);
    const Structure::BlobCopy copy = Structure::MakeBlobCopy(native);
    ASSERT_TRUE(copy.Adapter);
    // View and Blob must share start and owner: the adapter reads the very bytes the copy holds,
    // and they stay alive with either view.
    EXPECT_EQ(copy.Blob.Begin(), copy.View.Begin());
    EXPECT_EQ(copy.Blob.GetOwner(), copy.View.GetOwner());
    ExpectSameValue(native, *copy.Adapter, "GPSO");

    // Spot checks through the blob alone.
    const Structure::Adapter& blob = *copy.Adapter;
    // Two levels down: the stream output structure inside the pipeline, then its declaration list,
    // both reached through blob offsets rather than native pointers.
    const Field::Adapter* so =
        blob.FieldAdapter(info.FieldAt(6))->Nested(0)->FieldAdapter(info.FieldAt(6).nested->FieldAt(0));
    ASSERT_EQ(2u, so->Count());
    const Qor::ByteView name = so->Nested(1)->Member(1).View(0);
    EXPECT_STREQ("TEXCOORD", reinterpret_cast<const char*>(name.Begin()));
    // Eight letters and the terminator.
    EXPECT_EQ(9u, name.Size());
    const Field::Adapter* rtv = blob.FieldAdapter(info.FieldAt(15));
    // The count is the array's declared length, not NumRenderTargets, which the fixture sets to 2.
    // Index 7 is therefore still readable and index 8 raises.
    EXPECT_EQ(8u, rtv->Count());
    EXPECT_EQ(uint64_t{DXGI_FORMAT_R16G16B16A16_FLOAT}, rtv->Value(1));
    EXPECT_THROW(rtv->Value(8), InvalidArrayIndex);
}

TEST(Blob, RootSignatureReadsBackEqualToTheNativeValue)
{
    RootSignature root;
    const StructureInfo& info = Described(D3D12Type::D3D12_ROOT_SIGNATURE_DESC);
    const Structure::NativeAdapter native(info, &root.desc);
    const Structure::BlobCopy copy = Structure::MakeBlobCopy(native);
    ExpectSameValue(native, *copy.Adapter, "RS");

    // The two static samplers have no slotted fields: two 52-byte elements and two equal table entries.
    const Field::Adapter* samplers = copy.Adapter->FieldAdapter(info.FieldAt(3));
    ASSERT_EQ(2u, samplers->Count());
    EXPECT_EQ(104u, samplers->Connector().Data().Size());
    // With no slotted fields both tails are empty, so both entries of the final table point just
    // past it: 2 * 8 = 16.
    EXPECT_EQ(16u, Word(copy.Blob, copy.Blob.Size() - 16));
    EXPECT_EQ(16u, Word(copy.Blob, copy.Blob.Size() - 8));

    // No parameters and a null list: count 0, absent, an empty region.
    D3D12_ROOT_SIGNATURE_DESC bare = root.desc;
    bare.NumParameters = 0;
    bare.pParameters = nullptr;
    const Structure::NativeAdapter bareNative(info, &bare);
    const Structure::BlobCopy bareCopy = Structure::MakeBlobCopy(bareNative);
    const Field::Adapter* parameters = bareCopy.Adapter->FieldAdapter(info.FieldAt(1));
    EXPECT_EQ(0u, parameters->Count());
    EXPECT_TRUE(parameters->IsAbsent());
    EXPECT_EQ(16u, Word(bareCopy.Blob, 40 + 8)); // the samplers' region starts right after the slot table
    ExpectSameValue(bareNative, *bareCopy.Adapter, "RS");
}

TEST(Blob, RootConstantsParameterHasItsDocumentedTail)
{
    RootSignature root;
    const StructureInfo& info = Described(D3D12Type::D3D12_ROOT_PARAMETER);
    const Structure::NativeAdapter native(info, &root.parameters[1]);
    EXPECT_EQ(48u, native.BlobTailSize());
    const Qor::ByteView blob = Structure::MakeBlob(native);
    ASSERT_EQ(32u + 48u, blob.Size());
    // Five slots make a 40-byte slot table. The descriptor table in slot 0 is not selected and
    // takes no space, so slots 0 and 1 both start at 40. The constants in slot 1 need one 8-byte
    // element table, which moves the later slots to 48, the end of the tail. The last 8 is that
    // table's single entry.
    const uint64_t expected[] = {40, 40, 48, 48, 48, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], Word(blob, 32 + 8 * i)) << i;
}

TEST(Blob, StreamOutputAndLayoutsWithoutTails)
{
    GraphicsPipeline pipeline;
    const StructureInfo& so = Described(D3D12Type::D3D12_STREAM_OUTPUT_DESC);
    const Qor::ByteView blob = Structure::MakeBlob(Structure::NativeAdapter(so, &pipeline.desc.StreamOutput));
    // 32 fixed, 16 slot table, 48 entries, 16 element table, two tails ("SV_POSITION" 8+8+12, "TEXCOORD"
    // 8+8+9), 4.
    EXPECT_EQ(32u + 16 + 48 + 16 + 28 + 25 + 4, blob.Size());
    EXPECT_EQ(16u, Word(blob, 32));
    // The strides follow everything the declarations need: 16 + 48 + 16 + 28 + 25 = 133 from the
    // slot table at 32, so they fill bytes 165 to 168.
    EXPECT_EQ(16u + 48 + 16 + 28 + 25, Word(blob, 40));

    // A shader bytecode has no slotted fields: its blob is its own bytes; the bytecode is not copied.
    const StructureInfo& bytecode = Described(D3D12Type::D3D12_SHADER_BYTECODE);
    const Qor::ByteView vs = Structure::MakeBlob(Structure::NativeAdapter(bytecode, &pipeline.desc.VS));
    ASSERT_EQ(16u, vs.Size());
    EXPECT_EQ(0, std::memcmp(vs.Begin(), &pipeline.desc.VS, 16));
}

TEST(Blob, NullListAndNullTextReadBackAbsentOrEmpty)
{
    D3D12_INPUT_ELEMENT_DESC elements[2] = {{nullptr, 0, DXGI_FORMAT_UNKNOWN, 0, 0, {}, 0},
                                            {"B", 0, DXGI_FORMAT_UNKNOWN, 0, 0, {}, 0}};
    const StructureInfo& info = Described(D3D12Type::D3D12_INPUT_LAYOUT_DESC);
    const D3D12_INPUT_LAYOUT_DESC nullList{nullptr, 3};
    const Structure::BlobCopy a = Structure::MakeBlobCopy(Structure::NativeAdapter(info, &nullList));
    // A null list adds no region, which leaves the fixed part and one slot entry.
    EXPECT_EQ(16u + 8u, a.Blob.Size());
    const Field::Adapter& list = a.Adapter->Member(0);
    EXPECT_TRUE(list.IsAbsent());
    // The count comes from NumElements and keeps its 3 although the list is absent, so a reader
    // has to ask IsAbsent as well before it trusts the count.
    EXPECT_EQ(3u, list.Count());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(0u, list.Value(0));

    const D3D12_INPUT_LAYOUT_DESC withNullText{elements, 2};
    const Structure::BlobCopy b = Structure::MakeBlobCopy(Structure::NativeAdapter(info, &withNullText));
    const Field::Adapter& read = b.Adapter->Member(0);
    EXPECT_TRUE(read.Nested(0)->Member(0).View(0).Empty());
    // A null text reads as an empty view, while "B" has two bytes with its terminator. The sizes
    // therefore tell a null text from an empty one.
    EXPECT_EQ(2u, read.Nested(1)->Member(0).View(0).Size());
    EXPECT_EQ(0u, read.Nested(0)->Member(0).Value(5)); // texts read as 0 at any index
}

// Every prefix of a blob is either refused on reading or reads within its bytes (ASan watches the reads).
TEST(Blob, CutAtEveryLengthRaisesAndNeverReadsOutside)
{
    GraphicsPipeline pipeline;
    RootSignature root;
    struct Case
    {
        D3D12Type type;
        const void* native;
    } cases[] = {{D3D12Type::D3D12_GRAPHICS_PIPELINE_STATE_DESC, &pipeline.desc},
                 {D3D12Type::D3D12_ROOT_SIGNATURE_DESC, &root.desc}};
    for (const Case& c : cases)
    {
        const StructureInfo& info = Described(c.type);
        const Qor::ByteView blob = Structure::MakeBlob(Structure::NativeAdapter(info, c.native));
        for (uint64_t length = 0; length < blob.Size(); ++length)
        {
            // The vector holds exactly length bytes, so a read one byte too far leaves the
            // allocation and can be detected.
            std::vector<uint8_t> bytes(blob.Begin(), blob.Begin() + length);
            if (length == 0)
            {
                // An empty blob is reported by a null adapter instead of an exception, so it must
                // be handled before the dereference below.
                EXPECT_EQ(nullptr, Reread(info, bytes));
                continue;
            }
            // The exception may come from making the adapter or from the walk; both happen inside
            // the expression. Even losing just the last byte must raise.
            EXPECT_THROW(Walk(*Reread(info, bytes)), InvalidIndex) << info.name << " cut at " << length;
        }
    }
}

TEST(Blob, CorruptedOffsetsRaiseAndNeverReadOutside)
{
    GraphicsPipeline pipeline;
    const StructureInfo& info = Described(D3D12Type::D3D12_GRAPHICS_PIPELINE_STATE_DESC);
    const Qor::ByteView blob = Structure::MakeBlob(Structure::NativeAdapter(info, &pipeline.desc));
    // The values are an offset at the very end, one that wraps when added to a base, one far
    // beyond any blob, and a small one that lands inside the table itself.
    const uint64_t bad[] = {blob.Size(), ~uint64_t{0}, uint64_t{1} << 62, 1};
    int raised = 0;
    // The step is one byte, so the value also straddles neighbouring entries and overwrites
    // elements and texts. Many of those changes are harmless to the structure, which is why
    // raising is counted and not demanded each time. Another exception type would escape and fail
    // the test.
    for (uint64_t at = info.size; at + 8 <= blob.Size(); ++at)
        for (uint64_t value : bad)
        {
            std::vector<uint8_t> bytes(blob.Begin(), blob.End());
            std::memcpy(bytes.data() + at, &value, 8);
            try
            {
                Walk(*Reread(info, bytes));
            }
            catch (const InvalidIndex&)
            {
                ++raised;
            }
        }
    EXPECT_GT(raised, 0);

    // Counts in the fixed part that promise more elements than the blob holds are refused before use.
    std::vector<uint8_t> bytes(blob.Begin(), blob.End());
    const uint32_t huge = 0x7FFFFFFF;
    // The list would need 0x7FFFFFFF * 32 bytes, nearly 64 GiB, a product that no longer fits in
    // 32 bits.
    std::memcpy(bytes.data() + offsetof(D3D12_GRAPHICS_PIPELINE_STATE_DESC, InputLayout.NumElements), &huge,
                4);
    EXPECT_THROW(Walk(*Reread(info, bytes)), InvalidIndex);
}

} // namespace

namespace
{

// The blob fuzz target's seeds and every input kept from fuzzing read as the target reads them.
TEST(Blob, KeptFuzzInputsReadWithinTheirBytes)
{
    for (const auto& entry : std::filesystem::directory_iterator(REFLECTION_FUZZ_INPUTS))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        // There is no expectation on the result: an input passes if reading it raises nothing but
        // InvalidIndex, which the callee swallows. The first byte picks the description, so 7
        // selects kind 7 % 6 = 1, the root signature.
        ReflectionTest::ReadAsBlob(bytes.data(), bytes.size());
    }
}

} // namespace
