// The debug-layer, info-queue, compiler and shader-reflection call describers: node lists per call, the
// text forms of the debug layer, name siblings, strings by presence and arrays by captured elements.
#include "CallTreeTesting.h"

#include <gtest/gtest.h>

namespace
{

using namespace calltree;

// The child lines of a GUID that was not captured: the three integer members read as zero. Data4
// has no value part because it is an array, and its bytes would be children of their own. Tests
// compare this list with the children of a GUID node, so it also fixes the order of the members.
const Nodes kGuidMembers = {"Data1:uint32_t=U0", "Data2:uint16_t=U0", "Data3:uint16_t=U0", "Data4:uint8_t"};

// In this call family enumerations, flag masks and HRESULTs are written as text, while handles,
// BOOLs, sizes and fence values stay numbers. The info-queue test further down expects the reverse
// for the same kinds of field.
TEST(DebugLayerDescribers, EnumerationsAndResultsAreText)
{
    // A row holds a title, the call token, the captured message in protobuf text form and the
    // expected child lines in order: arguments, then self, then return_value. In a line, U marks
    // an unsigned number, S a signed one and quotes mark text. A mask is split into named bits, so
    // 6 is 2 | 4 and gives two names joined by " | ". A value without a name falls back to bare
    // lower-case hexadecimal: 1234 becomes '4d2'. A field missing from the message reads as 0,
    // which becomes the name for 0 where there is one, such as 'S_OK'.
    Check({
        {"an absent mask is the value 0",
         0x10014,
         "",
         {"Mask:D3D12_DEBUG_FEATURE='D3D12_DEBUG_FEATURE_NONE'", "self:ID3D12DebugDevice*=U0",
          "return_value:HRESULT='S_OK'"}},
        {"a mask result without a name of its own is taken apart",
         0x100010014,
         "_self: 9 _return_value { cast: 6 }",
         {"self:ID3D12DebugDevice*=U9",
          "return_value:D3D12_DEBUG_FEATURE='D3D12_DEBUG_FEATURE_CONSERVATIVE_RESOURCE_STATE_TRACKING | "
          "D3D12_DEBUG_FEATURE_DISABLE_VIRTUALIZED_BUNDLES_VALIDATION'"}},
        {"joined flags and a named failure",
         0x200010014,
         "_flags { cast: 3 } _return_value { cast: -2147024809 }",
         {"Flags:D3D12_RLDO_FLAGS='D3D12_RLDO_SUMMARY | D3D12_RLDO_DETAIL'", "self:ID3D12DebugDevice*=U0",
          "return_value:HRESULT='E_INVALIDARG'"}},
        {"a flag without a name is hexadecimal",
         0x200060014,
         "_flags { cast: 8 } _return_value { cast: 1234 }",
         {"Flags:D3D12_RLDO_FLAGS='8'", "self:ID3D12DebugDevice1*=U0", "return_value:HRESULT='4d2'"}},
        {"a command-list parameter type without a name",
         0x100070014,
         "_type { cast: 1 } _pdata: \"xy\" _datasize: 9",
         {"Type:D3D12_DEBUG_COMMAND_LIST_PARAMETER_TYPE='1'", "pData:const void*='{raw data}'",
          "DataSize:UINT=U9", "self:ID3D12DebugCommandList1*=U0", "return_value:HRESULT='S_OK'"}},
        {"an absent command-list parameter type",
         0x1000b0014,
         "",
         {"Type:D3D12_DEBUG_COMMAND_LIST_PARAMETER_TYPE='D3D12_DEBUG_COMMAND_LIST_PARAMETER_GPU_BASED_"
          "VALIDATION_"
          "SETTINGS'",
          "pData:void*='{raw data}'", "DataSize:UINT=U0", "self:ID3D12DebugCommandList2*=U0",
          "return_value:HRESULT='S_OK'"}},
        {"a device parameter getter without data",
         0x1000a0014,
         "_type { safe: D3D12_DEBUG_DEVICE_PARAMETER_GPU_SLOWDOWN_PERFORMANCE_FACTOR }",
         {"Type:D3D12_DEBUG_DEVICE_PARAMETER_TYPE='D3D12_DEBUG_DEVICE_PARAMETER_GPU_SLOWDOWN_PERFORMANCE_"
          "FACTOR'",
          "pData:void*='{raw data}'", "DataSize:UINT=U0", "self:ID3D12DebugDevice2*=U0",
          "return_value:HRESULT='S_OK'"}},
        {"an absent validation flag",
         0x200090014,
         "",
         {"Flags:D3D12_GPU_BASED_VALIDATION_FLAGS='D3D12_GPU_BASED_VALIDATION_FLAGS_NONE'",
          "self:ID3D12Debug3*=U0", "return_value:void"}},
        {"a BOOL stays a number",
         0x100050014,
         "_enable: 2",
         {"Enable:BOOL=S2", "self:ID3D12Debug1*=U0", "return_value:void"}},
        {"the twin enable call",
         0x200050014,
         "_enable: -1",
         {"Enable:BOOL=S-1", "self:ID3D12Debug1*=U0", "return_value:void"}},
        {"no name sibling after a fence",
         0x1000c0014,
         "_pfence: 5 _fencevalue: 18446744073709551615",
         {"pFence:ID3D12Fence*=U5", "FenceValue:UINT64=U18446744073709551615",
          "self:ID3D12SharingContract*=U0", "return_value:void"}},
    });
}

// The line form shows a node's text in place of its number, so the number behind a text node has
// to be checked on the node itself.
TEST(DebugLayerDescribers, TextNodesKeepNoNumberButTheResultCode)
{
    // Both fields are set to nonzero values, so a number that is kept can be told from one that is
    // dropped.
    const auto root = Describe(0x200010014, "_flags { cast: 3 } _return_value { cast: -1 }");
    // self is passed over by the conditions below because it is a plain handle node, for which a
    // number is the expected content.
    for (const auto& node : root.children)
    {
        if (node.name == "return_value")
        {
            // The result keeps its signed code next to its text, so code that reads the tree can
            // still test for failure by number.
            EXPECT_EQ(node.value.s, -1) << node.name;
        }
        else if (node.name != "self")
        {
            // The Flags node was captured as 3 but must hold 0 here: its meaning is carried by the
            // text 'D3D12_RLDO_SUMMARY | D3D12_RLDO_DETAIL' alone.
            EXPECT_EQ(node.value.u, 0u) << node.name;
        }
    }
}

// A resource argument yields two nodes, the handle and a "(Name)" sibling directly after it. The
// sibling shows the debug name found in the context for that handle.
TEST(DebugLayerDescribers, ResourcesShowTheirDebugNames)
{
    // The context maps object handles to debug names. It must be filled before it is handed to
    // Check, because the describers look names up while they build the tree.
    vastel::DescribeContext ctx;
    ctx.Names[16] = "colour target";
    // An entry that exists but is empty counts as having no name, so the sibling falls back to
    // showing the handle, U17.
    ctx.Names[17] = "";
    // Handle 0 gets a name to prove that the lookup does not skip null: a call that captured no
    // resource still shows this text in its sibling.
    ctx.Names[0] = "null object";
    // The numbers sit at the edges of their types. Subresource 4294967295 must stay unsigned and
    // not turn into -1, the window handle needs more than 32 bits, and a BOOL result of -1 or 2
    // must not be reduced to 0 or 1.
    Check(
        {
            {"a named resource",
             0x20014,
             "_presource: 16 _subresource: 4294967295 _state: 7 _self: 3 _return_value: -1",
             {"pResource:ID3D12Resource*=U16", "pResource (Name):ID3D12Resource*='colour target'",
              "Subresource:UINT=U4294967295", "State:UINT=U7", "self:ID3D12DebugCommandQueue*=U3",
              "return_value:BOOL=S-1"}},
            {"an empty name leaves the handle",
             0x70014,
             "_presource: 17 _return_value: 2",
             {"pResource:ID3D12Resource*=U17", "pResource (Name):ID3D12Resource*=U17", "Subresource:UINT=U0",
              "State:UINT=U0", "self:ID3D12DebugCommandList1*=U0", "return_value:BOOL=S2"}},
            {"the null handle is looked up too",
             0xc0014,
             "_window: 1234605616436508552",
             {"pResource:ID3D12Resource*=U0", "pResource (Name):ID3D12Resource*='null object'",
              "Subresource:UINT=U0", "window:HWND=U1234605616436508552", "self:ID3D12SharingContract*=U0",
              "return_value:void"}},
        },
        ctx);
    const auto named = Describe(0x20014, "_presource: 16", ctx);
    // The sibling keeps the handle as its number even when a name is shown, unlike the enumeration
    // text nodes above, whose number is 0. The line form hides this, so the node is read directly.
    EXPECT_EQ(At(named, {"pResource (Name)"}).value.u, 16u);
}

// The GUID is a structure node: its own line has no value and its content sits one level deeper.
// That is why the root and the guid node are compared separately, as Lines lists only the direct
// children of the node it is given.
TEST(DebugLayerDescribers, CapturableWorkShowsTheGuid)
{
    // Both calls must give the same tree, so one body runs for the two tokens. The tokens need
    // more than 32 bits, hence the ull suffix.
    for (const uint64_t token : {0x2000c0014ull, 0x3000c0014ull})
    {
        // With an empty message the guid node is still there with zeroed members, so a missing
        // GUID is not shown as 'NULL'.
        auto root = Describe(token, "");
        EXPECT_EQ(Lines(root), (Nodes{"guid:GUID", "self:ID3D12SharingContract*=U0", "return_value:void"}));
        EXPECT_EQ(Lines(At(root, {"guid"})), kGuidMembers);
        root = Describe(token, "_guid { _data1: 7 _data4: 1 _data4: 2 }");
        // Data4 gets one child for each captured byte. Two captured values give two children, with
        // no padding up to the eight bytes a GUID has. The leading * in a name marks an array
        // element.
        EXPECT_EQ(Lines(At(root, {"guid", "Data4"})), (Nodes{"*Data4:uint8_t=U1", "*Data4:uint8_t=U2"}));
    }
}

// Here enumerations and results are signed numbers even where a name exists: severity WARNING is
// expected as S2 and the E_INVALIDARG code as S-2147024809. Switching these calls to the text form
// of the debug layer would break the rows below.
TEST(InfoQueueDescribers, NumbersNeverText)
{
    // A string distinguishes missing from empty: without a captured description the line has no
    // value, with an empty one it ends in =''. Raw buffers show the same fixed text whatever was
    // captured, so "abc" does not appear, and the length beside them comes from its own field. The
    // same filter type is raw when read back but a structure when passed in. Counters at the top
    // of their range, such as 18446744073709551615, must stay unsigned.
    Check({
        {"an empty message",
         0x1900040014,
         "",
         {"Category:D3D12_MESSAGE_CATEGORY=S0", "Severity:D3D12_MESSAGE_SEVERITY=S0",
          "ID:D3D12_MESSAGE_ID=S0", "pDescription:LPCSTR", "self:ID3D12InfoQueue*=U0",
          "return_value:HRESULT=S0"}},
        {"a message with its description",
         0x1900040014,
         "_category { cast: 12345 } _severity { safe: D3D12_MESSAGE_SEVERITY_WARNING } _id { cast: 7 } "
         "_pdescription: \"Resource state mismatch\" _self: 5 _return_value { cast: -2147024809 }",
         {"Category:D3D12_MESSAGE_CATEGORY=S12345", "Severity:D3D12_MESSAGE_SEVERITY=S2",
          "ID:D3D12_MESSAGE_ID=S7", "pDescription:LPCSTR='Resource state mismatch'",
          "self:ID3D12InfoQueue*=U5", "return_value:HRESULT=S-2147024809"}},
        {"a present empty description",
         0x1a00040014,
         "_pdescription: \"\"",
         {"Severity:D3D12_MESSAGE_SEVERITY=S0", "pDescription:LPCSTR=''", "self:ID3D12InfoQueue*=U0",
          "return_value:HRESULT=S0"}},
        {"a BOOL argument",
         0x1b00040014,
         "_benable: -1",
         {"Category:D3D12_MESSAGE_CATEGORY=S0", "bEnable:BOOL=S-1", "self:ID3D12InfoQueue*=U0",
          "return_value:HRESULT=S0"}},
        {"a stack size is unsigned",
         0x1800040014,
         "_return_value: 4294967295",
         {"self:ID3D12InfoQueue*=U0", "return_value:UINT=U4294967295"}},
        {"a stored message is raw",
         0x200040014,
         "_messageindex: 3 _pmessage: \"abc\" _pmessagebytelength: 40",
         {"MessageIndex:UINT64=U3", "pMessage:D3D12_MESSAGE*='{raw data}'", "pMessageByteLength:SIZE_T*=U40",
          "self:ID3D12InfoQueue*=U0", "return_value:HRESULT=S0"}},
        {"a filter read back is raw",
         0x1200040014,
         "_pfilter: \"\"",
         {"pFilter:D3D12_INFO_QUEUE_FILTER*='{raw data}'", "pFilterByteLength:SIZE_T*=U0",
          "self:ID3D12InfoQueue*=U0", "return_value:HRESULT=S0"}},
        {"a filter passed in is a structure",
         0x1100040014,
         "",
         {"pFilter:D3D12_INFO_QUEUE_FILTER*", "self:ID3D12InfoQueue*=U0", "return_value:HRESULT=S0"}},
        {"a counter",
         0x800040014,
         "_return_value: 18446744073709551615",
         {"self:ID3D12InfoQueue*=U0", "return_value:UINT64=U18446744073709551615"}},
    });
    // The calls of one row write the same nodes.
    for (const uint64_t token :
         {0x100040014ull, 0xb00040014ull, 0xf00040014ull, 0x1300040014ull, 0x1700040014ull})
        EXPECT_EQ(Lines(Describe(token, "_self: 4")),
                  (Nodes{"self:ID3D12InfoQueue*=U4", "return_value:void"}));
}

// A compile call is a free function, so its list has no self node and goes from the last argument
// straight to return_value.
TEST(CompilerDescribers, CompileWithDefinesAndAnInclude)
{
    // Most numbers differ from one another so that two swapped fields would show up in the list.
    // The size 99 does not match the 39 characters of source, which proves that SrcDataSize is
    // taken from its own field and not measured. Flags2 is left out and must come back as U0. Of
    // the two macros the second is empty on purpose.
    const char* message =
        "_psrcdata: \"float4 main() : SV_Target { return 1; }\" _srcdatasize: 99 "
        "_psourcename: \"shader.hlsl\" _pdefines { _name: \"A\" _definition: \"1\" } _pdefines { } "
        "_pinclude: 1 _pentrypoint: \"main\" _ptarget: \"ps_5_0\" _flags1: 2048 _ppcode: 4096 "
        "_pperrormsgs: 8192 _return_value { cast: -2147467259 }";
    const auto root = Describe(0x200000015, message);
    EXPECT_EQ(
        Lines(root),
        (Nodes{"pSrcData:LPCVOID='{raw data}'", "SrcDataSize:SIZE_T=U99", "pSourceName:LPCSTR='shader.hlsl'",
               "pDefines:const D3D_SHADER_MACRO*", "pInclude:ID3DInclude*=U1", "pEntrypoint:LPCSTR='main'",
               "pTarget:LPCSTR='ps_5_0'", "Flags1:UINT=U2048", "Flags2:UINT=U0", "ppCode:ID3DBlob**=U4096",
               "ppErrorMsgs:ID3DBlob**=U8192", "return_value:HRESULT=S-2147467259"}));
    // Narrow text is the captured bytes, no more and no fewer: an inner zero does not end it.
    const auto inner = Describe(0x200000015, "_psourcename: \"a\\000b\" _pentrypoint: \"\\377\"");
    // The expected string is built with an explicit length of 3, because the constructor without a
    // length would stop at the inner zero and compare against "a" alone.
    EXPECT_EQ(At(inner, {"pSourceName"}).text, std::string("a\0b", 3));
    // The octal escape \377 is the byte 255, which is not valid UTF-8 by itself. It has to arrive
    // unchanged, with no conversion or replacement character.
    EXPECT_EQ(At(inner, {"pEntrypoint"}).text, "\xFF");
    // Every captured macro is an element, the empty last one included.
    EXPECT_EQ(Lines(At(root, {"pDefines"})),
              (Nodes{"*pDefines:D3D_SHADER_MACRO", "*pDefines:D3D_SHADER_MACRO"}));
}

// What a missing argument looks like depends on its kind: a string has no value, an array without
// elements is 'NULL', a raw buffer still says '{raw data}' and a handle is U0. The define list of
// the preprocess call is the exception, as it is a single structure node that exists even when
// nothing was captured.
TEST(CompilerDescribers, CallTable)
{
    // Wide names are captured as two bytes per character, low byte first. The bytes a 0 b 0 0 0 c
    // 0 form the units a, b, zero, c, so the text is 'ab'; without a zero unit it runs to the end
    // of the bytes. Whether an array is 'NULL' depends on its captured elements and not on the
    // count argument: a count of 3 without elements is 'NULL', while the same count with two
    // elements is an array node. The source of a module call is an address and is shown as a
    // number, not as raw data.
    Check({
        {"nothing captured",
         0x200000015,
         "",
         {"pSrcData:LPCVOID='{raw data}'", "SrcDataSize:SIZE_T=U0", "pSourceName:LPCSTR",
          "pDefines:const D3D_SHADER_MACRO*='NULL'", "pInclude:ID3DInclude*=U0", "pEntrypoint:LPCSTR",
          "pTarget:LPCSTR", "Flags1:UINT=U0", "Flags2:UINT=U0", "ppCode:ID3DBlob**=U0",
          "ppErrorMsgs:ID3DBlob**=U0", "return_value:HRESULT=S0"}},
        {"compile2's extra fields are not shown",
         0x300000015,
         "compiled_errors: \"x\" _psecondarydata: \"\"",
         {"pSrcData:LPCVOID='{raw data}'", "SrcDataSize:SIZE_T=U0", "pSourceName:LPCSTR",
          "pDefines:const D3D_SHADER_MACRO*='NULL'", "pInclude:ID3DInclude*=U0", "pEntrypoint:LPCSTR",
          "pTarget:LPCSTR", "Flags1:UINT=U0", "Flags2:UINT=U0", "SecondaryDataFlags:UINT=U0",
          "pSecondaryData:LPCVOID='{raw data}'", "SecondaryDataSize:SIZE_T=U0", "ppCode:ID3DBlob**=U0",
          "ppErrorMsgs:ID3DBlob**=U0", "return_value:HRESULT=S0"}},
        {"a wide file name up to its zero unit",
         0x400000015,
         "_pfilename: \"a\\000b\\000\\000\\000c\\000\"",
         {"pFileName:LPCWSTR='ab'", "pDefines:const D3D_SHADER_MACRO*='NULL'", "pInclude:ID3DInclude*=U0",
          "pEntrypoint:LPCSTR", "pTarget:LPCSTR", "Flags1:UINT=U0", "Flags2:UINT=U0", "ppCode:ID3DBlob**=U0",
          "ppErrorMsgs:ID3DBlob**=U0", "return_value:HRESULT=S0"}},
        {"a wide file name without terminator",
         0x15,
         "_pfilename: \"s\\000h\\000\" _ppcontents: 3",
         {"pFileName:LPCWSTR='sh'", "ppContents:ID3DBlob**=U3", "return_value:HRESULT=S0"}},
        {"an absent wide name",
         0x100000015,
         "_boverwrite: -1",
         {"pBlob:ID3DBlob*=U0", "pFileName:LPCWSTR", "bOverwrite:BOOL=S-1", "return_value:HRESULT=S0"}},
        {"preprocess holds one macro, never NULL",
         0x500000015,
         "",
         {"pSrcData:LPCVOID='{raw data}'", "SrcDataSize:SIZE_T=U0", "pSourceName:LPCSTR",
          "pDefines:const D3D_SHADER_MACRO*", "pInclude:ID3DInclude*=U0", "ppCodeText:ID3DBlob**=U0",
          "ppErrorMsgs:ID3DBlob**=U0", "return_value:HRESULT=S0"}},
        {"a module source is an address",
         0xc00000015,
         "_psrcdata: 4660 _cbsrcdatasize: 8",
         {"pSrcData:LPCVOID=U4660", "cbSrcDataSize:SIZE_T=U8", "ppModule:ID3D11Module**=U0",
          "return_value:HRESULT=S0"}},
        {"an out-of-range blob part",
         0x1300000015,
         "_part { cast: 99 }",
         {"pSrcData:LPCVOID='{raw data}'", "SrcDataSize:SIZE_T=U0", "Part:D3D_BLOB_PART=S99", "Flags:UINT=U0",
          "ppPart:ID3DBlob**=U0", "return_value:HRESULT=S0"}},
        {"shader data by captured elements",
         0x1600000015,
         "_unumshaders: 3 _pshaderdata { } _pshaderdata { }",
         {"uNumShaders:UINT=U3", "pShaderData:D3D_SHADER_DATA*", "uFlags:UINT=U0",
          "ppCompressedData:ID3DBlob**=U0", "return_value:HRESULT=S0"}},
        {"no shader data",
         0x1600000015,
         "_unumshaders: 3",
         {"uNumShaders:UINT=U3", "pShaderData:D3D_SHADER_DATA*='NULL'", "uFlags:UINT=U0",
          "ppCompressedData:ID3DBlob**=U0", "return_value:HRESULT=S0"}},
        {"decompress without elements",
         0x1700000015,
         "_unumshaders: 2 _ptotalshaders: 5",
         {"pSrcData:LPCVOID='{raw data}'", "SrcDataSize:SIZE_T=U0", "uNumShaders:UINT=U2",
          "uStartIndex:UINT=U0", "pIndices:UINT*='NULL'", "uFlags:UINT=U0", "ppShaders:ID3DBlob**='NULL'",
          "pTotalShaders:UINT*=U5", "return_value:HRESULT=S0"}},
        {"disassembly comments",
         0x900000015,
         "_szcomments: \"\"",
         {"pSrcData:LPCVOID='{raw data}'", "SrcDataSize:SIZE_T=U0", "Flags:UINT=U0", "szComments:LPCSTR=''",
          "ppDisassembly:ID3DBlob**=U0", "return_value:HRESULT=S0"}},
    });
    // The message gives no shader count, which therefore reads as 0, yet both indices must appear:
    // the elements decide the length of the array.
    const auto decompress = Describe(0x1700000015, "_pindices: 4 _pindices: 9 _ppshaders: 77");
    EXPECT_EQ(Lines(At(decompress, {"pIndices"})), (Nodes{"*pIndices:UINT=U4", "*pIndices:UINT=U9"}));
    // An element line drops the pointer marks of its array, so ID3DBlob** becomes ID3DBlob, and
    // the value is the captured handle.
    EXPECT_EQ(Lines(At(decompress, {"ppShaders"})), (Nodes{"*ppShaders:ID3DBlob=U77"}));
    // The instruction count is explicitly 0 while two offsets are captured, so a describer that
    // trusted the count would lose them. The second offset is the largest 64-bit value and must
    // stay unsigned.
    const auto offsets = Describe(0xe00000015, "_numinsts: 0 _poffsets: 1 _poffsets: 18446744073709551615");
    EXPECT_EQ(Lines(At(offsets, {"pOffsets"})),
              (Nodes{"*pOffsets:SIZE_T=U1", "*pOffsets:SIZE_T=U18446744073709551615"}));
    // An interface identifier that was not captured is expanded into zeroed GUID members, as in
    // the debug-layer calls. The temporary tree lives until the end of the full expression, so
    // Lines can still read the node that At found in it.
    EXPECT_EQ(Lines(At(Describe(0x700000015, ""), {"pInterface"})), kGuidMembers);
    EXPECT_EQ(Lines(At(Describe(0x800000015, ""), {"riid"})), kGuidMembers);
    // The three signature getters share one describer.
    const char* blob = "_srcdatasize: 12 _ppsignatureblob: 6";
    // The size and the blob handle are nonzero, so the comparison covers values taken from the
    // message as well as defaults. The first call is compared with each of the other two, which
    // makes all three equal.
    EXPECT_EQ(Lines(Describe(0xf00000015, blob)), Lines(Describe(0x1000000015, blob)));
    EXPECT_EQ(Lines(Describe(0xf00000015, blob)), Lines(Describe(0x1100000015, blob)));
}

// Both API generations are covered because they differ in places. Only the D3D12 library
// description is expected to give its HRESULT as text: the same code -2147467259 is 'E_FAIL' there
// but a signed number for the D3D12 shader description and the D3D11 library description.
TEST(ShaderReflectionDescribers, D3D11AndD3D12)
{
    // Several rows guard against narrowing or a wrong sign. The flags value 4294967297 is 2^32 + 1
    // and would shrink to 1 in 32 bits, while slot and function indices are signed and must keep
    // -1. Enumerations are numbers whether or not the value belongs to them, as with primitive 77.
    // A pointer argument such as pLevel or pSizeX shows the captured value it points to, although
    // its type is written with the *.
    Check({
        {"an absent name",
         0x200000018,
         "",
         {"Name:LPCSTR", "self:ID3D11ShaderReflection*=U0",
          "return_value:ID3D11ShaderReflectionConstantBuffer*=U0"}},
        {"a present empty name",
         0x200000019,
         "_name: \"\" _return_value: 8",
         {"Name:LPCSTR=''", "self:ID3D12ShaderReflection*=U0",
          "return_value:ID3D12ShaderReflectionConstantBuffer*=U8"}},
        {"a signed index",
         0x100010018,
         "_functionindex: -1",
         {"FunctionIndex:INT=S-1", "self:ID3D11LibraryReflection*=U0",
          "return_value:ID3D11FunctionReflection*=U0"}},
        {"all 64 bits of the flags",
         0x1200000018,
         "_return_value: 4294967297",
         {"self:ID3D11ShaderReflection*=U0", "return_value:UINT64=U4294967297"}},
        {"a primitive outside the enumeration",
         0xd00000019,
         "_return_value { cast: 77 }",
         {"self:ID3D12ShaderReflection*=U0", "return_value:D3D_PRIMITIVE=S77"}},
        {"a feature level pointer is an enumeration",
         0x1000000018,
         "_plevel { cast: 45056 }",
         {"pLevel:D3D_FEATURE_LEVEL*=S45056", "self:ID3D11ShaderReflection*=U0", "return_value:HRESULT=S0"}},
        {"thread group size",
         0x1100000018,
         "_psizex: 8 _psizey: 4 _psizez: 4294967295 _return_value: 128",
         {"pSizeX:UINT*=U8", "pSizeY:UINT*=U4", "pSizeZ:UINT*=U4294967295", "self:ID3D11ShaderReflection*=U0",
          "return_value:UINT=U128"}},
        {"an empty signature with a count",
         0x100060018,
         "_cinputparameters: 2",
         {"pInputParameters:const D3D11_PARAMETER_DESC*='NULL'", "cInputParameters:UINT=U2",
          "ppInputNode:ID3D11LinkingNode**=U0", "self:ID3D11FunctionLinkingGraph*=U0",
          "return_value:HRESULT=S0"}},
        {"names with their own presence",
         0x40018,
         "_pentryname: \"main\" _uflags: 1",
         {"pEntry:ID3D11ModuleInstance*=U0", "pEntryName:LPCSTR='main'", "pTargetName:LPCSTR",
          "uFlags:UINT=U1", "ppShaderBlob:ID3DBlob**=U0", "ppErrorBuffer:ID3DBlob**=U0",
          "self:ID3D11Linker*=U0", "return_value:HRESULT=S0"}},
        {"negative parameter indices",
         0x400060018,
         "_srcparameterindex: -1 _dstparameterindex: -2",
         {"pSrcNode:ID3D11LinkingNode*=U0", "SrcParameterIndex:INT=S-1", "pDstNode:ID3D11LinkingNode*=U0",
          "DstParameterIndex:INT=S-2", "self:ID3D11FunctionLinkingGraph*=U0", "return_value:HRESULT=S0"}},
        {"the D3D12 library description's result is text",
         0x10019,
         "",
         {"pDesc:D3D12_LIBRARY_DESC*", "self:ID3D12LibraryReflection*=U0", "return_value:HRESULT='S_OK'"}},
        {"a failing D3D12 library description",
         0x10019,
         "_return_value { cast: -2147467259 }",
         {"pDesc:D3D12_LIBRARY_DESC*", "self:ID3D12LibraryReflection*=U0", "return_value:HRESULT='E_FAIL'"}},
        {"the D3D12 shader description's result is a number",
         0x19,
         "_return_value { cast: -2147467259 }",
         {"pDesc:D3D12_SHADER_DESC*", "self:ID3D12ShaderReflection*=U0",
          "return_value:HRESULT=S-2147467259"}},
        {"the D3D11 library description's result is a number",
         0x10018,
         "_return_value { cast: -2147467259 }",
         {"pDesc:D3D11_LIBRARY_DESC*", "self:ID3D11LibraryReflection*=U0",
          "return_value:HRESULT=S-2147467259"}},
    });
    // Three empty elements and no count: an element without captured fields still takes its place
    // in the array.
    const auto three =
        Describe(0x100060018, "_pinputparameters { } _pinputparameters { } _pinputparameters { }");
    // The parentheses pick the count-and-value constructor, so this expects three identical lines.
    EXPECT_EQ(Lines(At(three, {"pInputParameters"})), (Nodes(3, "*pInputParameters:D3D11_PARAMETER_DESC")));
    // uDstSlot is missing from the message but keeps its place between the two captured arguments,
    // with the value 0.
    EXPECT_EQ(Lines(Describe(0x600030018, "_usrcslot: 1 _ucount: 2")),
              (Nodes{"uSrcSlot:UINT=U1", "uDstSlot:UINT=U0", "uCount:UINT=U2",
                     "self:ID3D11ModuleInstance*=U0", "return_value:HRESULT=S0"}));
    // Two different calls with the same arguments must produce identical lists. uSrcSlot and
    // uCount are set so that the match does not rest on defaults alone.
    EXPECT_EQ(Lines(Describe(0x200030018, "_usrcslot: 1 _ucount: 2")),
              Lines(Describe(0x400030018, "_usrcslot: 1 _ucount: 2")));
    // This getter returns a plain count, so the result is an unsigned number and not a signed
    // HRESULT.
    EXPECT_EQ(Lines(Describe(0xf00000019, "_return_value: 3")),
              (Nodes{"self:ID3D12ShaderReflection*=U0", "return_value:UINT=U3"}));
}

} // namespace
