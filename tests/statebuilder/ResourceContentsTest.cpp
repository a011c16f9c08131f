// Resource contents at creation: every texture subresource as an image laid out as the capture stores it,
// buffers with their bytes and layout, and what placed and reserved resources announce.
#include "ReportsTestSupport.h"

namespace statebuilder_test
{
namespace
{

using namespace reports;

// Lines that tell the host about contents: images, buffer bytes and properties.
std::string ContentLines(const RecordingHost& host)
{
    // The rfind calls with position 0 test for a prefix, so a line that merely mentions one of
    // these names further on is not taken. The host's order is kept.
    std::string text;
    for (const std::string& line : host.lines)
        if (line.rfind("AddImageData(", 0) == 0 || line.rfind("AddBufferData(", 0) == 0 ||
            line.rfind("SetProperty(", 0) == 0)
            text += line + "\n";
    return text;
}

// The offset is one 64 KB step into heap 0x70. The resource has the same id 0x20 as the committed
// one, so the expected lines keep one form.
std::string Placed(const std::string& desc)
{
    return "call ID3D12Device::CreatePlacedResource { _self: 1 _pheap: 0x70 _heapoffset: 65536 _pdesc { " +
           desc + " } _ppvresource: 0x20 }\n";
}

// A reserved resource names no heap, so its call carries only the description and the id.
std::string Reserved(const std::string& desc)
{
    return "call ID3D12Device::CreateReservedResource { _self: 1 _pdesc { " + desc +
           " } _ppvresource: 0x20 }\n";
}

struct Case
{
    const char* what;
    std::string create;   // the creating call of resource 0x20
    // Both the size of the initial-state record and the number of 0xab bytes that follow it; with
    // 0 neither record is written.
    uint64_t captured;    // bytes of captured contents (0: none)
    std::string expected; // $res stands for the resource class
};

// Each entry reads mip, slice, bytes held, width x height, row pitch. A sample count of 0 leaves
// out the Samples line, as is expected of a resource described without one.
std::string Images(const std::vector<std::string>& images, uint32_t samples = 1)
{
    std::string text;
    for (const std::string& image : images)
        text += "AddImageData({$res 0x20}, " + image + ")\n";
    return text +
           (samples ? "SetProperty({$res 0x20}, \"Samples\", 3 " + std::to_string(samples) + ")\n" : "");
}

// Rows are pitched to multiples of 256 bytes and subresources start at multiples of 512. The last
// row is not padded, so an 8x8 RGBA8 image holds 7 * 256 + 32 = 1824 bytes, and the mip after it
// starts at 2048.
TEST(ResourceContents, TexturesAreSentImageByImageInTheCapturedLayout)
{
    // The captured sizes are chosen to end at a telling place. In the BC1 chain the last mip
    // starts at 49664, so 49668 bytes leave it 4 of its 8. With 6 slices of 2 mips a slice takes
    // 2048 + 1024 = 3072 bytes, and the total ends 100 bytes into the last mip. The volume's 2312
    // is two slices of 1024 plus the 264 bytes of mip 1, an exact fit. In the case of 900 bytes
    // the second slice would start at 1024, past the end, so it gets none.
    const Case cases[] = {
        {"100x1 RGBA8: rows pitched to 512, the image holds its 400 bytes",
         Resource(Texture("TEXTURE2D", 100, 1, 1, 1)), 1024, Images({"0, 0, 400 bytes, 100x1, 512"})},
        {"BC1 256x256 with a full chain: 9 mips, small ones one block row at pitch 256; the last is cut",
         Resource(Texture("TEXTURE2D", 256, 256, 1, 0, "DXGI_FORMAT_BC1_UNORM")), 49668,
         Images({"0, 0, 32768 bytes, 256x256, 512", "1, 0, 8192 bytes, 128x128, 256",
                 "2, 0, 3968 bytes, 64x64, 256", "3, 0, 1856 bytes, 32x32, 256",
                 "4, 0, 800 bytes, 16x16, 256", "5, 0, 272 bytes, 8x8, 256", "6, 0, 8 bytes, 4x4, 256",
                 "7, 0, 8 bytes, 2x2, 256", "8, 0, 4 bytes, 1x1, 256"})},
        {"4x4 asking 5 mips has only 3", Resource(Texture("TEXTURE2D", 4, 4, 1, 5)), 2048,
         Images({"0, 0, 784 bytes, 4x4, 256", "1, 0, 264 bytes, 2x2, 256", "2, 0, 4 bytes, 1x1, 256"})},
        {"6 slices of 2 mips, slice by slice, each mip on a 512-byte boundary",
         Resource(Texture("TEXTURE2D", 8, 8, 6, 2)), 5 * 3072 + 2048 + 100,
         Images({"0, 0, 1824 bytes, 8x8, 256", "1, 0, 784 bytes, 4x4, 256", "0, 1, 1824 bytes, 8x8, 256",
                 "1, 1, 784 bytes, 4x4, 256", "0, 2, 1824 bytes, 8x8, 256", "1, 2, 784 bytes, 4x4, 256",
                 "0, 3, 1824 bytes, 8x8, 256", "1, 3, 784 bytes, 4x4, 256", "0, 4, 1824 bytes, 8x8, 256",
                 "1, 4, 784 bytes, 4x4, 256", "0, 5, 1824 bytes, 8x8, 256", "1, 5, 100 bytes, 4x4, 256"})},
        {"a volume's depth slices are its images' slices", Resource(Texture("TEXTURE3D", 4, 4, 2, 2)), 2312,
         Images({"0, 0, 784 bytes, 4x4, 256", "0, 1, 784 bytes, 4x4, 256", "1, 0, 264 bytes, 2x2, 256"})},
        {"contents shorter than the layout leave later images empty",
         Resource(Texture("TEXTURE2D", 4, 4, 2, 1)), 900,
         Images({"0, 0, 784 bytes, 4x4, 256", "0, 1, 0 bytes, 4x4, 256"})},
        {"a committed texture without captured contents", Resource(Texture("TEXTURE1D", 64, 1, 1, 2)), 0,
         Images({"0, 0, 0 bytes, 64x1, 256", "1, 0, 0 bytes, 32x1, 256"})},
        {"a placed texture announces every subresource without bytes",
         Placed(Texture("TEXTURE2D", 8, 8, 1, 2)), 4096,
         Images({"0, 0, 0 bytes, 8x8, 256", "1, 0, 0 bytes, 4x4, 256"})},
        {"a reserved texture likewise", Reserved(Texture("TEXTURE2D", 8, 8, 2, 1)), 0,
         Images({"0, 0, 0 bytes, 8x8, 256", "0, 1, 0 bytes, 8x8, 256"})},
        {"four samples", Resource(Texture("TEXTURE2D", 64, 64, 1, 1, "DXGI_FORMAT_R8G8B8A8_UNORM", 4)), 0,
         Images({"0, 0, 0 bytes, 64x64, 256"}, 4)},
        {"no sample count, no property",
         Resource(Texture("TEXTURE2D", 64, 64, 1, 1, "DXGI_FORMAT_R8G8B8A8_UNORM", 0)), 0,
         Images({"0, 0, 0 bytes, 64x64, 256"}, 0)},
        {"a format without a size (or unknown): its pitches stay 0, the image one row of the undefined "
         "format",
         Resource(Texture("TEXTURE2D", 4, 4, 1, 1, "DXGI_FORMAT_UNKNOWN")), 1024,
         Images({"0, 0, 4 bytes, 4x4, 4"})},
        {"a width past every bound: sizes wrap, the image holds only what was captured",
         Resource(Texture("TEXTURE2D", ~uint64_t{0}, 1, 1, 1)), 1024,
         Images({"0, 0, 1024 bytes, 4294967295x1, 2305843009213693952"})},
        {"a texture of height 0 sends nothing", Resource(Texture("TEXTURE2D", 4, 0, 1, 1)), 1024, ""},
        {"a texture of depth 0 sends nothing", Resource(Texture("TEXTURE3D", 4, 4, 0, 1)), 1024, ""},
        {"a buffer: its bytes and layout", Resource(Buffer(8)), 8,
         "AddBufferData({$res 0x20}, 0, 8 bytes [ab ab ab ab ab ab ab ab], 0xffffffff)\n"
         "SetProperty({$res 0x20}, \"Layout\", 0 0 \"D3D12_TEXTURE_LAYOUT_ROW_MAJOR\")\n"},
        {"bytes past a buffer's width are cut", Resource(Buffer(4)), 8,
         "AddBufferData({$res 0x20}, 0, 4 bytes [ab ab ab ab], 0xffffffff)\n"
         "SetProperty({$res 0x20}, \"Layout\", 0 0 \"D3D12_TEXTURE_LAYOUT_ROW_MAJOR\")\n"},
        {"a placed buffer sends nothing", Placed(Buffer(8)), 8, ""},
        {"a reserved buffer sends nothing", Reserved(Buffer(8)), 0, ""},
    };
    for (const Case& c : cases)
    {
        // A copy, because the case is const and buffers get a layout inserted. The last brace with
        // a space on both sides closes _pdesc in all three creation forms, as the call's own brace
        // is followed by a newline.
        std::string create = c.create;
        // Buffers are laid out as rows.
        if (create.find("DIMENSION_BUFFER") != std::string::npos)
            create.insert(create.rfind(" } "), " _layout { safe: D3D12_TEXTURE_LAYOUT_ROW_MAJOR }");
        // The record's size and the fill's length are the same number, so the data matches what
        // the record announces.
        const std::string contents =
            c.captured ? "initial-state { resource: 0x20 offset: 0 size: " + std::to_string(c.captured) +
                             " initial_state: 0 state: 0 }\ninitial-data fill " + std::to_string(c.captured) +
                             " 0xab\n"
                       : "";
        // Each case has its own replay, so resource 0x20 can be created again and no lines of an
        // earlier case remain in the host.
        Replay replay;
        replay.Write("pre-frame-1\n" + create + contents + "payload back-buffer 0\nend\n");
        replay.builder->ReplayFrame();
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u) << c.what;
        // The whole content listing is compared, so an extra image or property fails a case as
        // surely as a lacking one; an empty expectation means that nothing at all was sent.
        EXPECT_EQ(ContentLines(*replay.host), Substituted(c.expected, Labels(replay))) << c.what;
    }
}

// The heap is recorded as the id given in the call, and can be read from the version stored at
// creation index 0.
TEST(ResourceContents, APlacedResourceRecordsTheHeapItLiesIn)
{
    Replay replay;
    replay.Write("pre-frame-1\n" + Placed(Texture("TEXTURE2D", 8, 8, 1, 2)) + "payload back-buffer 0\nend\n",
                 false);
    replay.builder->ReplayFrame();
    auto placed = At<vastel::D3D12PlacedResource>(*replay.builder, 0, 0x20);
    // Stops the test here if the object is absent or of another type, since the next check
    // dereferences the pointer.
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->Heap(), 0x70u);
}

} // namespace
} // namespace statebuilder_test
