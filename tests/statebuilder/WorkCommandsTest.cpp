// Clears, texture and resource copies, indirect execution, bundles, render passes, meta commands and ray
// dispatches: what each does to the list versions and what it tells the host.
#include <cstring>

#include "StateBuilderTestSupport.h"
#include "statebuilder/IndirectCommand.h"

namespace statebuilder_test
{
namespace
{

using vastel::D3D12GraphicsCommandList;

// Calls 0-14; the frame starts with a signal at 15, so the tested calls start at 16. Buffer 0x20 holds the
// argument bytes (starting at GPU address 0x100000), 0x21 has no contents (address 0x200000), 0x22 and 0x23
// are textures (0x23 of two slices), 0x24 is a swap-chain buffer. Heaps: render targets at 0x1000 (0x22,
// 0x23), a depth view at 0x2000 (0x23), shader-visible views at 0x3000 (GPU 0x9000): an unordered-access view
// of 0x22, then a shader-resource view.
std::string Frame(const std::string& argumentBytes)
{
    // The text is replayed in order, so the position of a call here fixes the indexes the tests
    // use. Ten calls are written out and TargetResources adds the other five; one more before the
    // signal would shift kFirst and the literal indexes below. The view heap starts at 0x3000 with
    // an increment of 32, which puts its second view at 0x3020 for the CPU and 0x9020 for the GPU.
    // Just 64 of the 256 bytes of buffer 0x20 get contents, so a test can read past the captured
    // data and still be inside the resource.
    return R"(
pre-frame-1
call ID3D12Device::CreateCommittedResource { _self: 1 _ppvresource: 0x20 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_UPLOAD } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 256 _height: 1 _depthorarraysize: 1 _miplevels: 1 } }
call ID3D12Device::CreateCommittedResource { _self: 1 _ppvresource: 0x21 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 64 _height: 1 _depthorarraysize: 1 _miplevels: 1 } }
)" + TargetResources("R8G8B8A8_UNORM", "R8G8B8A8_UNORM") +
           R"(call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x82
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV } _numdescriptors: 4 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x3000 _gpu_descriptor_handle_for_heap_start_ptr: 0x9000
  _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x22 _destdescriptor { _absolute: 0x1000 } }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x23 _destdescriptor { _absolute: 0x1020 } }
call ID3D12Device::CreateDepthStencilView { _self: 1 _presource: 0x23 _destdescriptor { _absolute: 0x2000 } }
call ID3D12Device::CreateUnorderedAccessView { _self: 1 _presource: 0x22 _destdescriptor { _absolute: 0x3000 } }
call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: 0x22 _destdescriptor { _absolute: 0x3020 } }
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_BUNDLE } _ppcommandlist: 0x31 }
initial-state { resource: 0x20 offset: 0 size: 64 initial_state: 0 state: 0 original_address: 0x100000 }
initial-state { resource: 0x21 offset: 0 size: 0 initial_state: 0 state: 0 original_address: 0x200000 }
initial-data )" +
           argumentBytes +
           R"(
payload back-buffer 0
call ID3D12CommandQueue::Signal { _self: 2 }
)";
}
// Index of the first call after the frame text. Its notification carries this number, while the
// object version that holds after the call is filed under the next one, so tests look for that
// version at kFirst + 1.
constexpr int64_t kFirst = 16;

// 64 bytes: the 32-bit values 1 to 16.
std::string Counting()
{
    std::string text = "hex \"";
    for (int i = 1; i <= 16; ++i)
    {
        // Each value fits in one byte, so printing it and three zero bytes gives the little-endian
        // 32-bit form: 16 becomes "10 00 00 00". With the leading space and the terminator that
        // takes 13 of the 16 characters.
        char word[16];
        std::snprintf(word, sizeof word, "%s%02x 00 00 00", i > 1 ? " " : "", i);
        text += word;
    }
    return text + "\"";
}

// The host lines of one frame call: after the previous call's notification, up to its own.
std::vector<std::string> CallLines(const RecordingHost& host, int64_t index)
{
    // Stays empty when the previous call's notification never came, and runs to the end of the
    // recording when the call's own is absent, so either gap shows up in the comparison that
    // follows.
    std::vector<std::string> lines;
    // The comma after the number keeps index 1 from matching 16 or 100.
    const std::string previous = "OnCallRecorded(" + std::to_string(index - 1) + ", ";
    const std::string own = "OnCallRecorded(" + std::to_string(index) + ", ";
    bool on = false;
    for (const std::string& line : host.lines)
    {
        // The order of these three steps sets the borders. Collecting before the stop test keeps
        // the call's own notification as the last line, which tests read with back(); switching on
        // at the end of the round leaves the previous notification out.
        if (on)
            lines.push_back(line);
        if (line.rfind(own, 0) == 0)
            break;
        on = on || line.rfind(previous, 0) == 0;
    }
    return lines;
}

// Each expected text is part of one line, in this order.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    // The position moves forward and never back. Unrelated lines may lie between two matches, but
    // a text that appears too early counts as missing.
    size_t at = 0;
    for (const std::string& text : expected)
    {
        while (at < lines.size() && lines[at].find(text) == std::string::npos)
            ++at;
        // A miss has used up all the lines, so the texts after it would fail as well. Returning
        // here reports the first absent one alone.
        EXPECT_LT(at, lines.size()) << "missing in order: " << text;
        if (at == lines.size())
            return;
        // Moves past the matched line, so two equal texts need two lines and one line cannot
        // satisfy two texts.
        ++at;
    }
}

// Matches anywhere in a line, so an absence check proves no more than that exactly this spelling
// does not occur.
bool HasLine(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The (list, element) of every texture usage a call reported through the view and resource reporters,
// in order. Those reporters are shared; where they report nothing yet, the sequence is empty, and the
// routing checks below apply once they do.
std::vector<std::string> TextureReports(const std::vector<std::string>& lines)
{
    std::vector<std::string> reports;
    // 17 is the length of ".AddTextureUsage(". What stands before it is the list's label and what
    // follows up to the comma is the element, so a line that starts with "list.AddTextureUsage(3,"
    // becomes "list 3".
    for (const std::string& line : lines)
        if (const size_t at = line.find(".AddTextureUsage("); at != std::string::npos)
            reports.push_back(line.substr(0, at) + " " + line.substr(at + 17, line.find(',', at) - at - 17));
    return reports;
}
void ExpectTextureReports(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    // Once there is a report, the whole sequence has to be equal, its length included, so an extra
    // or repeated report fails too.
    const auto reports = TextureReports(lines);
    if (!reports.empty())
    {
        EXPECT_EQ(reports, expected);
    }
}

// The handle a host call returned, for a derived kind the one that its WithFlags gave.
std::string Kind(const RecordingHost& host, const std::string& name)
{
    // A kind without flags is used as declared. One with flags is used through the handle that
    // WithFlags returned, and later host lines carry that second label. Searching for a WithFlags
    // line on the declared label tells the two apart, as ResultLabel gives "none" when there is no
    // such line.
    const std::string declared = ResultLabel(host, "DeclareUsageKind(\"" + name + "\")");
    const std::string flagged = ResultLabel(host, declared + ".WithFlags(");
    return flagged == "none" ? declared : flagged;
}

// The list a FieldList call of the call gave for a name.
std::string FieldList(const std::vector<std::string>& lines, const std::string& name, int nth = 1)
{
    // The counter drops on matching lines alone, because && tests the name first. The label is
    // what follows the last " -> ", which is four characters long.
    for (const std::string& line : lines)
        if (line.find(".FieldList(" + name + ")") != std::string::npos && --nth == 0)
            return line.substr(line.rfind(" -> ") + 4);
    // A text built from this word finds no line, so a list that was never requested makes the
    // expectation that uses it fail.
    return "none";
}

// Labels of the handles the tests expect, found by searching the lines that construction produced.
// The numbers passed to ResultLabel count repeated declarations and so depend on their order:
// adding, removing or moving a record, or a declaration with the same text, means changing them
// here.
struct Vocabulary
{
    std::string r, copy, uav, args, count;
    std::string clearRecord, clearName, clearLists[3];
    std::string viewsRecord, rtvName, dsvName, viewsLists[2];
    std::string copyRecord, from, to, toBack;
    std::string ioRecord, input, output;
    explicit Vocabulary(const RecordingHost& host)
    {
        r = ResultLabel(host, "DeclareObjectClass(\"R\")");
        copy = Kind(host, "copy");
        uav = Kind(host, "UAV");
        args = Kind(host, "args");
        count = Kind(host, "count");
        clearRecord = ResultLabel(host, "CreateRecord(", 1);
        clearName = ResultLabel(host, "DeclareName(\"clear\")");
        // The clear record's lists are the first nodes created with 5, 6 and 7. Their order is the
        // one ClearCase::list counts in.
        for (int i = 0; i < 3; ++i)
            clearLists[i] = ResultLabel(host, "CreateNode(" + std::to_string(5 + i) + ")");
        viewsRecord = ResultLabel(host, "CreateRecord(", 2);
        rtvName = ResultLabel(host, "DeclareName(\"clear rtv\")");
        dsvName = ResultLabel(host, "DeclareName(\"clear dsv\")");
        // The clear record's lists took the first nodes with 5 and 6, so the second node of each
        // number is the one that belongs to this record.
        viewsLists[0] = ResultLabel(host, "CreateNode(5)", 2);
        viewsLists[1] = ResultLabel(host, "CreateNode(6)", 2);
        copyRecord = ResultLabel(host, "CreateRecord(", 5);
        from = ResultLabel(host, "DeclareName(\"from\")");
        // Both names read "to", so the order of declaration is all that separates them: the first
        // is for ordinary destinations, the second for swap-chain buffers.
        to = ResultLabel(host, "DeclareName(\"to\")", 1);
        toBack = ResultLabel(host, "DeclareName(\"to\")", 2);
        ioRecord = ResultLabel(host, "CreateRecord(", 8);
        input = ResultLabel(host, "DeclareName(\"input\")");
        output = ResultLabel(host, "DeclareName(\"output\")");
    }
    // The form in which the recording host writes an object reference: the label of the class, a
    // space, then the id in hexadecimal, such as 0x24 for the swap-chain buffer.
    std::string Key(uint64_t id) const { return "{" + r + " " + RecordingHost::Hex(id) + "}"; }
};

// The frame with one call after the signal, replayed with the recording host; the call must not fail.
void ReplayOneCall(Replay& replay, const std::string& call)
{
    // The call lands at index 16, because Frame ends with the signal at 15. The skipped count is
    // checked here because a call that fails is notified with the empty record, just like one that
    // had nothing to report; a test could not tell them apart from the host lines alone.
    replay.Write(Frame(Counting()) + "call " + call + "\nend\n");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
}

// ---- clears ----

struct ClearCase
{
    // The text after the word "call", which ReplayOneCall puts in front of it.
    const char* call;
    int list; // the clear record's list: 0 render target, 1 depth-stencil, 2 unordered access
};

// The float and the integer clear share list 2, as they differ in the clear value and not in the
// kind of view. Each case gets a fresh replay, so its call is at 16 and its lines hold no trace of
// the case before.
TEST(Clears, EachKindReportsItsViewIntoItsOwnListOfTheClearRecord)
{
    const ClearCase cases[] = {
        {"ID3D12GraphicsCommandList::ClearRenderTargetView { _self: 0x30 _rendertargetview { _absolute: "
         "0x1020 } }",
         0},
        {"ID3D12GraphicsCommandList::ClearDepthStencilView { _self: 0x30 _depthstencilview { _absolute: "
         "0x2000 } }",
         1},
        {"ID3D12GraphicsCommandList::ClearUnorderedAccessViewFloat { _self: 0x30 _viewcpuhandle { _absolute: "
         "0x3000 } "
         "_values: [1, 2, 3, 4] }",
         2},
        {"ID3D12GraphicsCommandList::ClearUnorderedAccessViewUint { _self: 0x30 _viewcpuhandle { _absolute: "
         "0x3000 } }",
         2},
    };
    for (const ClearCase& c : cases)
    {
        SCOPED_TRACE(c.call);
        Replay replay;
        ReplayOneCall(replay, c.call);
        const Vocabulary v(*replay.host);
        const std::string list = v.clearLists[c.list];
        const auto lines = CallLines(*replay.host, kFirst);
        // The list has to be attached to the record and emptied before the notification hands the
        // record over. Otherwise the host would receive the views of an earlier clear with this
        // one.
        ExpectInOrder(lines, {v.clearRecord + ".SetField(" + v.clearName + ", " + list + ")",
                              list + ".Clear()", "OnCallRecorded(16, " + v.clearRecord + ")"});
        // Each of these clears has a single view, hence element 0. The label in front tells which
        // of the three lists it went to.
        ExpectTextureReports(lines, {list + " 0"});
    }
}

TEST(Clears, AHandleOfNoHeapIsSkippedAndAHandleWithoutAViewIsAnError)
{
    // Three ways in which a clear has no usable target, told apart by the skipped count: an
    // address in no heap (0x7000) is passed over, a place in a known heap that holds no view
    // (0x1040) is an error, and a view of another kind (0x3020) is passed over again.
    Replay replay;
    replay.Write(Frame(Counting()) + R"(
call ID3D12GraphicsCommandList::ClearRenderTargetView { _self: 0x30 _rendertargetview { _absolute: 0x7000 } }
call ID3D12GraphicsCommandList::ClearRenderTargetView { _self: 0x30 _rendertargetview { _absolute: 0x1040 } }
call ID3D12GraphicsCommandList::ClearUnorderedAccessViewUint { _self: 0x30 _viewcpuhandle { _absolute: 0x3020 } }
end
)");
    replay.builder->ReplayFrame();
    // The view at 0x1040 is missing from its heap; the shader-resource view at 0x3020 is no clear target.
    EXPECT_EQ(replay.builder->SkippedCallCount(), 1u);
    // The call that failed is notified like the two others, with the empty record, so the host
    // sees no gap in the numbering. The comparison is with a one-line vector, which also shows
    // that no list was touched.
    for (int64_t call : {kFirst, kFirst + 1, kFirst + 2})
        EXPECT_EQ(CallLines(*replay.host, call),
                  std::vector<std::string>{"OnCallRecorded(" + std::to_string(call) + ", " +
                                           replay.EmptyCallRecord() + ")"});
}

// ---- copies ----

struct CopyCase
{
    const char* call;
    std::vector<std::string> direct;  // lines the copy handler writes itself, with $from, $to, $back, $R
    std::vector<std::string> reports; // texture reports, as "$list element"
    bool marksBackBuffer;
};

std::string Substitute(std::string text, const std::map<std::string, std::string>& values)
{
    // Replaces until the key is gone and searches from the start each time, so a value must not
    // contain its own key or the loop would not end. None of the keys used here begins another
    // one, so a replacement cannot damage a longer key.
    for (const auto& [key, value] : values)
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    return text;
}

TEST(Copies, WholeResourcesAndRegionsGoToTheirFieldsOfTheCopyRecord)
{
    // The element number counts reports in a list and not subresources: the copy into subresource
    // 1 is still "$to 0". With a known format the size is counted in texels, 4 x 4 x 4 bytes x 2
    // slices = 128, and the row pitch of 256 plays no part. Without one it is 256 x 2 rows x 1
    // slice = 512. The buffer usage carries the footprint's offset and then that size, as in {0x0
    // 512 128 0 0}.
    const CopyCase cases[] = {
        {"ID3D12GraphicsCommandList::CopyResource { _self: 0x30 _pdstresource: 0x23 _psrcresource: 0x22 }",
         {},
         {"$from 0", "$to 0"},
         false},
        // Into a swap-chain buffer: the second "to", and the buffer is marked written.
        {"ID3D12GraphicsCommandList::CopyResource { _self: 0x30 _pdstresource: 0x24 _psrcresource: 0x22 }",
         {},
         {"$from 0", "$back 0"},
         true},
        // A footprint of 4x4 four-byte texels in 2 slices reads 2 x 64 bytes from its offset.
        {"ID3D12GraphicsCommandList::CopyTextureRegion { _self: 0x30 "
         "_pdst { _presource: 0x23 _type { safe: D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX } "
         "_subresourceindex: 1 } "
         "_psrc { _presource: 0x20 _type { safe: D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT } _placedfootprint "
         "{ _offset: 512 "
         "_footprint { _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } _width: 4 _height: 4 _depth: 2 "
         "_rowpitch: 256 } } } }",
         {"$from.AddBufferUsage(0, $copy, 0, {$R 0x20}, {0x0 512 128 0 0})"},
         {"$to 0"},
         false},
        // A subresource of a swap-chain buffer goes to the second "to" without a mark.
        {"ID3D12GraphicsCommandList::CopyTextureRegion { _self: 0x30 "
         "_pdst { _presource: 0x24 _type { safe: D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX } } "
         "_psrc { _presource: 0x22 _type { safe: D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX } } }",
         {},
         {"$from 0", "$back 0"},
         false},
        // A footprint destination of a format without a size is measured by its row pitch.
        {"ID3D12GraphicsCommandList::CopyTextureRegion { _self: 0x30 "
         "_pdst { _presource: 0x21 _type { safe: D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT } _placedfootprint "
         "{ _offset: 0 "
         "_footprint { _width: 4 _height: 2 _depth: 1 _rowpitch: 256 } } } "
         "_psrc { _presource: 0x22 _type { safe: D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX } } }",
         {"$to.AddBufferUsage(0, $copy, 0, {$R 0x21}, {0x0 0 512 0 0})"},
         {"$from 0"},
         false},
    };
    for (const CopyCase& c : cases)
    {
        SCOPED_TRACE(c.call);
        Replay replay;
        ReplayOneCall(replay, c.call);
        const Vocabulary v(*replay.host);
        const auto lines = CallLines(*replay.host, kFirst);
        // The list labels come from this call's own FieldList lines. The two destinations are
        // found by their separate name handles, so a copy that fills the wrong "to" does not pass
        // for the right one.
        const std::map<std::string, std::string> values{{"$from", FieldList(lines, v.from)},
                                                        {"$to", FieldList(lines, v.to, 1)},
                                                        {"$back", FieldList(lines, v.toBack)},
                                                        {"$copy", v.copy},
                                                        {"$R", v.r}};
        std::vector<std::string> expected;
        // All three lists are emptied in each case, even those the copy does not fill, so nothing
        // from an earlier copy can stay in them.
        for (const char* list : {"$from", "$to", "$back"})
            expected.push_back(Substitute(std::string(list) + ".Clear()", values));
        for (const std::string& line : c.direct)
            expected.push_back(Substitute(line, values));
        expected.push_back("OnCallRecorded(16, " + v.copyRecord + ")");
        ExpectInOrder(lines, expected);
        std::vector<std::string> reports;
        for (const std::string& report : c.reports)
            reports.push_back(Substitute(report, values));
        ExpectTextureReports(lines, reports);
        // Checked in both directions: the whole-resource copy into 0x24 must mark the buffer, and
        // the region copy into the same buffer must not.
        EXPECT_EQ(HasLine(lines, "MarkBackBufferWritten(" + v.Key(0x24) + ")"), c.marksBackBuffer);
    }
}

TEST(Copies, DestinationsBecomeDynamicWithAndWithoutAHost)
{
    // Whether a resource becomes dynamic is state of the object, so the result has to be the same
    // when nobody listens.
    for (bool withHost : {true, false})
    {
        Replay replay;
        replay.Write(Frame(Counting()) + R"(
call ID3D12GraphicsCommandList::CopyTextureRegion { _self: 0x30
  _pdst { _presource: 0x23 _type { safe: D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX } }
  _psrc { _presource: 0x22 _type { safe: D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX } } }
call ID3D12GraphicsCommandList::CopyResource { _self: 0x30 _pdstresource: 0x24 _psrcresource: 0 }
end
)",
                     withHost);
        replay.builder->ReplayFrame();
        EXPECT_TRUE(At<vastel::D3D12CommittedResource>(*replay.builder, kFirst, 0x23)->Dynamic());
        // The second copy names resource 0 as its source, and its destination stays as it was. The
        // region copy before it has a real source and turns 0x23 dynamic.
        EXPECT_FALSE(At<vastel::D3D12SwapChainResource>(*replay.builder, kFirst + 1, 0x24)->Dynamic());
    }
}

// ---- indirect execution: the command decoder ----

D3D12_INDIRECT_ARGUMENT_DESC Argument(uint32_t type, uint32_t first = 0, uint32_t second = 0)
{
    // Starts zeroed. The parameters of the different types share one union, so just the member
    // that fits the type is written afterwards.
    D3D12_INDIRECT_ARGUMENT_DESC desc{};
    // Stored as a capture may hold it, also for a type the enumeration has no value for.
    const uint32_t raw = type;
    std::memcpy(&desc.Type, &raw, sizeof raw);
    if (type == D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT)
    {
        desc.Constant.RootParameterIndex = first;
        desc.Constant.Num32BitValuesToSet = second;
    }
    else if (type == D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW)
    {
        desc.VertexBuffer.Slot = first;
    }
    else
    {
        // Constant-buffer, shader-resource and unordered-access views keep their root parameter
        // index at the same place in the union, so this one write serves all three. Draw, dispatch
        // and index-buffer entries have no parameter and keep the default 0 here.
        desc.ConstantBufferView.RootParameterIndex = first;
    }
    return desc;
}

struct DecodeCase
{
    const char* what;
    std::vector<D3D12_INDIRECT_ARGUMENT_DESC> arguments;
    uint64_t size;   // bytes of the buffer below that are captured
    uint64_t offset; // where the command starts
    // The expected argument type: 0 for a draw, 1 for an indexed draw and 2 for a dispatch. It is
    // 0 as well when the signature has no argument.
    uint32_t kind;
    // Five values in each case. A draw fills four of them and a dispatch three; the rest stay 0.
    std::vector<uint32_t> values;
    bool compute;
    // True when some byte the command needs lies beyond the captured size. The values that could
    // not be read are then 0.
    bool cut;
};

TEST(IndirectCommands, EachArgumentTypeIsReadAtItsPlaceAndNeverPastTheData)
{
    // 32-bit values 1, 2, 3, ...; at byte 64 the GPU address 0x200010 (inside the resource at 0x200000).
    uint32_t words[24];
    // A value is its word index plus one, so a result shows where it was read from: a first value
    // of 9 means byte 32.
    for (uint32_t i = 0; i < 24; ++i)
        words[i] = i + 1;
    const uint64_t address = 0x200010;
    std::memcpy(&words[16], &address, sizeof address);
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    // Start addresses of resources, mapped to their object ids.
    const std::map<uint64_t, uint64_t> byAddress{{0x100000, 0x20}, {0x200000, 0x21}};
    // An indexed draw at offset 8 starts at word 2 and gives 3 to 7. Two buffer views take 32
    // bytes, so the draw after them starts with 9. The unknown type takes no bytes, so its draw
    // starts with 1. With 12 bytes captured, three of five values are real. The offset ~0 - 2
    // would wrap to a small number if a read size were added to it, and 4000000000 constants span
    // 16000000000 bytes, more than 32 bits can count; both have to end in zeros and not in a read.
    const DecodeCase cases[] = {
        {"draw", {Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW)}, 96, 0, 0, {1, 2, 3, 4, 0}, false, false},
        {"indexed draw at an offset",
         {Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED)},
         96,
         8,
         1,
         {3, 4, 5, 6, 7},
         false,
         false},
        {"dispatch",
         {Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH)},
         96,
         4,
         2,
         {2, 3, 4, 0, 0},
         true,
         false},
        {"two root constants, then the draw 8 bytes on",
         {Argument(D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT, 1, 2),
          Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED)},
         96,
         0,
         1,
         {3, 4, 5, 6, 7},
         false,
         false},
        {"vertex and index buffer views take 16 bytes each",
         {Argument(D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW, 3),
          Argument(D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW),
          Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW)},
         96,
         0,
         0,
         {9, 10, 11, 12, 0},
         false,
         false},
        {"a root view takes 8 bytes",
         {Argument(D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW, 0),
          Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW)},
         96,
         0,
         0,
         {3, 4, 5, 6, 0},
         false,
         false},
        {"an unknown type is skipped in place",
         {Argument(99), Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW)},
         96,
         0,
         0,
         {1, 2, 3, 4, 0},
         false,
         false},
        {"a short buffer reads what it holds",
         {Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED)},
         12,
         0,
         1,
         {1, 2, 3, 0, 0},
         false,
         true},
        {"an offset beyond the data reads zeros",
         {Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW)},
         96,
         ~uint64_t{0} - 2,
         0,
         {0, 0, 0, 0, 0},
         false,
         true},
        {"a count of constants beyond the data",
         {Argument(D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT, 0, 4000000000u),
          Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH)},
         96,
         0,
         2,
         {0, 0, 0, 0, 0},
         true,
         true},
        {"no argument at all", {}, 96, 0, 0, {0, 0, 0, 0, 0}, false, false},
    };
    for (const DecodeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        D3D12_COMMAND_SIGNATURE_DESC desc{};
        desc.ByteStride = 64;
        desc.NumArgumentDescs = static_cast<UINT>(c.arguments.size());
        // The description borrows the case's vector, which outlives the decoding. In the case
        // without arguments data() may be null, and the count of 0 says that there is nothing to
        // read.
        desc.pArgumentDescs = c.arguments.data();
        const vastel::IndirectCommand command =
            vastel::DecodeIndirectCommand(desc, bytes, c.size, c.offset, byAddress);
        EXPECT_EQ(command.argument.ArgumentType, c.kind);
        // Comparing all five values also checks that the places a command does not use are 0.
        EXPECT_EQ(std::vector<uint32_t>(command.argument.Arguments, command.argument.Arguments + 5),
                  c.values);
        EXPECT_EQ(command.compute, c.compute);
        EXPECT_EQ(command.cut, c.cut);
    }
}

TEST(IndirectCommands, RootArgumentsAndBufferViewsAreCollected)
{
    // The 64 bytes are consumed in argument order: two constants at 0, one view address at 8, the
    // next at 16, the buffer view for slot 40 at 24, the one for slot 1 at 40, the index view at
    // 56, and the draw at 72.
    uint32_t words[16] = {7, 8};
    // Lies 16 bytes into the resource that starts at 0x200000, so it must resolve to 0x21 without
    // being equal to the start address.
    const uint64_t inside = 0x200010;
    // Lower than each known start address, so no resource can hold it. The override is still made,
    // with id 0 in place of a neighbouring resource.
    const uint64_t below = 0x10;
    std::memcpy(&words[2], &inside, 8);
    std::memcpy(&words[4], &below, 8);
    const std::map<uint64_t, uint64_t> byAddress{{0x100000, 0x20}, {0x200000, 0x21}};
    const D3D12_INDIRECT_ARGUMENT_DESC arguments[] = {
        Argument(D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT, 2, 2),
        Argument(D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW, 4),
        Argument(D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW, 5),
        Argument(D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW,
                 40), // no such slot: skipped, still 16 bytes
        Argument(D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW, 1),
        Argument(D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW),
        Argument(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW),
    };
    D3D12_COMMAND_SIGNATURE_DESC desc{};
    desc.NumArgumentDescs = 7;
    desc.pArgumentDescs = arguments;
    const auto command = vastel::DecodeIndirectCommand(desc, reinterpret_cast<const uint8_t*>(words),
                                                       sizeof words, 0, byAddress);
    // The overrides are keyed by root parameter index, here 2, 4 and 5; buffer views are collected
    // separately. A wrong count stops the test, because the lines below use the result of find()
    // without testing it.
    ASSERT_EQ(command.overrides.size(), 3u);
    const auto& constants = command.overrides.find(2)->second;
    EXPECT_EQ(constants.Type, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    EXPECT_EQ(constants.Constants[0], 7u);
    EXPECT_EQ(constants.Constants[1], 8u);
    // The signature sets two values, so the third stays 0 and does not pick up the words that
    // follow in the data.
    EXPECT_EQ(constants.Constants[2], 0u);
    EXPECT_EQ(command.overrides.find(4)->second.Type, D3D12_ROOT_PARAMETER_TYPE_CBV);
    EXPECT_EQ(command.overrides.find(4)->second.BoundView.Resource, vastel::DXObjectID(0x21));
    EXPECT_EQ(command.overrides.find(5)->second.Type, D3D12_ROOT_PARAMETER_TYPE_UAV);
    EXPECT_EQ(command.overrides.find(5)->second.BoundView.Resource, vastel::DXObjectID(0));
    // Direct3D 12 has 32 vertex buffer slots, so slot 40 is left out. Its 16 bytes still have to
    // be stepped over, or the arguments after it would be read from the wrong place.
    EXPECT_EQ(command.vertexBufferSlots, std::vector<uint32_t>{1});
    // The index view starts at byte 56 and runs past the captured 64. The flag is set all the
    // same.
    EXPECT_TRUE(command.setsIndexBuffer);
    // 72 bytes precede the draw, past the 64 that are captured.
    EXPECT_TRUE(command.cut);
}

// ---- indirect execution: the handler ----

// Calls 16-18: a draw signature 0x60 (stride 20), an indexed signature 0x61 with a vertex-buffer view of
// slot 0 first (stride 36) and a dispatch signature 0x62; call 19 sets a vertex buffer on slot 0.
constexpr const char* kSignatures = R"(
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x60 _pdesc { _bytestride: 20
  _numargumentdescs: 1 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DRAW } } } }
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x61 _pdesc { _bytestride: 36
  _numargumentdescs: 2 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW } _slot: 0 }
  _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED } } } }
call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x62 _pdesc { _bytestride: 12
  _numargumentdescs: 1 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH } } } }
call ID3D12GraphicsCommandList::IASetVertexBuffers { _self: 0x30 _startslot: 0 _numviews: 1
  _pviews { _bufferlocation { _resource: 0x21 } _sizeinbytes: 16 _strideinbytes: 4 } }
)";

std::string Indirect(uint64_t list, uint64_t signature, uint64_t offset, uint64_t countBuffer = 0,
                     uint64_t buffer = 0x20)
{
    // The numbers go in as decimal text although the frame is written in hexadecimal; the replay
    // reads both. The maximum of 3 commands sets the size of the reported range to three strides.
    // A count buffer of 0 stands for none.
    return "call ID3D12GraphicsCommandList::ExecuteIndirect { _self: " + std::to_string(list) +
           " _pcommandsignature: " + std::to_string(signature) +
           " _maxcommandcount: 3 _pargumentbuffer: " + std::to_string(buffer) +
           " _argumentbufferoffset: " + std::to_string(offset) +
           " _pcountbuffer: " + std::to_string(countBuffer) + " _countbufferoffset: 8 }\n";
}

std::vector<uint32_t> ArgumentsOf(const vastel::IndirectArgument& argument)
{
    // The type comes first, then the five values, so {1, 5, 6, 7, 8, 9} is an indexed draw of 5
    // indices in 6 instances.
    return {argument.ArgumentType, argument.Arguments[0], argument.Arguments[1],
            argument.Arguments[2], argument.Arguments[3], argument.Arguments[4]};
}

TEST(IndirectExecution, TheFirstCommandBecomesTheListsArgumentAndTheBuffersAreReported)
{
    Replay replay;
    // Offset 4 starts at the second counting word, so the draw is 2, 3, 4, 5. Signature 0x61
    // begins with a 16-byte buffer view, which moves its draw to the fifth word: 5 to 9. Offset 8
    // makes the dispatch 3, 4, 5.
    replay.Write(Frame(Counting()) + kSignatures + Indirect(0x30, 0x60, 4, 0x21) + // 20
                 Indirect(0x30, 0x61, 0) + // 21: the indexed draw lies 16 bytes in
                 Indirect(0x30, 0x62, 8) + // 22
                 "end\n");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    EXPECT_EQ(builder.SkippedCallCount(), 0u);
    // Gives the list as it stands with that call's own changes, so each index shows its own
    // argument although all three calls work on the same list.
    const auto at = [&](int64_t index) { return At<D3D12GraphicsCommandList>(builder, index, 0x30); };
    EXPECT_EQ(ArgumentsOf(at(20)->GetIndirectArgument()), (std::vector<uint32_t>{0, 2, 3, 4, 5, 0}));
    EXPECT_EQ(ArgumentsOf(at(21)->GetIndirectArgument()), (std::vector<uint32_t>{1, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ArgumentsOf(at(22)->GetIndirectArgument()), (std::vector<uint32_t>{2, 3, 4, 5, 0, 0}));
    // The draw at 20 saw the vertex buffer; the one at 21 set the slot from the GPU.
    EXPECT_EQ(at(20)->VertexBuffersBySlot().at(0).Resource, vastel::DXObjectID(0x21));
    // The decoder passes on the number of the slot without a resource, so the buffer 0x21 set at
    // call 19 is dropped from the slot and nothing takes its place.
    EXPECT_EQ(at(21)->VertexBuffersBySlot().at(0).Resource, vastel::DXObjectID(0));
    // The state after the last indirect call, at 22, is filed under the index that follows it.
    EXPECT_TRUE(builder.Objects().at(0x30).count(23));

    const Vocabulary v(*replay.host);
    const auto& usage = builder.ListUsage().at(0x30);
    const std::string commands = replay.host->Label(usage.commands);
    const auto draw = CallLines(*replay.host, 20);
    // The argument range is three strides from the offset, 3 x 20 = 60 bytes at 4, and the count
    // is one 4-byte value at 8. The draw is described by its vertex count 2 and start vertex 4;
    // the instance values 3 and 5 are not passed on.
    ExpectInOrder(draw,
                  {commands + ".Clear()",
                   commands + ".AddBufferUsage(0, " + v.args + ", 0, " + v.Key(0x20) + ", {0x0 4 60 0 0})",
                   commands + ".AddBufferUsage(1, " + v.count + ", 0, " + v.Key(0x21) + ", {0x0 8 4 0 0})",
                   ".SetDraw(2, 4)", "OnCallRecorded(20, "});
    const auto indexed = CallLines(*replay.host, 21);
    // The range covers all three possible commands, 3 x 36 = 108 bytes, although just the first is
    // decoded. The draw is told as index count 5, start index 7 and base vertex 8.
    ExpectInOrder(indexed,
                  {commands + ".AddBufferUsage(0, " + v.args + ", 0, " + v.Key(0x20) + ", {0x0 0 108 0 0})",
                   ".SetIndexedDraw(5, 7, 8)"});
    // This call has no count buffer, so the argument buffer stays the list's single buffer usage.
    EXPECT_FALSE(HasLine(indexed, ".AddBufferUsage(1, "));
    const auto dispatch = CallLines(*replay.host, 22);
    // A dispatch must not describe a draw, and its notification carries the list's compute record.
    EXPECT_FALSE(HasLine(dispatch, ".SetDraw(") || HasLine(dispatch, ".SetIndexedDraw("));
    EXPECT_EQ(dispatch.back(), "OnCallRecorded(22, " + replay.host->Label(usage.computeRecord) + ")");
}

TEST(IndirectExecution, WithoutContentsOrPastTheDataTheListStillGetsItsSnapshot)
{
    Replay replay;
    // The captured data ends at byte 64. From offset 44 the 16-byte buffer view moves the draw to
    // byte 60, so its index count is the last word, 16, and the other four values are 0. From
    // offset 1000 no value can be read, so all of them are 0.
    replay.Write(Frame(Counting()) + kSignatures +
                 Indirect(0x30, 0x61, 0, 0, 0x21) + // 20: a buffer without contents
                 Indirect(0x30, 0x61, 44) +         // 21: the draw's first value is the last captured one
                 Indirect(0x30, 0x60, 1000) +       // 22: entirely outside
                 "end\n");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    EXPECT_EQ(builder.SkippedCallCount(), 0u);
    const auto at = [&](int64_t index) { return At<D3D12GraphicsCommandList>(builder, index, 0x30); };
    EXPECT_EQ(ArgumentsOf(at(20)->GetIndirectArgument()), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    // With no contents nothing is decoded, so the buffer view in signature 0x61 has no effect
    // either and the slot keeps the buffer set at call 19. The argument type stays 0 for the same
    // reason, although the signature holds an indexed draw.
    EXPECT_EQ(at(20)->VertexBuffersBySlot().at(0).Resource, vastel::DXObjectID(0x21));
    EXPECT_TRUE(builder.Objects().at(0x30).count(21));
    // The notification is the call's single line: the argument buffer is not reported when it has
    // no contents.
    EXPECT_EQ(CallLines(*replay.host, 20),
              std::vector<std::string>{"OnCallRecorded(20, " + replay.EmptyCallRecord() + ")"});
    EXPECT_EQ(ArgumentsOf(at(21)->GetIndirectArgument()), (std::vector<uint32_t>{1, 16, 0, 0, 0, 0}));
    EXPECT_EQ(ArgumentsOf(at(22)->GetIndirectArgument()), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
}

TEST(IndirectExecution, ABundleRecordsTheCallAndTheExecutingListDecodesIt)
{
    Replay replay;
    // The signature and the offset of 0 would give a draw of 1, 2, 3, 4. Nothing may read it at
    // call 20, where the bundle just stores the call; the values must appear when list 0x30 runs
    // the bundle at 22.
    replay.Write(Frame(Counting()) + kSignatures + Indirect(0x31, 0x60, 0) +                             // 20
                 "call ID3D12GraphicsCommandList::Close { _self: 0x31 }\n" +                             // 21
                 "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x30 _pcommandlist: 0x31 }\n" + // 22
                 "end\n");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    EXPECT_EQ(builder.SkippedCallCount(), 0u);
    // Only recorded on the bundle: no argument, no report, the snapshot after the call.
    EXPECT_EQ(ArgumentsOf(At<D3D12GraphicsCommandList>(builder, 20, 0x31)->GetIndirectArgument()),
              (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(builder.Objects().at(0x31).count(21));
    // The buffer usage belongs to the list that executes the bundle. Reporting it here too would
    // show the same read twice.
    EXPECT_FALSE(HasLine(CallLines(*replay.host, 20), "AddBufferUsage"));
    // Replayed at the executing call on the executing list, which reports the arguments.
    EXPECT_EQ(ArgumentsOf(At<D3D12GraphicsCommandList>(builder, 22, 0x30)->GetIndirectArgument()),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 0}));
    // The replayed call counts as part of call 22, so the executing list's next version is filed
    // under 23 and not next to the recorded call at 20.
    EXPECT_TRUE(builder.Objects().at(0x30).count(23));
    const Vocabulary v(*replay.host);
    const std::string commands = replay.host->Label(builder.ListUsage().at(0x30).commands);
    // Three strides of 20 bytes from offset 0 give the range of 60. The draw is told as vertex
    // count 1 and start vertex 3, the first and third of the values read.
    ExpectInOrder(CallLines(*replay.host, 22),
                  {commands + ".AddBufferUsage(0, " + v.args + ", 0, " + v.Key(0x20) + ", {0x0 0 60 0 0})",
                   ".SetDraw(1, 3)"});
}

TEST(Bundles, ABundleRunOnABundleOrOnItselfOnlyReplaysOnce)
{
    Replay replay;
    // If running the bundle on itself added the draw to its own recording, call 21 would leave two
    // draws behind, and calls 22 and 23 would each show both. The second run on 0x30 also checks
    // that a run leaves the recording as it was.
    replay.Write(
        Frame(Counting()) + kSignatures +
        "call ID3D12GraphicsCommandList::DrawInstanced { _self: 0x31 _vertexcountperinstance: 6 }\n" + // 20
        "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x31 _pcommandlist: 0x31 }\n" +        // 21
        "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x30 _pcommandlist: 0x31 }\n" +        // 22
        "call ID3D12GraphicsCommandList::ExecuteBundle { _self: 0x30 _pcommandlist: 0x31 }\n" +        // 23
        "end\n");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    EXPECT_EQ(builder.SkippedCallCount(), 0u);
    // Running the bundle inside itself records nothing more into it: every run draws once.
    for (int64_t call : {21, 22, 23})
    {
        // The label before the dot is cut off, because the handle differs between the bundle and
        // the executing list. What has to be equal is the number of draws and their values.
        std::vector<std::string> draws;
        for (const std::string& line : CallLines(*replay.host, call))
            if (line.find(".SetDraw(") != std::string::npos)
                draws.push_back(line.substr(line.find('.')));
        EXPECT_EQ(draws, std::vector<std::string>{".SetDraw(6, 0)"}) << call;
    }
    // Each run gives the executing list a version of its own, filed under the index after the run.
    EXPECT_TRUE(builder.Objects().at(0x30).count(22) && builder.Objects().at(0x30).count(23));
}

// ---- render passes ----

// Call 16: a pass over a target in no heap, then 0x1000 (cleared, resolved from 0x22 into 0x23) and 0x1020
// (kept, resolved from 0x23 into the swap-chain buffer), two subresources each; the depth view is cleared.
constexpr const char* kRenderPass = R"(
call ID3D12GraphicsCommandList4::BeginRenderPass { _self: 0x30 _numrendertargets: 3
  _prendertargets { _cpudescriptor { _absolute: 0x7000 } }
  _prendertargets { _cpudescriptor { _absolute: 0x1000 } _beginningaccess { _type { safe: D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR } }
    _endingaccess { _type { safe: D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_RESOLVE } _resolve { _psrcresource: 0x22 _pdstresource: 0x23
      _subresourcecount: 2 _psubresourceparameters { _srcsubresource: 0 _dstsubresource: 0 }
      _psubresourceparameters { _srcsubresource: 0 _dstsubresource: 1 } } } }
  _prendertargets { _cpudescriptor { _absolute: 0x1020 } _beginningaccess { _type { safe: D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_PRESERVE } }
    _endingaccess { _type { safe: D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_RESOLVE } _resolve { _psrcresource: 0x23 _pdstresource: 0x24
      _subresourcecount: 5 _psubresourceparameters { _srcsubresource: 0 } _psubresourceparameters { _srcsubresource: 1 } } } }
  _pdepthstencil { _cpudescriptor { _absolute: 0x2000 }
    _stencilbeginningaccess { _type { safe: D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR } } } }
call ID3D12GraphicsCommandList4::EndRenderPass { _self: 0x30 }
call ID3D12GraphicsCommandList4::EndRenderPass { _self: 0x30 }
end
)";

TEST(RenderPasses, BeginBindsAndClearsTargetsAndEndReportsEachResolvedSubresource)
{
    Replay replay;
    replay.Write(Frame(Counting()) + kRenderPass);
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    EXPECT_EQ(builder.SkippedCallCount(), 0u);
    auto list = At<D3D12GraphicsCommandList>(builder, kFirst, 0x30);
    // The target at 0x7000 lies in no heap and is dropped, and the list's views close up: target 1
    // of the pass becomes view 0. A wrong count stops the test before the elements are read.
    ASSERT_EQ(list->RenderTargetViews().size(), 2u);
    EXPECT_EQ(list->RenderTargetViews()[0]->CPUHandleAddress(), 0x1000u);
    EXPECT_EQ(list->RenderTargetViews()[1]->CPUHandleAddress(), 0x1020u);
    ASSERT_TRUE(list->DepthStencilView());
    // The pass changes a new version of the list, so the version of the call before it must still
    // have no targets.
    EXPECT_TRUE(At<D3D12GraphicsCommandList>(builder, kFirst - 1, 0x30)->RenderTargetViews().empty());

    const Vocabulary v(*replay.host);
    const auto& usage = builder.ListUsage().at(0x30);
    const std::string targets = replay.host->Label(usage.renderTargets);
    const std::string depth = replay.host->Label(usage.depthStencil);
    const auto begin = CallLines(*replay.host, kFirst);
    // Binding and clearing are reported separately: the list's own target lists are emptied and
    // refilled, and the record handed over holds the cleared views. For the depth view a clear of
    // the stencil part is enough to put it there, as the pass gives no access for the depth part.
    ExpectInOrder(begin, {targets + ".Clear()", depth + ".Clear()",
                          v.viewsRecord + ".SetField(" + v.rtvName + ", " + v.viewsLists[0] + ")",
                          v.viewsLists[0] + ".Clear()",
                          v.viewsRecord + ".SetField(" + v.dsvName + ", " + v.viewsLists[1] + ")",
                          v.viewsLists[1] + ".Clear()", "OnCallRecorded(16, " + v.viewsRecord + ")"});
    // Targets keep their index in the pass; only the cleared ones go to the clear lists.
    ExpectTextureReports(begin, {targets + " 1", v.viewsLists[0] + " 1", targets + " 2", depth + " 0",
                                 v.viewsLists[1] + " 0"});

    // The resolves are described when the pass begins but carried out when it ends. They are
    // therefore kept between the two calls and reported by the end call through the copy record.
    const auto end = CallLines(*replay.host, kFirst + 1);
    const std::string from = FieldList(end, v.from), to = FieldList(end, v.to, 1),
                      back = FieldList(end, v.toBack);
    // The lists are emptied before the resolves are gone through. The mark comes from the second
    // resolve, whose destination 0x24 is the swap-chain buffer.
    ExpectInOrder(end,
                  {from + ".Clear()", to + ".Clear()", back + ".Clear()",
                   "MarkBackBufferWritten(" + v.Key(0x24) + ")", "OnCallRecorded(17, " + v.copyRecord + ")"});
    // The two sides of a pair share an element number, and the numbers run on across both
    // resolves. The second one claims 5 subresources but holds two parameter entries, so it stops
    // after elements 2 and 3.
    ExpectTextureReports(end, {from + " 0", to + " 0", from + " 1", to + " 1", from + " 2", back + " 2",
                               from + " 3", back + " 3"});
    // The pass has ended: a second end reports nothing.
    EXPECT_EQ(CallLines(*replay.host, kFirst + 2),
              std::vector<std::string>{"OnCallRecorded(18, " + replay.EmptyCallRecord() + ")"});
}

TEST(RenderPasses, ReplayWithoutAHostBindsTheSameTargets)
{
    Replay replay;
    // The same calls with no host to tell. Finding the views in their heaps and dropping the
    // target at 0x7000 is work on the list itself and has to give the same two targets.
    replay.Write(Frame(Counting()) + kRenderPass, false);
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    EXPECT_EQ(At<D3D12GraphicsCommandList>(*replay.builder, kFirst, 0x30)->RenderTargetViews().size(), 2u);
}

// ---- meta commands ----

constexpr const char* kMetaCommand = R"(
pre-frame-1
call ID3D12Device5::EnumerateMetaCommands { _self: 1 _pnummetacommands: 1
  _pdescs { _id { _data1: 7 } _name: L"Blur" } }
call ID3D12Device5::EnumerateMetaCommandParameters { _self: 1 _commandid { _data1: 7 }
  _stage { safe: D3D12_META_COMMAND_PARAMETER_STAGE_EXECUTION } _pparametercount: 5
  _pparameterdescs { _name: L"src" _type { safe: D3D12_META_COMMAND_PARAMETER_TYPE_GPU_DESCRIPTOR_HANDLE_HEAP_TYPE_CBV_SRV_UAV }
    _flags { safe: D3D12_META_COMMAND_PARAMETER_FLAG_INPUT } _structureoffset: 0 }
  _pparameterdescs { _name: L"dst" _type { safe: D3D12_META_COMMAND_PARAMETER_TYPE_GPU_DESCRIPTOR_HANDLE_HEAP_TYPE_CBV_SRV_UAV }
    _flags { cast: 3 } _structureoffset: 8 }
  _pparameterdescs { _name: L"none" _type { safe: D3D12_META_COMMAND_PARAMETER_TYPE_GPU_DESCRIPTOR_HANDLE_HEAP_TYPE_CBV_SRV_UAV }
    _flags { safe: D3D12_META_COMMAND_PARAMETER_FLAG_INPUT } _structureoffset: 16 }
  _pparameterdescs { _name: L"srv" _type { safe: D3D12_META_COMMAND_PARAMETER_TYPE_GPU_DESCRIPTOR_HANDLE_HEAP_TYPE_CBV_SRV_UAV }
    _flags { safe: D3D12_META_COMMAND_PARAMETER_FLAG_INPUT } _structureoffset: 24 }
  _pparameterdescs { _name: L"far" _type { safe: D3D12_META_COMMAND_PARAMETER_TYPE_GPU_DESCRIPTOR_HANDLE_HEAP_TYPE_CBV_SRV_UAV }
    _flags { safe: D3D12_META_COMMAND_PARAMETER_FLAG_INPUT } _structureoffset: 28 } }
call ID3D12Device5::CreateMetaCommand { _self: 1 _commandid { _data1: 7 } _ppmetacommand: 0x70 }
)";

TEST(MetaCommands, UnorderedAccessParametersAreReportedAsInputsAndOutputsUnderTheirNames)
{
    // Handles: the unordered-access view (GPU 0x9000) twice, 0, the shader-resource view (0x9020).
    const std::string data =
        "\"\\000\\220\\000\\000\\000\\000\\000\\000\\000\\220\\000\\000\\000\\000\\000\\000"
        "\\000\\000\\000\\000\\000\\000\\000\\000\\040\\220\\000\\000\\000\\000\\000\\000\"";
    const std::string call =
        "call ID3D12GraphicsCommandList4::ExecuteMetaCommand { _self: 0x30 _pmetacommand: 0x70 "
        "_pexecutionparametersdata: " +
        data + " }\n";
    Replay replay;
    std::string frame = Frame(Counting());
    // The meta-command calls have to come before the frame. They replace the first section line,
    // which the constant repeats at its own top; 12 is the length of that line with its line
    // break, and substr(1) drops the break at the start of the constant.
    frame.replace(frame.find("pre-frame-1\n"), 12, std::string(kMetaCommand).substr(1));
    // The same call is made twice, so that the second shows what the builder keeps between calls.
    replay.Write(frame + call + call + "end\n");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    const Vocabulary v(*replay.host);
    // The three extra calls ahead of the frame move the first tested call from 16 to 19.
    const int64_t first = kFirst + 3;
    const auto lines = CallLines(*replay.host, first);
    const std::string input = FieldList(lines, v.input), output = FieldList(lines, v.output);
    // Both lists are emptied before the parameters are gone through. A parameter's name becomes a
    // usage kind when the parameter is reported, in the order of the descriptions.
    ExpectInOrder(lines, {input + ".Clear()", output + ".Clear()", "DeclareUsageKind(\"src\")",
                          "DeclareUsageKind(\"dst\")",
                          "OnCallRecorded(" + std::to_string(first) + ", " + v.ioRecord + ")"});
    // "src" is an input and takes element 0. "dst" has flags 3, input and output together, so it
    // is reported twice, as 1 and as 2: the element number runs on from one list to the other.
    ExpectTextureReports(lines, {input + " 0", input + " 1", output + " 2"});
    // Three parameters drop out without a declaration: "none" has the handle 0, "srv" leads to a
    // view that is not for unordered access, and "far" starts at byte 28 and would need 8 bytes
    // where the data ends at 32.
    EXPECT_FALSE(HasLine(lines, "DeclareUsageKind(\"srv\")") || HasLine(lines, "DeclareUsageKind(\"far\")") ||
                 HasLine(lines, "DeclareUsageKind(\"none\")"));
    // A name's kind is declared once.
    const auto again = CallLines(*replay.host, first + 1);
    EXPECT_FALSE(HasLine(again, "DeclareUsageKind("));
    // Having nothing new to declare does not end the report: the second call is notified with the
    // same record as the first.
    EXPECT_EQ(again.back(), "OnCallRecorded(" + std::to_string(first + 1) + ", " + v.ioRecord + ")");
}

TEST(MetaCommands, AnUnknownMetaCommandReportsNothing)
{
    Replay replay;
    // No call creates object 0x71, so there are no parameter descriptions to go by, and the
    // notification with the empty record is all the host gets.
    replay.Write(
        Frame(Counting()) +
        "call ID3D12GraphicsCommandList4::ExecuteMetaCommand { _self: 0x30 _pmetacommand: 0x71 }\nend\n");
    replay.builder->ReplayFrame();
    EXPECT_EQ(CallLines(*replay.host, kFirst),
              std::vector<std::string>{"OnCallRecorded(16, " + replay.EmptyCallRecord() + ")"});
}

// ---- ray dispatches ----

TEST(DispatchRays, SnapshotAfterTheCallAndTheComputeRecordIsCurrent)
{
    Replay replay;
    replay.Write(Frame(Counting()) + "call ID3D12GraphicsCommandList4::DispatchRays { _self: 0x30 _pdesc { "
                                     "_width: 8 _height: 8 _depth: 1 } }\n"
                                     "end\n");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    // The version after the dispatch is filed under the next index.
    EXPECT_TRUE(replay.builder->Objects().at(0x30).count(kFirst + 1));
    const auto& usage = replay.builder->ListUsage().at(0x30);
    const auto lines = CallLines(*replay.host, kFirst);
    // The list of command usages is emptied first, so nothing that an earlier call left there goes
    // out with the compute record.
    ExpectInOrder(lines, {replay.host->Label(usage.commands) + ".Clear()",
                          "OnCallRecorded(16, " + replay.host->Label(usage.computeRecord) + ")"});
}

} // namespace
} // namespace statebuilder_test

namespace statebuilder_test
{
namespace
{

TEST(WorkWithoutAHost, EveryCallChangesTheObjectsAloneAndNothingFails)
{
    Replay replay;
    // The signatures and the vertex buffer take 16 to 19, so the clears are 20 to 22, the copy is
    // 23, the indirect draw 24, the meta command 25, the ray dispatch 26, and the pass begins at
    // 27. No "end" is added, because kRenderPass brings its own. Address 0x1040 holds no view and
    // object 0x70 is never created, yet neither call may count as skipped.
    replay.Write(Frame(Counting()) + kSignatures + R"(
call ID3D12GraphicsCommandList::ClearRenderTargetView { _self: 0x30 _rendertargetview { _absolute: 0x1040 } }
call ID3D12GraphicsCommandList::ClearDepthStencilView { _self: 0x30 _depthstencilview { _absolute: 0x2000 } }
call ID3D12GraphicsCommandList::ClearUnorderedAccessViewFloat { _self: 0x30 _viewcpuhandle { _absolute: 0x3000 } }
call ID3D12GraphicsCommandList::CopyResource { _self: 0x30 _pdstresource: 0x24 _psrcresource: 0x22 }
call ID3D12GraphicsCommandList::ExecuteIndirect { _self: 0x30 _pcommandsignature: 0x61 _maxcommandcount: 1 _pargumentbuffer: 0x20 _pcountbuffer: 0x21 }
call ID3D12GraphicsCommandList4::ExecuteMetaCommand { _self: 0x30 _pmetacommand: 0x70 }
call ID3D12GraphicsCommandList4::DispatchRays { _self: 0x30 }
)" + std::string(kRenderPass),
                 false);
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    // Without a host a view missing from its heap is not looked for: the clears report nothing.
    EXPECT_EQ(builder.SkippedCallCount(), 0u);
    // Usage state consists of host handles, so without a host there is none to keep.
    EXPECT_TRUE(builder.ListUsage().empty());
    // The pair holds the destination first and the source second.
    EXPECT_EQ(At<D3D12GraphicsCommandList>(builder, 23, 0x30)->GetCopyResource(),
              std::make_pair(vastel::DXObjectID(0x24), vastel::DXObjectID(0x22)));
    // The same values as the indexed draw with a host: decoding changes the list, and just the
    // report to the host falls away.
    EXPECT_EQ(ArgumentsOf(At<D3D12GraphicsCommandList>(builder, 24, 0x30)->GetIndirectArgument()),
              (std::vector<uint32_t>{1, 5, 6, 7, 8, 9}));
    // The ray dispatch at 26 leaves its following version under 27, the index at which the render
    // pass then binds its targets.
    EXPECT_TRUE(builder.Objects().at(0x30).count(27));
    EXPECT_EQ(At<D3D12GraphicsCommandList>(builder, 27, 0x30)->RenderTargetViews().size(), 2u);
}

} // namespace
} // namespace statebuilder_test
