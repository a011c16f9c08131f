// The DXGI 1.0 to 1.6 and DXGI debug call describers through the dispatcher: node lists of captured
// messages (text format) against the expected trees, per group of calls.
#include "QuotedBytes.h"
#include "TreeText.h"

#include "capture/MessageFactory.h"
#include "describe/Describe.h"

#include <google/protobuf/arena.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Builds the message for the token, fills it from text format, runs the dispatcher and renders the
// tree. The root is taken by value, so a caller can hand in one that already has children and keep
// its own copy unchanged.
std::string DescribeText(uint64_t token, const std::string& text, CallParam root = {})
{
    // The arena owns the message, which must therefore not be deleted and is gone when this
    // function returns. The result is a string that no longer refers to it.
    google::protobuf::Arena arena;
    auto* message = vastel::CreateCallMessage(token, &arena);
    if (message == nullptr)
    {
        // Records the failure and returns an empty text, because the lines below dereference the
        // message.
        ADD_FAILURE() << "no message for 0x" << std::hex << token;
        return {};
    }
    // An empty text parses as well and leaves all fields unset, which is how the tests obtain the
    // tree of a message without captured values. A wrong field name fails here and prints the
    // text.
    EXPECT_TRUE(google::protobuf::TextFormat::MergeFromString(text, message)) << text;
    CallParamWriter w(root);
    // A new context for each call keeps one row from influencing the next.
    vastel::DescribeContext ctx;
    EXPECT_EQ(DescribeCallByToken(token, *message, w, ctx), 0) << std::hex << token;
    // After the call the writer must stand on the root again; a node left open would put whatever
    // is written next one level too deep.
    EXPECT_EQ(w.current, &root);
    EXPECT_TRUE(w.AtRoot());
    return treetext::Text(root);
}

// One row of a table: the call's token, its message in text format, the node list expected.
void Expect(uint64_t token, const std::string& message, const std::string& expected)
{
    // The complete text is compared, so names, types, values and order all count, and so does a
    // surplus node. A line reads "name : type", followed by U for unsigned, S for signed, F for
    // float or T for text with its value; two blanks mark one level.
    EXPECT_EQ(DescribeText(token, message), expected) << std::hex << "0x" << token << " " << message;
}

// The children of an all-zero GUID, one level below its node.
const std::string kZeroGuid = "  Data1 : uint32_t = U 0\n"
                              "  Data2 : uint16_t = U 0\n"
                              "  Data3 : uint16_t = U 0\n"
                              "  Data4 : uint8_t\n";

// An all-zero DXGI_MODE_DESC below a node at `indent` blanks.
std::string ZeroMode(const std::string& indent)
{
    // The argument is the indent of the DXGI_MODE_DESC node itself, and its members stand two
    // blanks further in. ZeroMode("  ") thus puts Width behind four blanks and Numerator behind
    // six.
    const std::string i = indent + "  ";
    return i + "Width : UINT = U 0\n" + i + "Height : UINT = U 0\n" + i + "RefreshRate : DXGI_RATIONAL\n" +
           i + "  Numerator : UINT = U 0\n" + i + "  Denominator : UINT = U 0\n" + i +
           "Format : DXGI_FORMAT = S 0\n" + i + "ScanlineOrdering : DXGI_MODE_SCANLINE_ORDER = S 0\n" + i +
           "Scaling : DXGI_MODE_SCALING = S 0\n";
}

using testsupport::Quoted;

TEST(DxgiCalls, ObjectsResourcesSurfacesAdaptersAndOutputs)
{
    // With nothing captured, the GUID is still spread out into its members and the output pointer
    // shows 0.
    Expect(0x2, "", "riid : GUID\n" + kZeroGuid + "ppFactory : void** = U 0\nreturn_value : HRESULT = S 0\n");
    // 8589934593 is 2^33 + 1, so a pointer cut to 32 bits would show as 1. The byte 255 must stay
    // unsigned instead of turning into -1, and Data4 has as many children as bytes were given.
    Expect(0x100000002, "_riid { _data1: 7 _data4: [1, 255] } _ppfactory: 8589934593",
           "riid : GUID\n"
           "  Data1 : uint32_t = U 7\n"
           "  Data2 : uint16_t = U 0\n"
           "  Data3 : uint16_t = U 0\n"
           "  Data4 : uint8_t\n"
           "    *Data4 : uint8_t = U 1\n"
           "    *Data4 : uint8_t = U 255\n"
           "ppFactory : void** = U 8589934593\n"
           "return_value : HRESULT = S 0\n");
    // The payload "abc" is replaced by a fixed text, while its size keeps its own node. The object
    // and the return value come after the parameters, in that order.
    Expect(0x200010002, "_pdatasize: 3 _pdata: \"abc\" _self: 16",
           "Name : GUID\n" + kZeroGuid +
               "pDataSize : UINT* = U 3\n"
               "pData : void* = T \"{raw data}\"\n"
               "self : IDXGIObject* = U 16\n"
               "return_value : HRESULT = S 0\n");
    // An empty payload gives the same text as a filled one, so "{raw data}" says nothing about how
    // many bytes there were.
    Expect(0x200010002, "_pdata: \"\"",
           "Name : GUID\n" + kZeroGuid +
               "pDataSize : UINT* = U 0\n"
               "pData : void* = T \"{raw data}\"\n"
               "self : IDXGIObject* = U 0\n"
               "return_value : HRESULT = S 0\n");
    // Both values have the top bit of 32 set but differ in sign: the UINT has to show 4294967295,
    // the HRESULT -2147467259, which is 0x80004005.
    Expect(0x200030002, "_evictionpriority: 4294967295 _return_value { cast: -2147467259 }",
           "EvictionPriority : UINT = U 4294967295\n"
           "self : IDXGIResource* = U 0\n"
           "return_value : HRESULT = S -2147467259\n");
    // The same return value given by enum name: safe and cast lead to the same kind of signed
    // node.
    Expect(0x200030002, "_return_value { safe: _S_OK }",
           "EvictionPriority : UINT = U 0\nself : IDXGIResource* = U 0\nreturn_value : HRESULT = S 0\n");
    // The largest 64-bit number checks that the key is neither narrowed nor shown as -1.
    Expect(0x40002, "_key: 18446744073709551615 _dwmilliseconds: 100",
           "Key : UINT64 = U 18446744073709551615\n"
           "dwMilliseconds : DWORD = U 100\n"
           "self : IDXGIKeyedMutex* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // A format number given through cast is shown as it is. The mode count of 5 does not produce
    // entries: without captured descriptions the array reads "NULL".
    Expect(0x100080002, "_enumformat { cast: 1000 } _pnummodes: 5",
           "EnumFormat : DXGI_FORMAT = S 1000\n"
           "Flags : UINT = U 0\n"
           "pNumModes : UINT* = U 5\n"
           "pDesc : DXGI_MODE_DESC* = T \"NULL\"\n"
           "self : IDXGIOutput* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // The children follow the three captured descriptions, not the count of 5. An empty entry
    // still shows all its members with zeros. For the third one the expected text drops the first
    // line of ZeroMode, the zero Width, and puts the line with 1920 in its place.
    Expect(0x100080002, "_pnummodes: 5 _pdesc {} _pdesc {} _pdesc { _width: 1920 }",
           "EnumFormat : DXGI_FORMAT = S 0\n"
           "Flags : UINT = U 0\n"
           "pNumModes : UINT* = U 5\n"
           "pDesc : DXGI_MODE_DESC*\n"
           "  *pDesc : DXGI_MODE_DESC\n" +
               ZeroMode("  ") + "  *pDesc : DXGI_MODE_DESC\n" + ZeroMode("  ") +
               "  *pDesc : DXGI_MODE_DESC\n"
               "    Width : UINT = U 1920\n" +
               ZeroMode("  ").substr(ZeroMode("  ").find('\n') + 1) +
               "self : IDXGIOutput* = U 0\n"
               "return_value : HRESULT = S 0\n");
    // A BOOL is shown as the signed number that was captured; -1 is not turned into 1.
    Expect(0x400080002, "_pdevice: 1 _exclusive: -1",
           "pDevice : IUnknown* = U 1\nExclusive : BOOL = S -1\nself : IDXGIOutput* = U 0\nreturn_value : "
           "HRESULT = S 0\n");
    // A call without a result still ends with a return_value node, of type void and without a
    // value.
    Expect(0x500080002, "_self: 9", "self : IDXGIOutput* = U 9\nreturn_value : void\n");
    // The two single DXGI_RGB members are spread out with zeros even when absent, but the
    // GammaCurve array without entries is a bare node. It has no "NULL" text, unlike the empty
    // pointer arrays in the other rows.
    Expect(0x800080002, "",
           "pArray : DXGI_GAMMA_CONTROL*\n"
           "  Scale : DXGI_RGB\n"
           "    Red : float = F 0\n"
           "    Green : float = F 0\n"
           "    Blue : float = F 0\n"
           "  Offset : DXGI_RGB\n"
           "    Red : float = F 0\n"
           "    Green : float = F 0\n"
           "    Blue : float = F 0\n"
           "  GammaCurve : DXGI_RGB\n"
           "self : IDXGIOutput* = U 0\n"
           "return_value : HRESULT = S 0\n");
}

TEST(DxgiCalls, AdapterAndOutputDescriptionsWithTheirNames)
{
    // The four zero bytes are two UTF-16 terminators, like the unused tail of a fixed-size WCHAR
    // array; the name must end before them. Quoted turns the bytes into a text-format string, as
    // they contain NULs.
    const std::string adapter =
        "_pdesc { _description: " + Quoted(treetext::Utf16(u"Render \u00c9") + std::string(4, '\0')) +
        " _vendorid: 4098 _sharedsystemmemory: 17179869184 } _self: 3";
    // The last letter, U+00C9, appears as the UTF-8 bytes C3 89. 17179869184 is 2^34 and would be
    // 0 if SIZE_T were cut to 32 bits. The LUID is a bare node, its members are not shown.
    EXPECT_EQ(DescribeText(0x100070002, adapter), "pDesc : DXGI_ADAPTER_DESC*\n"
                                                  "  Description : WCHAR = T \"Render \xc3\x89\"\n"
                                                  "  VendorId : UINT = U 4098\n"
                                                  "  DeviceId : UINT = U 0\n"
                                                  "  SubSysId : UINT = U 0\n"
                                                  "  Revision : UINT = U 0\n"
                                                  "  DedicatedVideoMemory : SIZE_T = U 0\n"
                                                  "  DedicatedSystemMemory : SIZE_T = U 0\n"
                                                  "  SharedSystemMemory : SIZE_T = U 17179869184\n"
                                                  "  AdapterLuid : LUID\n"
                                                  "self : IDXGIAdapter* = U 3\n"
                                                  "return_value : HRESULT = S 0\n");
    // This name has no terminator, so it ends where the captured bytes end. The rotation is given
    // as a number inside safe, which text format accepts for an enum.
    const std::string output = "_pdesc { _devicename: " + Quoted(treetext::Utf16(u"\\\\.\\DISPLAY2")) +
                               " _attachedtodesktop: 1 _rotation { safe: 2 } }";
    // The rendered text does not escape backslashes, so the device name stands between the quotes
    // exactly as decoded. DesktopCoordinates is a bare node without its four numbers.
    EXPECT_EQ(DescribeText(0x80002, output), "pDesc : DXGI_OUTPUT_DESC*\n"
                                             "  DeviceName : WCHAR = T \"\\\\.\\DISPLAY2\"\n"
                                             "  DesktopCoordinates : RECT\n"
                                             "  AttachedToDesktop : BOOL = S 1\n"
                                             "  Rotation : DXGI_MODE_ROTATION = S 2\n"
                                             "  Monitor : HMONITOR = U 0\n"
                                             "self : IDXGIOutput* = U 0\n"
                                             "return_value : HRESULT = S 0\n");
    // The second adapter description of DXGI 1.2 has the same name rule; absent, the node has no text.
    EXPECT_TRUE(
        DescribeText(0x70003, "").starts_with("pDesc : DXGI_ADAPTER_DESC2*\n  Description : WCHAR\n"));
}

TEST(DxgiCalls, SwapChainsFactoriesAndDevices)
{
    // The members of a DXGI_SWAP_CHAIN_DESC without captured values, indented for a parent at the
    // root level. BufferDesc is spread out fully, while SampleDesc remains a bare node.
    const std::string zeroSwapChainDesc = "  BufferDesc : DXGI_MODE_DESC\n" + ZeroMode("  ") +
                                          "  SampleDesc : DXGI_SAMPLE_DESC\n"
                                          "  BufferUsage : DXGI_USAGE = U 0\n"
                                          "  BufferCount : UINT = U 0\n"
                                          "  OutputWindow : HWND = U 0\n"
                                          "  Windowed : BOOL = S 0\n"
                                          "  SwapEffect : DXGI_SWAP_EFFECT = S 0\n"
                                          "  Flags : UINT = U 0\n";
    // 4660 is 0x1234: object ids appear in decimal, as do the flags.
    Expect(0x90002, "_syncinterval: 1 _flags: 512 _self: 4660",
           "SyncInterval : UINT = U 1\nFlags : UINT = U 512\nself : IDXGISwapChain* = U 4660\n"
           "return_value : HRESULT = S 0\n");
    // The message also carries _d312_desc, which is no parameter of the call; although it is
    // filled here, the tree has no node for it.
    Expect(0x100090002, "_buffer: 1 _ppsurface: 5 _d312_desc { _width: 64 }",
           "Buffer : UINT = U 1\nriid : GUID\n" + kZeroGuid +
               "ppSurface : void** = U 5\nself : IDXGISwapChain* = U 0\nreturn_value : HRESULT = S 0\n");
    // For these output pointers the tree shows the captured value under the pointer type, so a
    // BOOL* has a signed number and not an address.
    Expect(0x300090002, "_pfullscreen: -1 _pptarget: 2",
           "pFullscreen : BOOL* = S -1\nppTarget : IDXGIOutput** = U 2\nself : IDXGISwapChain* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // 4294967297 is 2^32 + 1; a window handle narrowed to 32 bits would show as 1.
    Expect(0x1000A0002, "_windowhandle: 4294967297 _flags: 2",
           "WindowHandle : HWND = U 4294967297\nFlags : UINT = U 2\nself : IDXGIFactory* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // The description is missing from the message but still appears with all its members, between
    // the device and the output pointer as in the call's parameter list.
    Expect(0x3000A0002, "_pdevice: 7 _ppswapchain: 8",
           "pDevice : IUnknown* = U 7\npDesc : DXGI_SWAP_CHAIN_DESC*\n" + zeroSwapChainDesc +
               "ppSwapChain : IDXGISwapChain** = U 8\nself : IDXGIFactory* = U 0\nreturn_value : HRESULT = S "
               "0\n");
    // Two resources are listed although NumResources says 7, since array and count are separate
    // fields. The children take the element name "*ppResources" and the type IUnknown without the
    // pointer part of the parent. The status array, not captured, reads "NULL".
    Expect(0x2000B0002, "_ppresources: [1, 2] _numresources: 7",
           "ppResources : IUnknown* const*\n"
           "  *ppResources : IUnknown = U 1\n"
           "  *ppResources : IUnknown = U 2\n"
           "pResidencyStatus : DXGI_RESIDENCY* = T \"NULL\"\n"
           "NumResources : UINT = U 7\n"
           "self : IDXGIDevice* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // The reverse case: statuses without resources. The first is given by its enum name and shows
    // as 3, the second is an empty entry and shows as 0 instead of being skipped.
    Expect(0x2000B0002, "_presidencystatus { safe: DXGI_RESIDENCY_EVICTED_TO_DISK } _presidencystatus {}",
           "ppResources : IUnknown* const* = T \"NULL\"\n"
           "pResidencyStatus : DXGI_RESIDENCY*\n"
           "  *pResidencyStatus : DXGI_RESIDENCY = S 3\n"
           "  *pResidencyStatus : DXGI_RESIDENCY = S 0\n"
           "NumResources : UINT = U 0\n"
           "self : IDXGIDevice* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // The order of the nodes is fixed by the describer and not by the message text, where
    // _ppsurface stands before _psharedresource. The handle, 2^33, again needs more than 32 bits.
    Expect(0x1000B0002, "_numsurfaces: 4 _ppsurface: 9 _psharedresource { _handle: 8589934592 }",
           "pDesc : const DXGI_SURFACE_DESC*\n"
           "  Width : UINT = U 0\n"
           "  Height : UINT = U 0\n"
           "  Format : DXGI_FORMAT = S 0\n"
           "  SampleDesc : DXGI_SAMPLE_DESC\n"
           "NumSurfaces : UINT = U 4\n"
           "Usage : DXGI_USAGE = U 0\n"
           "pSharedResource : const DXGI_SHARED_RESOURCE*\n"
           "  Handle : HANDLE = U 8589934592\n"
           "ppSurface : IDXGISurface** = U 9\n"
           "self : IDXGIDevice* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // A BOOL result is a plain integer field, so the text gives the number directly, without the
    // safe or cast wrapper that an HRESULT has.
    Expect(0x1000C0002, "_return_value: 1", "self : IDXGIFactory1* = U 0\nreturn_value : BOOL = S 1\n");
    // An unset result can't be told from a captured FALSE; both give S 0.
    Expect(0x1000C0002, "", "self : IDXGIFactory1* = U 0\nreturn_value : BOOL = S 0\n");
}

TEST(DxgiCalls, SwapChainCreationWithFullDescriptions)
{
    // Mixes an enum given by name with one given by number, and leaves out the fullscreen
    // description, the device and the output pointer.
    const std::string text =
        "_hwnd: 4097 _pdesc { _width: 1280 _height: 720 _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } "
        "_buffercount: 3 _swapeffect { cast: 4 } _flags: 2048 } _prestricttooutput: 6";
    // The missing fullscreen description is spread out with zeros, including its RefreshRate, so
    // the tree alone does not tell a null pointer from a zeroed structure. The format named in the
    // text shows as its number, 28.
    EXPECT_EQ(DescribeText(0x100060003, text), "pDevice : IUnknown* = U 0\n"
                                               "hWnd : HWND = U 4097\n"
                                               "pDesc : const DXGI_SWAP_CHAIN_DESC1*\n"
                                               "  Width : UINT = U 1280\n"
                                               "  Height : UINT = U 720\n"
                                               "  Format : DXGI_FORMAT = S 28\n"
                                               "  Stereo : BOOL = S 0\n"
                                               "  SampleDesc : DXGI_SAMPLE_DESC\n"
                                               "  BufferUsage : DXGI_USAGE = U 0\n"
                                               "  BufferCount : UINT = U 3\n"
                                               "  Scaling : DXGI_SCALING = S 0\n"
                                               "  SwapEffect : DXGI_SWAP_EFFECT = S 4\n"
                                               "  AlphaMode : DXGI_ALPHA_MODE = S 0\n"
                                               "  Flags : UINT = U 2048\n"
                                               "pFullscreenDesc : const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*\n"
                                               "  RefreshRate : DXGI_RATIONAL\n"
                                               "    Numerator : UINT = U 0\n"
                                               "    Denominator : UINT = U 0\n"
                                               "  ScanlineOrdering : DXGI_MODE_SCANLINE_ORDER = S 0\n"
                                               "  Scaling : DXGI_MODE_SCALING = S 0\n"
                                               "  Windowed : BOOL = S 0\n"
                                               "pRestrictToOutput : IDXGIOutput* = U 6\n"
                                               "ppSwapChain : IDXGISwapChain1** = U 0\n"
                                               "self : IDXGIFactory2* = U 0\n"
                                               "return_value : HRESULT = S 0\n");
}

TEST(DxgiCalls, Dxgi12To16)
{
    // 0xDBFF is the first half of a surrogate pair and has no second half here. It is appended as
    // a number because a string literal may not name a lone surrogate.
    const std::string highSurrogate = Quoted(treetext::Utf16(std::u16string(u"Sh") + char16_t(0xDBFF)));
    // A count of 2 without captured resources gives "NULL" for the array, not two empty children.
    Expect(
        0x40003, "_numresources: 2 _priority { cast: 3 }",
        "NumResources : UINT = U 2\nppResources : IDXGIResource* const* = T \"NULL\"\n"
        "Priority : DXGI_OFFER_RESOURCE_PRIORITY = S 3\nself : IDXGIDevice2* = U 0\nreturn_value : HRESULT "
        "= S 0\n");
    // The count is unset and shows 0, yet all three captured resources are listed: the describer
    // goes through the repeated field and ignores NumResources.
    Expect(0x100040003, "_ppresources: [4, 5, 6]",
           "NumResources : UINT = U 0\n"
           "ppResources : IDXGIResource* const*\n"
           "  *ppResources : IDXGIResource = U 4\n"
           "  *ppResources : IDXGIResource = U 5\n"
           "  *ppResources : IDXGIResource = U 6\n"
           "pDiscarded : BOOL* = T \"NULL\"\n"
           "self : IDXGIDevice2* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // Without a captured name the node ends after its type, with no text at all, while the absent
    // attributes show their members as zeros.
    Expect(0x100030003, "_dwaccess: 1",
           "pAttributes : const SECURITY_ATTRIBUTES*\n"
           "  nLength : DWORD = U 0\n"
           "  lpSecurityDescriptor : LPVOID = U 0\n"
           "  bInheritHandle : BOOL = S 0\n"
           "dwAccess : DWORD = U 1\n"
           "lpName : LPCWSTR\n"
           "pHandle : HANDLE* = U 0\n"
           "self : IDXGIResource1* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // The two zero bytes form one UTF-16 terminator, which must not end up in the text.
    Expect(0x100030003, "_lpname: " + Quoted(treetext::Utf16(u"Shared") + std::string(2, '\0')),
           "pAttributes : const SECURITY_ATTRIBUTES*\n"
           "  nLength : DWORD = U 0\n"
           "  lpSecurityDescriptor : LPVOID = U 0\n"
           "  bInheritHandle : BOOL = S 0\n"
           "dwAccess : DWORD = U 0\n"
           "lpName : LPCWSTR = T \"Shared\"\n"
           "pHandle : HANDLE* = U 0\n"
           "self : IDXGIResource1* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // The unpaired surrogate at the end is left out and the letters before it survive as "Sh".
    Expect(0x100030003, "_lpname: " + highSurrogate,
           "pAttributes : const SECURITY_ATTRIBUTES*\n"
           "  nLength : DWORD = U 0\n"
           "  lpSecurityDescriptor : LPVOID = U 0\n"
           "  bInheritHandle : BOOL = S 0\n"
           "dwAccess : DWORD = U 0\n"
           "lpName : LPCWSTR = T \"Sh\"\n"
           "pHandle : HANDLE* = U 0\n"
           "self : IDXGIResource1* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // The mode description sits one level below pDesc, hence the indent of two blanks passed to
    // ZeroMode. The call returns void, so the last node has no value.
    Expect(0x10003, "",
           "pDesc : DXGI_OUTDUPL_DESC*\n  ModeDesc : DXGI_MODE_DESC\n" + ZeroMode("  ") +
               "  Rotation : DXGI_MODE_ROTATION = S 0\n"
               "  DesktopImageInSystemMemory : BOOL = S 0\n"
               "self : IDXGIOutputDuplication* = U 0\n"
               "return_value : void\n");
    // The shape buffer was not captured at all and still reads "{raw data}", so this text is no
    // proof that bytes exist. HotSpot, a POINT, stays a bare node.
    Expect(0x400010003, "_pointershapebuffersize: 64",
           "PointerShapeBufferSize : UINT = U 64\n"
           "pPointerShapeBuffer : void* = T \"{raw data}\"\n"
           "pPointerShapeBufferSizeRequired : UINT* = U 0\n"
           "pPointerShapeInfo : DXGI_OUTDUPL_POINTER_SHAPE_INFO*\n"
           "  Type : UINT = U 0\n"
           "  Width : UINT = U 0\n"
           "  Height : UINT = U 0\n"
           "  Pitch : UINT = U 0\n"
           "  HotSpot : POINT\n"
           "self : IDXGIOutputDuplication* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // DXGI_MODE_ROTATION ends at 4; a number outside the enum must come through unchanged rather
    // than be rejected or mapped to a known value.
    Expect(0x900050003, "_rotation { cast: 7 }",
           "Rotation : DXGI_MODE_ROTATION = S 7\nself : IDXGISwapChain1* = U 0\nreturn_value : HRESULT = S "
           "0\n");
    // 0.5 and 1 have exact float forms, so the expected text does not depend on rounding. The two
    // channels left out show as 0.
    Expect(0x700050003, "_pcolor { _r: 0.5 _a: 1 }",
           "pColor : const DXGI_RGBA*\n"
           "  r : float = F 0.5\n"
           "  g : float = F 0\n"
           "  b : float = F 0\n"
           "  a : float = F 1\n"
           "self : IDXGISwapChain1* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // Two masks but one queue: the arrays are listed independently of each other and of
    // BufferCount, which is 0 here.
    Expect(0x300000005, "_pcreationnodemask: [1, 2] _pppresentqueue: [11]",
           "BufferCount : UINT = U 0\n"
           "Width : UINT = U 0\n"
           "Height : UINT = U 0\n"
           "Format : DXGI_FORMAT = S 0\n"
           "SwapChainFlags : UINT = U 0\n"
           "pCreationNodeMask : const UINT*\n"
           "  *pCreationNodeMask : UINT = U 1\n"
           "  *pCreationNodeMask : UINT = U 2\n"
           "ppPresentQueue : IUnknown* const*\n"
           "  *ppPresentQueue : IUnknown = U 11\n"
           "self : IDXGISwapChain3* = U 0\n"
           "return_value : HRESULT = S 0\n");
    // This tree has neither parameters nor a self node, only the result. The number is 0x80070057
    // read as a signed 32-bit value.
    Expect(0x40002001B, "_return_value { cast: -2147024809 }", "return_value : HRESULT = S -2147024809\n");
    // Only the end of the tree matters here. The line break in front of return_value makes sure
    // that it is a whole line at root level and not the tail of a deeper one. The number is
    // 0x887A0027 as a signed value.
    const std::string timeout = DescribeText(0x100010003, "_return_value { cast: -2005270489 }");
    EXPECT_TRUE(timeout.ends_with("\nreturn_value : HRESULT = S -2005270489\n")) << timeout;
}

TEST(DxgiCalls, DebugQueueFilters)
{
    // Only the allow list is filled, and with an id but no id count, to see counts and arrays
    // handled separately inside a nested structure too.
    const std::string filter = "_pfilter { _allowlist { _numcategories: 1 _pcategorylist { cast: 2 } "
                               "_pidlist: [-3] } } _producer { _data1: 1 }";
    // The lists lie three levels deep. The id -3 is shown although NumIDs is 0, and the missing
    // deny list has all its members, with "NULL" for each of its arrays. Message ids are signed.
    EXPECT_EQ(DescribeText(0x900010007, filter),
              "Producer : DXGI_DEBUG_ID\n"
              "  Data1 : uint32_t = U 1\n"
              "  Data2 : uint16_t = U 0\n"
              "  Data3 : uint16_t = U 0\n"
              "  Data4 : uint8_t\n"
              "pFilter : DXGI_INFO_QUEUE_FILTER*\n"
              "  AllowList : DXGI_INFO_QUEUE_FILTER_DESC\n"
              "    NumCategories : UINT = U 1\n"
              "    pCategoryList : DXGI_INFO_QUEUE_MESSAGE_CATEGORY*\n"
              "      *pCategoryList : DXGI_INFO_QUEUE_MESSAGE_CATEGORY = S 2\n"
              "    NumSeverities : UINT = U 0\n"
              "    pSeverityList : DXGI_INFO_QUEUE_MESSAGE_SEVERITY* = T \"NULL\"\n"
              "    NumIDs : UINT = U 0\n"
              "    pIDList : DXGI_INFO_QUEUE_MESSAGE_ID*\n"
              "      *pIDList : DXGI_INFO_QUEUE_MESSAGE_ID = S -3\n"
              "  DenyList : DXGI_INFO_QUEUE_FILTER_DESC\n"
              "    NumCategories : UINT = U 0\n"
              "    pCategoryList : DXGI_INFO_QUEUE_MESSAGE_CATEGORY* = T \"NULL\"\n"
              "    NumSeverities : UINT = U 0\n"
              "    pSeverityList : DXGI_INFO_QUEUE_MESSAGE_SEVERITY* = T \"NULL\"\n"
              "    NumIDs : UINT = U 0\n"
              "    pIDList : DXGI_INFO_QUEUE_MESSAGE_ID* = T \"NULL\"\n"
              "self : IDXGIInfoQueue* = U 0\n"
              "return_value : HRESULT = S 0\n");
    // Here the filter is a block of bytes and not a structure, so the same type that was spread
    // out above becomes "{raw data}". The length is 2^33 and has nothing to do with the three
    // bytes given.
    Expect(0xA00010007, "_pfilter: \"xyz\" _pfilterbytelength: 8589934592",
           "Producer : DXGI_DEBUG_ID\n" + kZeroGuid +
               "pFilter : DXGI_INFO_QUEUE_FILTER* = T \"{raw data}\"\n"
               "pFilterByteLength : SIZE_T* = U 8589934592\n"
               "self : IDXGIInfoQueue* = U 0\n"
               "return_value : HRESULT = S 0\n");
    // The description is 8-bit text and appears in full, unlike a byte payload. An id of -1 keeps
    // its sign.
    Expect(0x1B00010007, "_category { cast: 4 } _id: -1 _pdescription: \"lost\"",
           "Producer : DXGI_DEBUG_ID\n" + kZeroGuid +
               "Category : DXGI_INFO_QUEUE_MESSAGE_CATEGORY = S 4\n"
               "Severity : DXGI_INFO_QUEUE_MESSAGE_SEVERITY = S 0\n"
               "ID : DXGI_INFO_QUEUE_MESSAGE_ID = S -1\n"
               "pDescription : LPCSTR = T \"lost\"\n"
               "self : IDXGIInfoQueue* = U 0\n"
               "return_value : HRESULT = S 0\n");
    // An absent LPCSTR is a node without text, as with the wide names; "NULL" is used for arrays.
    Expect(
        0x1C00010007, "",
        "Severity : DXGI_INFO_QUEUE_MESSAGE_SEVERITY = S 0\npDescription : LPCSTR\nself : IDXGIInfoQueue* = "
        "U 0\n"
        "return_value : HRESULT = S 0\n");
    // A UINT64 result is unsigned: its largest value must not show as -1, which is what the signed
    // BOOL in the next row does.
    Expect(0x600010007, "_return_value: 18446744073709551615",
           "Producer : DXGI_DEBUG_ID\n" + kZeroGuid +
               "self : IDXGIInfoQueue* = U 0\nreturn_value : UINT64 = U 18446744073709551615\n");
    Expect(
        0x2000010007, "_return_value: -1",
        "Producer : DXGI_DEBUG_ID\n" + kZeroGuid +
            "Category : DXGI_INFO_QUEUE_MESSAGE_CATEGORY = S 0\nself : IDXGIInfoQueue* = U 0\nreturn_value "
            ": BOOL = S -1\n");
    // A combination of flag bits is shown as one signed number and is not split into names.
    Expect(0x20007, "_flags { cast: 7 }",
           "apiid : GUID\n" + kZeroGuid +
               "flags : DXGI_DEBUG_RLO_FLAGS = S 7\nself : IDXGIDebug* = U 0\n"
               "return_value : HRESULT = S 0\n");
}

// Describers append to the root and must leave existing children in place and in front. The
// earlier node has a name but neither type nor value, so its line ends right after the colon and a
// blank.
TEST(DxgiCalls, NodesFollowWhatTheRootAlreadyHeld)
{
    CallParam root;
    root.children.emplace_back();
    root.children.back().name = "earlier";
    EXPECT_EQ(DescribeText(0x300080002, "", root),
              "earlier : \nself : IDXGIOutput* = U 0\nreturn_value : HRESULT = S 0\n");
}

} // namespace
