// Contents written during the frame: written subresources, immediate buffer writes, resolves, query data and
// unmapped bytes, as the host learns them.
#include "ReportsTestSupport.h"

namespace statebuilder_test
{
namespace
{

using namespace reports;

// The host's lines from the first that starts with `from`.
std::string FrameLines(const Replay& replay, const std::string& from)
{
    return replay.ListingFrom(from);
}

// What a call on the copy record lists: its three lists taken and cleared, then `reports`, in which $from,
// $to and $back stand for the "from", "to" and back-buffer "to" lists and $record for the record.
std::string CopyListing(const Replay& replay, const std::string& reports)
{
    // Records are told apart only by the order in which the host is asked for them: the copy
    // record is the fifth CreateRecord result, and the query data test reads its record as the
    // fourth. A change in the order of creation moves these labels, so both numbers have to change
    // with it.
    const std::string copy = replay.NthResult("CreateRecord(", 5);
    // The name "to" is declared twice, so the occurrence number is what separates the ordinary
    // destination list (1) from the back-buffer one (2). All three lists are taken before the
    // first is cleared, and the comparison is exact text, so this order is part of what the tests
    // check.
    const std::string taken = copy + ".FieldList(" + replay.NthResult("DeclareName(\"from\")", 1) +
                              ") -> $from\n" + copy + ".FieldList(" +
                              replay.NthResult("DeclareName(\"to\")", 1) + ") -> $to\n" + copy +
                              ".FieldList(" + replay.NthResult("DeclareName(\"to\")", 2) +
                              ") -> $back\n$from.Clear()\n$to.Clear()\n$back.Clear()\n";
    // The inner pass replaces the placeholders that belong to this record, numbering its FieldList
    // results 1 to 3 in the order they were taken above. What it does not know, such as $copy and
    // {$res 0x20}, is left for the outer pass over the replay's common labels.
    return Substituted(
        Substituted(taken + reports, {{"$from", ResultLabel(*replay.host, copy + ".FieldList(", 1)},
                                      {"$to", ResultLabel(*replay.host, copy + ".FieldList(", 2)},
                                      {"$back", ResultLabel(*replay.host, copy + ".FieldList(", 3)},
                                      {"$record", copy}}),
        Labels(replay));
}

// A subresource index is mip + slice * mips, so with 3 mips index 7 is 1 + 2 * 3, mip 1 of slice
// 2. The report carries the mip first and the slice after it.
TEST(WrittenContents, WriteToSubresourceNamesTheMipAndSliceWritten)
{
    struct Case
    {
        const char* what;
        std::string resource;
        std::string call; // fields of the call on 0x20
        // Empty when the call must leave no image data report at all.
        std::string expected;
    };
    // The rejected indices are the first ones out of range: 4 slices of 3 mips number 0 to 11, so
    // 12 fails, and a volume of 4 mips numbers 0 to 3, so 4 fails. Zero mips asks for the full
    // chain: 16x4 goes 16, 8, 4, 2, 1, which is 5 mips, and index 6 is then 1 + 1 * 5.
    const Case cases[] = {
        {"subresource 7 of 3 mips x 4 slices: mip 1 of slice 2", Resource(Texture("TEXTURE2D", 16, 16, 4, 3)),
         "_dstsubresource: 7 _psrcdata: \"abcd\"", "AddImageData({$res 0x20}, 1, 2, 0 bytes, 0x0, 0)\n"},
        {"a full chain of 16x4 is 5 mips: subresource 6 is mip 1 of slice 1",
         Resource(Texture("TEXTURE2D", 16, 4, 2, 0)), "_dstsubresource: 6 _psrcdata: \"abcd\"",
         "AddImageData({$res 0x20}, 1, 1, 0 bytes, 0x0, 0)\n"},
        {"a volume's subresource is its mip", Resource(Texture("TEXTURE3D", 16, 16, 4, 4)),
         "_dstsubresource: 2 _psrcdata: \"abcd\"", "AddImageData({$res 0x20}, 2, 1, 0 bytes, 0x0, 0)\n"},
        {"a slice the texture does not have", Resource(Texture("TEXTURE2D", 16, 16, 4, 3)),
         "_dstsubresource: 12 _psrcdata: \"abcd\"", ""},
        {"a volume mip the texture does not have", Resource(Texture("TEXTURE3D", 16, 16, 4, 4)),
         "_dstsubresource: 4 _psrcdata: \"abcd\"", ""},
        {"no source data", Resource(Texture("TEXTURE2D", 16, 16, 4, 3)), "_dstsubresource: 1", ""},
        {"not a committed resource",
         "call ID3D12Device::CreateReservedResource { _self: 1 _pdesc { " +
             Texture("TEXTURE2D", 16, 16, 4, 3) + " } _ppvresource: 0x20 }\n",
         "_dstsubresource: 1 _psrcdata: \"abcd\"", ""},
    };
    for (const Case& c : cases)
    {
        Replay replay;
        replay.Write("pre-frame-1\n" + c.resource +
                     "payload back-buffer 0\ncall ID3D12Resource::WriteToSubresource { "
                     "_self: 0x20 " +
                     c.call + " }\nend\n");
        replay.builder->ReplayFrame();
        // A write that reports nothing still counts as handled; the rejected cases must not show
        // up as skipped calls.
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u) << c.what;
        std::string written;
        // Picks the reports by their trailing arguments, whatever mip and slice they name, so a
        // report with a wrong index fails the comparison instead of being filtered away. If those
        // arguments change, this text has to follow, or the cases that expect nothing would pass
        // without checking anything.
        for (const std::string& line : replay.host->lines)
            if (line.find(" bytes, 0x0, 0)") != std::string::npos)
                written += line + "\n";
        EXPECT_EQ(written, Substituted(c.expected, Labels(replay))) << c.what;
    }
}

// Calls 0-2: buffers 0x20 and 0x21 and a 2x multisampled texture 0x22 of 2 mips; call 3 the swap-chain
// buffer 0x40.
const std::string kResources =
    "pre-frame-1\n" + Resource(Buffer(256)) + Resource(Buffer(256), 0x21) +
    Resource(Texture("TEXTURE2D", 8, 8, 1, 2, "DXGI_FORMAT_R8G8B8A8_UNORM", 2), 0x22) +
    R"(call IDXGISwapChain::GetBuffer { _self: 3 _ppsurface: 0x40 _d312_desc {
  _dimension { safe: D3D12_RESOURCE_DIMENSION_TEXTURE2D } _width: 8 _height: 8 _depthorarraysize: 1 _miplevels: 2
  _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } } }
payload back-buffer 0
)";

// The resources take call indices 0 to 3, so the immediate write is call 4, the index used both to
// look up the objects and in OnCallRecorded. One call with two parameters gives two entries,
// numbered 0 and 1 in the same list, each 4 bytes long at its own offset: 16 in 0x20 and 4 in
// 0x21. The second parameter has no value and is reported all the same.
TEST(WrittenContents, ImmediateWritesAreCopiesOfFourBytesIntoDynamicBuffers)
{
    for (const bool host : {true, false})
    {
        Replay replay;
        replay.Write(kResources +
                         R"(call ID3D12GraphicsCommandList2::WriteBufferImmediate { _self: 0x30 _count: 2
  _pparams { _dest { _resource: 0x20 _offset: 16 } _value: 7 } _pparams { _dest { _resource: 0x21 _offset: 4 } } }
end
)",
                     host);
        replay.builder->ReplayFrame();
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
        // The written buffers change during the frame whether or not a host listens.
        EXPECT_TRUE(At<vastel::D3D12CommittedResource>(*replay.builder, 4, 0x20)->Dynamic());
        EXPECT_TRUE(At<vastel::D3D12CommittedResource>(*replay.builder, 4, 0x21)->Dynamic());
        // The texture is created alongside the buffers but not written, which shows that the flag
        // follows the destinations of the call.
        EXPECT_FALSE(At<vastel::D3D12CommittedResource>(*replay.builder, 4, 0x22)->Dynamic());
        // CopyListing reads the labels through replay.host, so the text is compared only in the
        // run that has one.
        if (!host)
            continue;
        const std::string copy = replay.NthResult("CreateRecord(", 5);
        EXPECT_EQ(FrameLines(replay, copy + ".FieldList("),
                  CopyListing(replay, "$to.AddBufferUsage(0, $copy, 0, {$res 0x20}, {0x0 16 4 0 0})\n"
                                      "$to.AddBufferUsage(1, $copy, 0, {$res 0x21}, {0x0 4 4 0 0})\n"
                                      "OnCallRecorded(4, $record)\n"));
    }
}

// The source goes into the "from" list and the destination into the "to" list, each counting its
// entries from 0. A destination that is the swap-chain buffer goes into the back-buffer list
// instead and is followed by MarkBackBufferWritten. The second number after the format is the mip:
// subresource 1 of a texture with 2 mips and 1 slice is mip 1.
TEST(WrittenContents, ResolvesCopyTheSourceIntoTheDestinationOrTheBackBuffer)
{
    struct Case
    {
        const char* what;
        std::string call;
        std::string expected; // after the copy record's lists are taken and cleared
    };
    // The name is asked of the library, so the test does not fix its spelling. A format written as
    // a cast number must come out under this same name, and the usages are still reported.
    const std::string undefined = Qor::FindPixelFormatForDxgi(0xFFFFFFFF)->Name();
    // The region case sets _dstx to 4, which leaves no trace in the expected usage. In the last
    // case both lookups fail, yet the lists are still taken and cleared and the call is still
    // recorded.
    const Case cases[] = {
        {"into mip 1 of a texture, in the given format",
         "ID3D12GraphicsCommandList::ResolveSubresource { _self: 0x30 _pdstresource: 0x22 _dstsubresource: 1 "
         "_psrcresource: 0x22 _srcsubresource: 0 _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM_SRGB } }",
         "$from.AddTextureUsage(0, $copy, 0, {$res 0x22}, {R8G8B8A8_UNORM_SRGB 3 0 1 0 1})\n"
         "$to.AddTextureUsage(0, $copy, 0, {$res 0x22}, {R8G8B8A8_UNORM_SRGB 3 1 1 0 1})\n"
         "OnCallRecorded(4, $record)\n"},
        {"a format given as a number names no format",
         "ID3D12GraphicsCommandList::ResolveSubresource { _self: 0x30 _pdstresource: 0x22 _psrcresource: "
         "0x22 "
         "_format { cast: 28 } }",
         "$from.AddTextureUsage(0, $copy, 0, {$res 0x22}, {" + undefined + " 3 0 1 0 1})\n" +
             "$to.AddTextureUsage(0, $copy, 0, {$res 0x22}, {" + undefined + " 3 0 1 0 1})\n" +
             "OnCallRecorded(4, $record)\n"},
        {"a region into the back buffer",
         "ID3D12GraphicsCommandList1::ResolveSubresourceRegion { _self: 0x30 _pdstresource: 0x40 "
         "_dstsubresource: 1 "
         "_dstx: 4 _psrcresource: 0x22 _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } }",
         "$from.AddTextureUsage(0, $copy, 0, {$res 0x22}, {R8G8B8A8_UNORM 3 0 1 0 1})\n"
         "$back.AddTextureUsage(0, $copy, 0, {$res 0x40}, {R8G8B8A8_UNORM 0 1 1 0 1})\n"
         "MarkBackBufferWritten({$res 0x40})\nOnCallRecorded(4, $record)\n"},
        {"resources that do not exist are left out",
         "ID3D12GraphicsCommandList::ResolveSubresource { _self: 0x30 _pdstresource: 0x77 _psrcresource: "
         "0x78 }",
         "OnCallRecorded(4, $record)\n"},
    };
    for (const Case& c : cases)
    {
        Replay replay;
        replay.Write(kResources + "call " + c.call + "\nend\n");
        replay.builder->ReplayFrame();
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u) << c.what;
        const std::string copy = replay.NthResult("CreateRecord(", 5);
        EXPECT_EQ(FrameLines(replay, copy + ".FieldList("), CopyListing(replay, c.expected)) << c.what;
    }
}

// Five queries of 8 bytes make the 40 bytes reported at offset 64. The start index of 3 selects
// queries in the heap and does not move the destination.
TEST(WrittenContents, QueryDataFillsEightBytesPerQuery)
{
    Replay replay;
    replay.Write(kResources +
                 R"(call ID3D12GraphicsCommandList::ResolveQueryData { _self: 0x30 _pqueryheap: 0x50
  _startindex: 3 _numqueries: 5 _pdestinationbuffer: 0x20 _aligneddestinationbufferoffset: 64 }
end
)");
    replay.builder->ReplayFrame();
    const std::string data = replay.NthResult("CreateRecord(", 4);
    const std::string list = ResultLabel(*replay.host, data + ".FieldList(");
    EXPECT_EQ(FrameLines(replay, data + ".FieldList("),
              Substituted(data + ".FieldList(" + replay.NthResult("DeclareName(\"data\")", 1) + ") -> " +
                              list + "\n" + list + ".Clear()\n" + list +
                              ".AddBufferUsage(0, $countkind, 0, {$res 0x20}, {0x0 64 40 0 0})\n" +
                              "OnCallRecorded(4, " + data + ")\n",
                          Labels(replay)));
}

// The buffer holds 16 bytes and the captured data 32, and an update is cut by whichever ends
// first. Eight bytes at 12 would reach 20, so 4 remain; eight bytes read from 30 find only 2. At
// inside_offset 16 nothing is left, and no empty report is sent.
TEST(WrittenContents, UnmappedBytesLandAtTheirOffsetAndWithinTheBuffer)
{
    struct Case
    {
        const char* what;
        // Here offset counts into the captured data and inside_offset into the resource.
        std::string update;
        std::string expected;
    };
    const Case cases[] = {
        {"bytes at their offset inside the buffer", "resource: 0x20 offset: 4 size: 4 inside_offset: 8",
         "AddBufferData({$res 0x20}, 8, 4 bytes [04 05 06 07], 0xffffffff)\n"},
        {"bytes past the buffer's end are cut", "resource: 0x20 offset: 4 size: 8 inside_offset: 12",
         "AddBufferData({$res 0x20}, 12, 4 bytes [04 05 06 07], 0xffffffff)\n"},
        {"bytes wholly past the buffer are not sent", "resource: 0x20 offset: 4 size: 8 inside_offset: 16",
         ""},
        {"bytes past the captured data are cut", "resource: 0x20 offset: 30 size: 8 inside_offset: 0",
         "AddBufferData({$res 0x20}, 0, 2 bytes [1e 1f], 0xffffffff)\n"},
        {"a texture is not cut to a width", "resource: 0x22 offset: 0 size: 20 inside_offset: 0",
         "AddBufferData({$res 0x22}, 0, 20 bytes [00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ...], "
         "0xffffffff)\n"},
        {"no resource", "resource: 0 offset: 0 size: 4", ""},
    };
    for (const Case& c : cases)
    {
        Replay replay;
        // Each captured byte has its own offset as its value, so the bytes in a report show where
        // they were read from: 04 05 06 07 means offset 4. The texture is created last, and the
        // search for the end of the creation reports below depends on that.
        replay.Write(
            "pre-frame-1\n" + Resource(Buffer(16)) + Resource(Texture("TEXTURE2D", 4, 4, 1, 1), 0x22) +
            "payload back-buffer 0\n" + "call ID3D12Resource::Unmap { _self: 0x20 _update { " + c.update +
            " } }\n" +
            "initial-data hex \"00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 "
            "19 1a 1b 1c 1d 1e 1f\"\nend\n");
        replay.builder->ReplayFrame();
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u) << c.what;
        // What follows the creation reports, which end with the texture's sample count.
        std::string unmapped =
            replay.ListingFrom(Substituted("SetProperty({$res 0x22}, \"Samples\"", Labels(replay)));
        // Drops the matched sample count line itself, leaving what came after it.
        unmapped = unmapped.substr(unmapped.find('\n') + 1);
        EXPECT_EQ(unmapped.substr(0, unmapped.find("OnCallRecorded")),
                  Substituted(c.expected, Labels(replay)))
            << c.what;
    }
}

// Six calls follow the four that create the resources, so they are calls 4 to 9, and the objects
// are looked up at 9, after the last of them.
TEST(WrittenContents, WithoutAHostTheHandlersChangeOnlyTheObjectModel)
{
    Replay replay;
    replay.Write(kResources + R"(call ID3D12Resource::WriteToSubresource { _self: 0x22 _psrcdata: "abcd" }
call ID3D12GraphicsCommandList::ResolveSubresource { _self: 0x30 _pdstresource: 0x40 _psrcresource: 0x22 }
call ID3D12GraphicsCommandList1::ResolveSubresourceRegion { _self: 0x30 _pdstresource: 0x40 _psrcresource: 0x22 }
call ID3D12GraphicsCommandList::ResolveQueryData { _self: 0x30 _numqueries: 5 _pdestinationbuffer: 0x20 }
call ID3D12GraphicsCommandList1::AtomicCopyBufferUINT64 { _self: 0x30 _pdstbuffer: 0x21 _psrcbuffer: 0x20 }
call ID3D12Resource::Unmap { _self: 0x20 _update { resource: 0x20 offset: 0 size: 4 } }
end
)",
                 false);
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    // Of the three, only 0x21, the destination of the atomic copy, becomes dynamic. Being the
    // copy's source, the target of resolved query data or the resource of an unmap does not mark
    // 0x20, and neither WriteToSubresource nor being resolved from marks 0x22.
    EXPECT_FALSE(At<vastel::D3D12CommittedResource>(*replay.builder, 9, 0x20)->Dynamic());
    EXPECT_TRUE(At<vastel::D3D12CommittedResource>(*replay.builder, 9, 0x21)->Dynamic());
    EXPECT_FALSE(At<vastel::D3D12CommittedResource>(*replay.builder, 9, 0x22)->Dynamic());
}

} // namespace
} // namespace statebuilder_test
