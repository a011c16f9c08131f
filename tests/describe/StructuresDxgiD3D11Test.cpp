// The DXGI, D3D11.x, 11on12, debug-layer, compiler and reflection structure describers: member order, C
// types, kinds, the array and union rules and the defaults of absent data, as (message, node list) tables.
#include "TreeText.h"

#include "d3d11/d3d11_structs.pb.h"
#include "d3d11_1/d3d11_1_structs.pb.h"
#include "d3d11_2/d3d11_2_structs.pb.h"
#include "d3d11_3/d3d11_3_structs.pb.h"
#include "d3d11_4/d3d11_4_structs.pb.h"
#include "d3d11on12/d3d11on12_structs.pb.h"
#include "d3d11shader/d3d11shader_structs.pb.h"
#include "d3d12sdklayers/d3d12sdklayers_structs.pb.h"
#include "d3d12shader/d3d12shader_structs.pb.h"
#include "d3dcommon/d3dcommon_structs.pb.h"
#include "d3dcompiler/d3dcompiler_structs.pb.h"
#include "describe/StructureDescribers.h"
#include "dxgi/dxgi_structs.pb.h"
#include "dxgi1_2/dxgi1_2_structs.pb.h"
#include "dxgi1_3/dxgi1_3_structs.pb.h"
#include "dxgi1_6/dxgi1_6_structs.pb.h"
#include "dxgicommon/dxgicommon_structs.pb.h"
#include "dxgidebug/dxgidebug_structs.pb.h"
#include "dxgitype/dxgitype_structs.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace vastel::describe;
using treetext::Structure;

// One row of a table: what it shows, the node list written, the node list expected.
void Expect(const char* what, const std::string& actual, const char* expected)
{
    // EXPECT_EQ compares the contents of the string with the C literal and does not stop the test,
    // so one wrong row still lets the later rows run. The label is printed only on a mismatch.
    EXPECT_EQ(actual, expected) << what;
}

// The lines of a node list whose first `n` lines are the given ones; the rest is checked elsewhere.
std::string Head(const std::string& text, int n)
{
    // Each round moves `at` to the next newline, so the result keeps the newline of line n. For
    // "a\nb\n" and n = 1, `at` becomes 1 and "a\n" is returned. Pass n of at least 1, because with
    // 0 the loop is skipped and the first character comes back.
    size_t at = 0;
    // The test against npos has to come before the next search: npos + 1 wraps to 0, and the
    // search would start again from the top of the text.
    for (int i = 0; i < n && at != std::string::npos; ++i)
        at = text.find('\n', at + 1);
    // A text with fewer than n lines is returned whole, so a describer that writes too few nodes
    // shows up as a mismatch in the caller's comparison.
    return at == std::string::npos ? text : text.substr(0, at + 1);
}

// Counts the nodes at exactly one depth, where each level is two spaces of indentation. Nodes of
// that depth are counted under whatever parent they stand; deeper and shallower lines are skipped.
int Lines(const std::string& text, int depth)
{
    int count = 0;
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    size_t at = 0;
    while (at < text.size())
    {
        // The walk relies on every line ending in a newline: `at` steps to the character after it
        // and reaches text.size() after the last line, which ends the loop.
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        // The size check comes before the index, so a line made only of the indentation is neither
        // counted nor read past its end. With depth 1, "  Red" counts because index 2 holds 'R',
        // while "    Red" has a space there and belongs to a deeper level.
        if (line.compare(0, indent.size(), indent) == 0 && line.size() > indent.size() &&
            line[indent.size()] != ' ')
            ++count;
        at = end + 1;
    }
    return count;
}

// Each expected line reads name, C type and, for a leaf, a kind letter with the value: U for
// unsigned, S for signed, F for floating point, T for text. A node without "=" carries no value of
// its own.
TEST(DxgiStructures, ScalarsEnumerationsAndNesting)
{
    // The width is the largest 32-bit value and must come out as U 4294967295, not as -1. The two
    // enumerations are given through the different wrapper fields `cast` and `safe`, and both must
    // be read; with neither set, as for ScanlineOrdering, the value is 0.
    Expect("a mode without refresh rate expands it with zeros",
           Structure(&DescribeDXGI_MODE_DESC, "_width: 4294967295 _format { cast: -1 } _scaling { safe: 2 }"),
           "Width : UINT = U 4294967295\n"
           "Height : UINT = U 0\n"
           "RefreshRate : DXGI_RATIONAL\n"
           "  Numerator : UINT = U 0\n"
           "  Denominator : UINT = U 0\n"
           "Format : DXGI_FORMAT = S -1\n"
           "ScanlineOrdering : DXGI_MODE_SCANLINE_ORDER = S 0\n"
           "Scaling : DXGI_MODE_SCALING = S 2\n");
    // The window handle 0x200000001 is 8589934593, which needs more than 32 bits, so a describer
    // that narrowed handles would print 1. Windowed stays -1, because a BOOL is written as its
    // stored number and not turned into 0 or 1. SampleDesc is expected as a node without children,
    // unlike the expanded RefreshRate.
    Expect("the swap-chain description nests depth first",
           Structure(
               &DescribeDXGI_SWAP_CHAIN_DESC,
               "_bufferdesc { _width: 640 _refreshrate { _numerator: 60 _denominator: 1 } } _bufferusage: 32 "
               "_buffercount: 2 _outputwindow: 0x200000001 _windowed: -1 _swapeffect { cast: 4 } _flags: 2"),
           "BufferDesc : DXGI_MODE_DESC\n"
           "  Width : UINT = U 640\n"
           "  Height : UINT = U 0\n"
           "  RefreshRate : DXGI_RATIONAL\n"
           "    Numerator : UINT = U 60\n"
           "    Denominator : UINT = U 1\n"
           "  Format : DXGI_FORMAT = S 0\n"
           "  ScanlineOrdering : DXGI_MODE_SCANLINE_ORDER = S 0\n"
           "  Scaling : DXGI_MODE_SCALING = S 0\n"
           "SampleDesc : DXGI_SAMPLE_DESC\n"
           "BufferUsage : DXGI_USAGE = U 32\n"
           "BufferCount : UINT = U 2\n"
           "OutputWindow : HWND = U 8589934593\n"
           "Windowed : BOOL = S -1\n"
           "SwapEffect : DXGI_SWAP_EFFECT = S 4\n"
           "Flags : UINT = U 2\n");
    // Only the first twelve lines are compared. The video memory of 8589934592 is 2 to the power
    // 33, so it checks that SIZE_T keeps its upper bits: cut to 32 bits it would read 0. Flags is
    // S here because it is read from an enumeration wrapper.
    Expect(
        "the fourth adapter description has an enumeration for flags",
        Head(Structure(&DescribeDXGI_ADAPTER_DESC3, "_dedicatedvideomemory: 8589934592 _flags { cast: 3 }"),
             12),
        "Description : WCHAR\n"
        "VendorId : UINT = U 0\n"
        "DeviceId : UINT = U 0\n"
        "SubSysId : UINT = U 0\n"
        "Revision : UINT = U 0\n"
        "DedicatedVideoMemory : SIZE_T = U 8589934592\n"
        "DedicatedSystemMemory : SIZE_T = U 0\n"
        "SharedSystemMemory : SIZE_T = U 0\n"
        "AdapterLuid : LUID\n"
        "Flags : DXGI_ADAPTER_FLAG3 = S 3\n"
        "GraphicsPreemptionGranularity : DXGI_GRAPHICS_PREEMPTION_GRANULARITY = S 0\n"
        "ComputePreemptionGranularity : DXGI_COMPUTE_PREEMPTION_GRANULARITY = S 0\n");
    // Pitch is signed and keeps its minus sign, while the pointer is an unsigned number. With all
    // 32 bits set it must not be sign-extended or shown as -1.
    Expect("the mapped rectangle's data pointer is the stored 32 bits",
           Structure(&DescribeDXGI_MAPPED_RECT, "_pitch: -4 _pbits: 4294967295"),
           "Pitch : INT = S -4\n"
           "pBits : BYTE* = U 4294967295\n");
    // 0.1 has no exact binary form. The nearest float, widened to double, is 0.10000000149011612,
    // and the table expects those digits rather than a rounded "0.1". The unset g and b read as 0.
    Expect("DXGI_RGBA reads the colour value message, floats exactly widened",
           Structure(&DescribeDXGI_RGBA, "_r: 0.1 _a: 1"),
           "r : float = F 0.10000000149011612\n"
           "g : float = F 0\n"
           "b : float = F 0\n"
           "a : float = F 1\n");
    // The text fields carry one underscore more than the members, so member _11 is set as __11.
    // The values 2 and -0.5 are exact in binary and print without extra digits.
    Expect("a 3x2 matrix writes its six floats by their member names",
           Structure(&DescribeDXGI_MATRIX_3X2_F, "__11: 2 __32: -0.5"),
           "_11 : FLOAT = F 2\n"
           "_12 : FLOAT = F 0\n"
           "_21 : FLOAT = F 0\n"
           "_22 : FLOAT = F 0\n"
           "_31 : FLOAT = F 0\n"
           "_32 : FLOAT = F -0.5\n");
}

// Three shapes need telling apart: a pointer to a list without elements becomes the text "NULL", a
// fixed array without elements stays a bare node, and the pointer to a single structure always
// gets its node. The count member is printed as stored and never decides how many elements follow.
TEST(DxgiStructures, ArraysFollowTheStoredElementsNeverTheCounts)
{
    Expect("no dirty rectangle: NULL, whatever the count; the scroll pointers always expand",
           Structure(&DescribeDXGI_PRESENT_PARAMETERS, "_dirtyrectscount: 3"),
           "DirtyRectsCount : UINT = U 3\n"
           "pDirtyRects : RECT* = T \"NULL\"\n"
           "pScrollRect : RECT*\n"
           "pScrollOffset : POINT*\n");
    // An empty pair of braces still adds an element to the repeated field, so two of them give two
    // nodes. Each element repeats the member's name with an asterisk in front and the type without
    // its pointer.
    Expect("two dirty rectangles and a count of 5: two elements",
           Structure(&DescribeDXGI_PRESENT_PARAMETERS, "_dirtyrectscount: 5 _pdirtyrects {} _pdirtyrects {}"),
           "DirtyRectsCount : UINT = U 5\n"
           "pDirtyRects : RECT*\n"
           "  *pDirtyRects : RECT\n"
           "  *pDirtyRects : RECT\n"
           "pScrollRect : RECT*\n"
           "pScrollOffset : POINT*\n");
    // Offset is absent and still expands with zeros, since a nested structure always has its
    // members. GammaCurve is an array, so its children come only from stored elements, and none
    // are stored.
    Expect("an empty gamma curve has neither children nor NULL",
           Structure(&DescribeDXGI_GAMMA_CONTROL, "_scale { _red: 0.5 }"),
           "Scale : DXGI_RGB\n"
           "  Red : float = F 0.5\n"
           "  Green : float = F 0\n"
           "  Blue : float = F 0\n"
           "Offset : DXGI_RGB\n"
           "  Red : float = F 0\n"
           "  Green : float = F 0\n"
           "  Blue : float = F 0\n"
           "GammaCurve : DXGI_RGB\n");
    // The first position is an explicit 0. In a repeated field it is a real element, so it gets a
    // node of its own, unlike a scalar 0, which reads the same as an absent field.
    Expect("three control points while the count says 16",
           Structure(&DescribeDXGI_GAMMA_CONTROL_CAPABILITIES,
                     "_numgammacontrolpoints: 16 _controlpointpositions: [0, 0.5, 1]"),
           "ScaleAndOffsetSupported : BOOL = S 0\n"
           "MaxConvertedValue : float = F 0\n"
           "MinConvertedValue : float = F 0\n"
           "NumGammaControlPoints : UINT = U 16\n"
           "ControlPointPositions : float\n"
           "  *ControlPointPositions : float = F 0\n"
           "  *ControlPointPositions : float = F 0.5\n"
           "  *ControlPointPositions : float = F 1\n");
    // The three primaries that are not given stay bare nodes with no zero children. 0.25 and 0.75
    // are exact as floats, so this row tests the array rule and not number formatting.
    Expect("the primaries of an output are fixed arrays of their stored floats",
           Structure(&DescribeDXGI_OUTPUT_DESC1, "_redprimary: [0.25, 0.75] _maxluminance: 1000"),
           "DeviceName : WCHAR\n"
           "DesktopCoordinates : RECT\n"
           "AttachedToDesktop : BOOL = S 0\n"
           "Rotation : DXGI_MODE_ROTATION = S 0\n"
           "Monitor : HMONITOR = U 0\n"
           "BitsPerColor : UINT = U 0\n"
           "ColorSpace : DXGI_COLOR_SPACE_TYPE = S 0\n"
           "RedPrimary : FLOAT\n"
           "  *RedPrimary : FLOAT = F 0.25\n"
           "  *RedPrimary : FLOAT = F 0.75\n"
           "GreenPrimary : FLOAT\n"
           "BluePrimary : FLOAT\n"
           "WhitePoint : FLOAT\n"
           "MinLuminance : FLOAT = F 0\n"
           "MaxLuminance : FLOAT = F 1000\n"
           "MaxFullFrameLuminance : FLOAT = F 0\n");
    // Neither list is in the message, yet both filter descriptions expand to all six members.
    // Inside them the list pointers follow the pointer rule and become "NULL" next to a count of
    // 0.
    Expect("the debug queue filter without lists", Structure(&DescribeDXGI_INFO_QUEUE_FILTER, ""),
           "AllowList : DXGI_INFO_QUEUE_FILTER_DESC\n"
           "  NumCategories : UINT = U 0\n"
           "  pCategoryList : DXGI_INFO_QUEUE_MESSAGE_CATEGORY* = T \"NULL\"\n"
           "  NumSeverities : UINT = U 0\n"
           "  pSeverityList : DXGI_INFO_QUEUE_MESSAGE_SEVERITY* = T \"NULL\"\n"
           "  NumIDs : UINT = U 0\n"
           "  pIDList : DXGI_INFO_QUEUE_MESSAGE_ID* = T \"NULL\"\n"
           "DenyList : DXGI_INFO_QUEUE_FILTER_DESC\n"
           "  NumCategories : UINT = U 0\n"
           "  pCategoryList : DXGI_INFO_QUEUE_MESSAGE_CATEGORY* = T \"NULL\"\n"
           "  NumSeverities : UINT = U 0\n"
           "  pSeverityList : DXGI_INFO_QUEUE_MESSAGE_SEVERITY* = T \"NULL\"\n"
           "  NumIDs : UINT = U 0\n"
           "  pIDList : DXGI_INFO_QUEUE_MESSAGE_ID* = T \"NULL\"\n");
    // Counts and lists disagree in both directions: a count of 0 with two categories, and a count
    // of 9 with two IDs. The second category is a wrapper with neither field set and reads as 0.
    // The ID -1 shows that IDs are signed.
    Expect("categories read their wrappers, IDs are plain numbers",
           Structure(
               &DescribeDXGI_INFO_QUEUE_FILTER_DESC,
               "_numcategories: 0 _pcategorylist { cast: 3 } _pcategorylist {} _numids: 9 _pidlist: [-1, 7]"),
           "NumCategories : UINT = U 0\n"
           "pCategoryList : DXGI_INFO_QUEUE_MESSAGE_CATEGORY*\n"
           "  *pCategoryList : DXGI_INFO_QUEUE_MESSAGE_CATEGORY = S 3\n"
           "  *pCategoryList : DXGI_INFO_QUEUE_MESSAGE_CATEGORY = S 0\n"
           "NumSeverities : UINT = U 0\n"
           "pSeverityList : DXGI_INFO_QUEUE_MESSAGE_SEVERITY* = T \"NULL\"\n"
           "NumIDs : UINT = U 9\n"
           "pIDList : DXGI_INFO_QUEUE_MESSAGE_ID*\n"
           "  *pIDList : DXGI_INFO_QUEUE_MESSAGE_ID = S -1\n"
           "  *pIDList : DXGI_INFO_QUEUE_MESSAGE_ID = S 7\n");
}

// Keeps the newline, so the expected literals must end in one. For a text without a newline, find
// gives npos, npos + 1 wraps to 0 and the result is empty.
std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n') + 1);
}

// The messages are filled through setters instead of the text format, so that raw UTF-16 bytes,
// zeros and broken surrogates included, can be put in directly. The rule under test is that the
// name ends at the first zero unit or at the last whole captured unit, whichever comes first.
TEST(DxgiStructures, WideNamesAreReadOnlyWithinTheCapturedBytes)
{
    using serializer::proto::DXGI::PROTO_DXGI_ADAPTER_DESC;
    using serializer::proto::DXGI::PROTO_DXGI_OUTPUT_DESC;
    // A null pointer leaves the field unset, which is a different case from a name that is present
    // but empty: the first gives a node without a value, the second the text "".
    auto adapter = [](const std::string* bytes)
    {
        PROTO_DXGI_ADAPTER_DESC m;
        if (bytes)
            m.set__description(*bytes);
        CallParam root;
        CallParamWriter w(root);
        vastel::DescribeContext ctx;
        DescribeDXGI_ADAPTER_DESC(m, w, ctx);
        // The writer must be back at the root when the describer returns, so every nested node
        // that was opened has also been closed. A non-fatal check is needed in this lambda,
        // because the fatal gtest assertions only work in functions returning void.
        EXPECT_TRUE(w.AtRoot());
        return FirstLine(treetext::Text(root));
    };
    // The terminator is one UTF-16 unit, hence two zero bytes, and it is built with a count
    // because a plain literal "\0\0" would convert to an empty string. The "junk" behind it must
    // never reach the output.
    const std::string named =
        treetext::Utf16(u"Adapter \u00e9\u4e2d") + std::string(2, '\0') + treetext::Utf16(u"junk");
    const std::string zeroFirst = std::string(2, '\0') + treetext::Utf16(u"hidden");
    const std::string lowSurrogate = treetext::Utf16(std::u16string(u"A") + char16_t(0xDC00) + u"B");
    // 0xD800 opens a pair and the bytes end right after it. The decoder must not look for the
    // missing second half beyond the captured data.
    const std::string highAtEnd = treetext::Utf16(std::u16string(u"AB") + char16_t(0xD800));
    // A name whose bytes end in half a unit: the whole units are the text, the odd byte is never read.
    const std::string odd = treetext::Utf16(u"GPU") + std::string(1, 'X');
    // Eight bytes with no zero unit after them, so the length of the stored bytes is the only
    // thing that ends the read.
    const std::string unterminated = treetext::Utf16(u"Full");
    Expect("absent", adapter(nullptr), "Description : WCHAR\n");
    // The escapes are the UTF-8 bytes of the two non-ASCII characters: U+00E9 takes two bytes,
    // U+4E2D three.
    Expect("up to the zero unit, in UTF-8", adapter(&named),
           "Description : WCHAR = T \"Adapter \xc3\xa9\xe4\xb8\xad\"\n");
    Expect("a zero first unit is an empty text", adapter(&zeroFirst), "Description : WCHAR = T \"\"\n");
    // The lone half is left out without a replacement character, and decoding goes on behind it,
    // so the B is still there.
    Expect("a lone low surrogate is dropped", adapter(&lowSurrogate), "Description : WCHAR = T \"AB\"\n");
    Expect("a high surrogate at the end is dropped", adapter(&highAtEnd), "Description : WCHAR = T \"AB\"\n");
    // Seven bytes make three whole units, "GPU", and one byte left over.
    Expect("an odd byte count", adapter(&odd), "Description : WCHAR = T \"GPU\"\n");
    Expect("no zero unit: every captured unit", adapter(&unterminated), "Description : WCHAR = T \"Full\"\n");
    PROTO_DXGI_OUTPUT_DESC output;
    // The C++ literal stands for \\.\DISPLAY1. The expected text below holds the same single
    // characters, so backslashes are written as they are and not escaped a second time.
    output.set__devicename(treetext::Utf16(u"\\\\.\\DISPLAY1") + std::string(2, '\0'));
    // 0x100000002 is 4294967298, so the monitor handle must be carried in more than 32 bits;
    // narrowed, it would print 2.
    output.set__monitor(0x100000002ull);
    CallParam root;
    CallParamWriter w(root);
    vastel::DescribeContext ctx;
    DescribeDXGI_OUTPUT_DESC(output, w, ctx);
    EXPECT_EQ(treetext::Text(root), "DeviceName : WCHAR = T \"\\\\.\\DISPLAY1\"\n"
                                    "DesktopCoordinates : RECT\n"
                                    "AttachedToDesktop : BOOL = S 0\n"
                                    "Rotation : DXGI_MODE_ROTATION = S 0\n"
                                    "Monitor : HMONITOR = U 4294967298\n");
}

TEST(D3D11Structures, ViewDescriptionsWriteEveryUnionMember)
{
    // NumElements and ElementWidth are stored as separate fields in the message, so 7 and 16 both
    // come out although they are alternatives in the C structure.
    const std::string srv =
        Structure(&DescribeD3D11_SHADER_RESOURCE_VIEW_DESC,
                  "_viewdimension { cast: 1 } _buffer { _numelements: 7 _elementwidth: 16 }");
    // Format and ViewDimension plus eleven view members make thirteen nodes at depth 0. The
    // children of the views are deeper and do not count.
    EXPECT_EQ(Lines(srv, 0), 13);
    EXPECT_EQ(Head(srv, 8), "Format : DXGI_FORMAT = S 0\n"
                            "ViewDimension : D3D11_SRV_DIMENSION = S 1\n"
                            "Buffer : D3D11_BUFFER_SRV\n"
                            "  NumElements : UINT = U 7\n"
                            "  ElementWidth : UINT = U 16\n"
                            "Texture1D : D3D11_TEX1D_SRV\n"
                            "  MostDetailedMip : UINT = U 0\n"
                            "  MipLevels : UINT = U 0\n");
    // The dimension selects nothing: absent, or outside the enumeration, the same nodes.
    for (const char* dimension : {"", "_viewdimension { cast: 1000 }"})
        EXPECT_EQ(Lines(Structure(&DescribeD3D11_SHADER_RESOURCE_VIEW_DESC, dimension), 0), 13) << dimension;
    // The dimension is absent and reads 0, yet the array size of 6 appears under Texture2DMSArray.
    // Whoever reads the tree has to use ViewDimension to see which member applies, as the
    // describer does not choose.
    EXPECT_EQ(
        Structure(&DescribeD3D11_DEPTH_STENCIL_VIEW_DESC, "_flags: 2 _texture2dmsarray { _arraysize: 6 }"),
        "Format : DXGI_FORMAT = S 0\n"
        "ViewDimension : D3D11_DSV_DIMENSION = S 0\n"
        "Flags : UINT = U 2\n"
        "Texture1D : D3D11_TEX1D_DSV\n"
        "  MipSlice : UINT = U 0\n"
        "Texture1DArray : D3D11_TEX1D_ARRAY_DSV\n"
        "  MipSlice : UINT = U 0\n"
        "  FirstArraySlice : UINT = U 0\n"
        "  ArraySize : UINT = U 0\n"
        "Texture2D : D3D11_TEX2D_DSV\n"
        "  MipSlice : UINT = U 0\n"
        "Texture2DArray : D3D11_TEX2D_ARRAY_DSV\n"
        "  MipSlice : UINT = U 0\n"
        "  FirstArraySlice : UINT = U 0\n"
        "  ArraySize : UINT = U 0\n"
        "Texture2DMS : D3D11_TEX2DMS_DSV\n"
        "  UnusedField_NothingToDefine : UINT = U 0\n"
        "Texture2DMSArray : D3D11_TEX2DMS_ARRAY_DSV\n"
        "  FirstArraySlice : UINT = U 0\n"
        "  ArraySize : UINT = U 6\n");
    // Two leading members plus eight views here, and two plus six for the unordered-access
    // description below. A view lost or added in a describer changes these numbers.
    EXPECT_EQ(Lines(Structure(&DescribeD3D11_RENDER_TARGET_VIEW_DESC, ""), 0), 10);
    EXPECT_EQ(Lines(Structure(&DescribeD3D11_UNORDERED_ACCESS_VIEW_DESC, ""), 0), 8);
    // The 11.3 views: their own member structures with the plane slice, the 11.0 ones for the rest.
    const std::string rtv1 =
        Structure(&DescribeD3D11_RENDER_TARGET_VIEW_DESC1,
                  "_viewdimension { cast: 4 } _texture2d { _mipslice: 3 _planeslice: 1 }");
    EXPECT_EQ(Lines(rtv1, 0), 10);
    // The searched text runs on into the header of the next member. That proves PlaneSlice is the
    // last child of Texture2D and that Texture2DArray also uses its 11.3 type.
    EXPECT_NE(rtv1.find("Texture2D : D3D11_TEX2D_RTV1\n  MipSlice : UINT = U 3\n  PlaneSlice : UINT = U 1\n"
                        "Texture2DArray : D3D11_TEX2D_ARRAY_RTV1\n"),
              std::string::npos)
        << rtv1;
    // The multisampled view has no plane slice and keeps the 11.0 type name, without the trailing
    // 1.
    EXPECT_NE(rtv1.find("Texture2DMS : D3D11_TEX2DMS_RTV\n  UnusedField_NothingToDefine : UINT = U 0\n"),
              std::string::npos);
    EXPECT_EQ(Lines(Structure(&DescribeD3D11_SHADER_RESOURCE_VIEW_DESC1, ""), 0), 13);
    EXPECT_EQ(Lines(Structure(&DescribeD3D11_UNORDERED_ACCESS_VIEW_DESC1, ""), 0), 8);
}

TEST(D3D11Structures, FixedArraysTextsAndBlobs)
{
    // Nine elements are one more than the eight that the C array holds. All nine are expected, so
    // the describer follows the stored elements and does not stop at the declared size.
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += "_rendertarget { _rendertargetwritemask: 300 } ";
    const std::string blend = Structure(&DescribeD3D11_BLEND_DESC, nine);
    EXPECT_EQ(Lines(blend, 1), 9) << blend;
    // Eleven lines are the three top-level nodes, the first element and seven of its members. The
    // eighth member, the write mask, is checked by the search that follows.
    EXPECT_EQ(Head(blend, 11), "AlphaToCoverageEnable : BOOL = S 0\n"
                               "IndependentBlendEnable : BOOL = S 0\n"
                               "RenderTarget : D3D11_RENDER_TARGET_BLEND_DESC\n"
                               "  *RenderTarget : D3D11_RENDER_TARGET_BLEND_DESC\n"
                               "    BlendEnable : BOOL = S 0\n"
                               "    SrcBlend : D3D11_BLEND = S 0\n"
                               "    DestBlend : D3D11_BLEND = S 0\n"
                               "    BlendOp : D3D11_BLEND_OP = S 0\n"
                               "    SrcBlendAlpha : D3D11_BLEND = S 0\n"
                               "    DestBlendAlpha : D3D11_BLEND = S 0\n"
                               "    BlendOpAlpha : D3D11_BLEND_OP = S 0\n");
    // 300 does not fit in the UINT8 named as the type. The stored value is written uncut; narrowed
    // to eight bits it would be 44.
    EXPECT_NE(blend.find("    RenderTargetWriteMask : UINT8 = U 300\n"), std::string::npos);
    Expect("no render target: an empty array node, never NULL", Structure(&DescribeD3D11_BLEND_DESC, ""),
           "AlphaToCoverageEnable : BOOL = S 0\n"
           "IndependentBlendEnable : BOOL = S 0\n"
           "RenderTarget : D3D11_RENDER_TARGET_BLEND_DESC\n");
    Expect("the border colour",
           Structure(&DescribeD3D11_SAMPLER_DESC,
                     "_filter { cast: 21 } _bordercolor: [0, 0.5, 1, 1] _maxlod: 3.5"),
           "Filter : D3D11_FILTER = S 21\n"
           "AddressU : D3D11_TEXTURE_ADDRESS_MODE = S 0\n"
           "AddressV : D3D11_TEXTURE_ADDRESS_MODE = S 0\n"
           "AddressW : D3D11_TEXTURE_ADDRESS_MODE = S 0\n"
           "MipLODBias : FLOAT = F 0\n"
           "MaxAnisotropy : UINT = U 0\n"
           "ComparisonFunc : D3D11_COMPARISON_FUNC = S 0\n"
           "BorderColor : FLOAT\n"
           "  *BorderColor : FLOAT = F 0\n"
           "  *BorderColor : FLOAT = F 0.5\n"
           "  *BorderColor : FLOAT = F 1\n"
           "  *BorderColor : FLOAT = F 1\n"
           "MinLOD : FLOAT = F 0\n"
           "MaxLOD : FLOAT = F 3.5\n");
    // Strings keep the difference between absent and empty. Without a name there is no value at
    // all, while the next row sets "" and gets an empty text. FirstLine leaves the other members
    // out of the comparison.
    Expect("an input element without semantic name",
           FirstLine(Structure(&DescribeD3D11_INPUT_ELEMENT_DESC, "_semanticindex: 1")),
           "SemanticName : LPCSTR\n");
    Expect("an input element with an empty semantic name",
           FirstLine(Structure(&DescribeD3D11_INPUT_ELEMENT_DESC, "_semanticname: \"\"")),
           "SemanticName : LPCSTR = T \"\"\n");
    // The component count of 300 exceeds a BYTE and is still written as stored, the same rule as
    // for the write mask above.
    Expect("a stream-output entry",
           Structure(&DescribeD3D11_SO_DECLARATION_ENTRY, "_semanticname: \"SV_Position\" "
                                                          "_componentcount: 300"),
           "Stream : UINT = U 0\n"
           "SemanticName : LPCSTR = T \"SV_Position\"\n"
           "SemanticIndex : UINT = U 0\n"
           "StartComponent : BYTE = U 0\n"
           "ComponentCount : BYTE = U 300\n"
           "OutputSlot : BYTE = U 0\n");
    // The placeholder text appears even though no data is in the message, so it tells nothing
    // about whether data was captured. The next row stores three bytes and expects the same text.
    Expect("mapped data is never shown", Structure(&DescribeD3D11_MAPPED_SUBRESOURCE, "_rowpitch: 256"),
           "pData : void* = T \"{raw data}\"\n"
           "RowPitch : UINT = U 256\n"
           "DepthPitch : UINT = U 0\n");
    Expect("initial data is never shown", Structure(&DescribeD3D11_SUBRESOURCE_DATA, "_psysmem: \"abc\""),
           "pSysMem : const void* = T \"{raw data}\"\n"
           "SysMemPitch : UINT = U 0\n"
           "SysMemSlicePitch : UINT = U 0\n");
    Expect("the rasterizer's bias",
           Head(Structure(&DescribeD3D11_RASTERIZER_DESC, "_depthbias: -1 _depthbiasclamp: 0.25"), 5),
           "FillMode : D3D11_FILL_MODE = S 0\n"
           "CullMode : D3D11_CULL_MODE = S 0\n"
           "FrontCounterClockwise : BOOL = S 0\n"
           "DepthBias : INT = S -1\n"
           "DepthBiasClamp : FLOAT = F 0.25\n");
    // Only NumElements is set, and ElementWidth still appears, with 0: the alternatives of this
    // structure are both written, too.
    Expect("the buffer render-target view has two nodes",
           Structure(&DescribeD3D11_BUFFER_RTV, "_numelements: 4"),
           "NumElements : UINT = U 4\n"
           "ElementWidth : UINT = U 0\n");
}

TEST(D3D11Structures, VideoAndContentProtection)
{
    // Repeating the field name appends one element each time. The values are multiples of 13 up to
    // 19 * 13 = 247, so they all fit in a byte, and a shifted or repeated element would show. The
    // C array has 16 bytes, yet all 20 stored ones are expected.
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "_omac: " + std::to_string(i * 13) + " ";
    const std::string omac = Structure(&DescribeD3D11_OMAC, twenty);
    EXPECT_EQ(Lines(omac, 1), 20);
    EXPECT_EQ(Head(omac, 3), "Omac : BYTE\n  *Omac : BYTE = U 0\n  *Omac : BYTE = U 13\n");
    Expect("an empty OMAC: no children, no NULL", Structure(&DescribeD3D11_OMAC, ""), "Omac : BYTE\n");
    // The two colours share memory in the C union but are separate messages here. Setting only
    // _rgba therefore leaves YCbCr at zeros, its A included, instead of showing the same numbers
    // twice.
    Expect("the colour writes both union members",
           Structure(&DescribeD3D11_VIDEO_COLOR, "_rgba { _r: 1 _a: 0.5 }"),
           "YCbCr : D3D11_VIDEO_COLOR_YCbCrA\n"
           "  Y : float = F 0\n"
           "  Cb : float = F 0\n"
           "  Cr : float = F 0\n"
           "  A : float = F 0\n"
           "RGBA : D3D11_VIDEO_COLOR_RGBA\n"
           "  R : float = F 1\n"
           "  G : float = F 0\n"
           "  B : float = F 0\n"
           "  A : float = F 0.5\n");
    // PastFrames says 2 with no handles stored, giving "NULL"; FutureFrames says 1 with three
    // handles stored, giving three nodes. A single interface pointer is a plain number and prints
    // 0 when absent, never "NULL".
    Expect(
        "handle lists follow their elements, not the frame counts",
        Structure(&DescribeD3D11_VIDEO_PROCESSOR_STREAM,
                  "_pastframes: 2 _futureframes: 1 _ppfuturesurfaces: [1, 2, 8589934592] _pinputsurface: 5"),
        "Enable : BOOL = S 0\n"
        "OutputIndex : UINT = U 0\n"
        "InputFrameOrField : UINT = U 0\n"
        "PastFrames : UINT = U 2\n"
        "FutureFrames : UINT = U 1\n"
        "ppPastSurfaces : ID3D11VideoProcessorInputView** = T \"NULL\"\n"
        "pInputSurface : ID3D11VideoProcessorInputView* = U 5\n"
        "ppFutureSurfaces : ID3D11VideoProcessorInputView**\n"
        "  *ppFutureSurfaces : ID3D11VideoProcessorInputView = U 1\n"
        "  *ppFutureSurfaces : ID3D11VideoProcessorInputView = U 2\n"
        "  *ppFutureSurfaces : ID3D11VideoProcessorInputView = U 8589934592\n"
        "ppPastSurfacesRight : ID3D11VideoProcessorInputView** = T \"NULL\"\n"
        "pInputSurfaceRight : ID3D11VideoProcessorInputView* = U 0\n"
        "ppFutureSurfacesRight : ID3D11VideoProcessorInputView** = T \"NULL\"\n");
    // -2147467259 is 0x80004005 read as a signed 32-bit number; as unsigned it would print
    // 2147500037. The absent OMAC and GUID still expand, with their byte arrays left as bare
    // nodes.
    Expect("a failure code in the authenticated output is negative",
           Structure(&DescribeD3D11_AUTHENTICATED_CONFIGURE_OUTPUT,
                     "_hchannel: 8589934592 _returncode { cast: -2147467259 }"),
           "omac : D3D11_OMAC\n"
           "  Omac : BYTE\n"
           "ConfigureType : GUID\n"
           "  Data1 : uint32_t = U 0\n"
           "  Data2 : uint16_t = U 0\n"
           "  Data3 : uint16_t = U 0\n"
           "  Data4 : uint8_t\n"
           "hChannel : HANDLE = U 8589934592\n"
           "SequenceNumber : UINT = U 0\n"
           "ReturnCode : HRESULT = S -2147467259\n");
    // Reserved is narrower than 32 bits in the C structure, but the full 32-bit value is expected,
    // so no bit-field width is applied.
    Expect("the colour space's bit-fields are plain numbers",
           Structure(&DescribeD3D11_VIDEO_PROCESSOR_COLOR_SPACE, "_nominal_range: 3 _reserved: 4294967295"),
           "Usage : UINT = U 0\n"
           "RGB_Range : UINT = U 0\n"
           "YCbCr_Matrix : UINT = U 0\n"
           "YCbCr_xvYCC : UINT = U 0\n"
           "Nominal_Range : UINT = U 3\n"
           "Reserved : UINT = U 4294967295\n");
    const std::string config =
        Structure(&DescribeD3D11_VIDEO_DECODER_CONFIG, "_configdecoderspecific: 70000");
    // The newline in front ties the match to the start of a line. 70000 is above the USHORT limit
    // of 65535 and would read 4464 if it were narrowed.
    EXPECT_NE(config.find("\nConfigDecoderSpecific : USHORT = U 70000\n"), std::string::npos) << config;
    EXPECT_NE(Structure(&DescribeD3D11_VIDEO_DECODER_EXTENSION, "_resourcecount: 3")
                  .find("ResourceCount : UINT = U 3\nppResourceList : ID3D11Resource** = T \"NULL\"\n"),
              std::string::npos);
    // No initialisation vector and a size of 0: still "{raw data}".
    EXPECT_NE(Structure(&DescribeD3D11_VIDEO_DECODER_BUFFER_DESC, "")
                  .find("\npIV : void* = T \"{raw data}\"\nIVSize : UINT = U 0\n"),
              std::string::npos);
}

TEST(D3D11Structures, LaterRevisions)
{
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "_rendertarget {} ";
    // The 11.1 blend description follows the same rule: ten empty elements give ten nodes at depth
    // 1, past the eight of the C array.
    EXPECT_EQ(Lines(Structure(&DescribeD3D11_BLEND_DESC1, ten), 1), 10);
    Expect("an empty 11.1 blend description", Structure(&DescribeD3D11_BLEND_DESC1, ""),
           "AlphaToCoverageEnable : BOOL = S 0\n"
           "IndependentBlendEnable : BOOL = S 0\n"
           "RenderTarget : D3D11_RENDER_TARGET_BLEND_DESC1\n");
    // The vector has four bytes and the size says 99. Neither is checked against the other: the
    // bytes become the placeholder and the size is printed as stored.
    Expect("no mapping block while the count says 4",
           Structure(&DescribeD3D11_VIDEO_DECODER_BUFFER_DESC2,
                     "_subsamplemappingcount: 4 _piv: \"0123\" _ivsize: 99 _cblocksstripeclear: 9"),
           "BufferType : D3D11_VIDEO_DECODER_BUFFER_TYPE = S 0\n"
           "DataOffset : UINT = U 0\n"
           "DataSize : UINT = U 0\n"
           "pIV : void* = T \"{raw data}\"\n"
           "IVSize : UINT = U 99\n"
           "pSubSampleMappingBlock : D3D11_VIDEO_DECODER_SUB_SAMPLE_MAPPING_BLOCK* = T \"NULL\"\n"
           "SubSampleMappingCount : UINT = U 4\n"
           "cBlocksStripeEncrypted : UINT = U 0\n"
           "cBlocksStripeClear : UINT = U 9\n");
    // The inner call describes an empty message, and the length of its first five lines is the
    // offset at which the compared part starts. This works because the tested message leaves those
    // five members unset as well, so both texts begin with the same characters.
    Expect(
        "two mapping blocks and a count of 0",
        Structure(&DescribeD3D11_VIDEO_DECODER_BUFFER_DESC1,
                  "_psubsamplemappingblock { _clearsize: 1 } _psubsamplemappingblock { _encryptedsize: 2 }")
            .substr(Head(Structure(&DescribeD3D11_VIDEO_DECODER_BUFFER_DESC1, ""), 5).size()),
        "pSubSampleMappingBlock : D3D11_VIDEO_DECODER_SUB_SAMPLE_MAPPING_BLOCK*\n"
        "  *pSubSampleMappingBlock : D3D11_VIDEO_DECODER_SUB_SAMPLE_MAPPING_BLOCK\n"
        "    ClearSize : UINT = U 1\n"
        "    EncryptedSize : UINT = U 0\n"
        "  *pSubSampleMappingBlock : D3D11_VIDEO_DECODER_SUB_SAMPLE_MAPPING_BLOCK\n"
        "    ClearSize : UINT = U 0\n"
        "    EncryptedSize : UINT = U 2\n"
        "SubSampleMappingCount : UINT = U 0\n");
    // 65536 is the telling value: cut to 16 bits it would become 0 and look like an absent depth.
    // bUseBox is 0 here, and the three box sizes are written all the same.
    Expect("tile region sizes are not narrowed and always written",
           Structure(&DescribeD3D11_TILE_REGION_SIZE, "_height: 70000 _depth: 65536"),
           "NumTiles : UINT = U 0\n"
           "bUseBox : BOOL = S 0\n"
           "Width : UINT = U 0\n"
           "Height : UINT16 = U 70000\n"
           "Depth : UINT16 = U 65536\n");
    Expect("the 11.3 query description", Structure(&DescribeD3D11_QUERY_DESC1, "_contexttype { cast: -1 }"),
           "Query : D3D11_QUERY = S 0\n"
           "MiscFlags : UINT = U 0\n"
           "ContextType : D3D11_CONTEXT_TYPE = S -1\n");
    // 511 has nine bits set, so a describer that went through a real UINT8 would print 255.
    Expect("the packed mips", Structure(&DescribeD3D11_PACKED_MIP_DESC, "_numstandardmips: 511"),
           "NumStandardMips : UINT8 = U 511\n"
           "NumPackedMips : UINT8 = U 0\n"
           "NumTilesForPackedMips : UINT = U 0\n"
           "StartTileIndexInOverallResource : UINT = U 0\n");
    Expect("the 11on12 resource flags", Structure(&DescribeD3D11_RESOURCE_FLAGS, "_structurebytestride: 16"),
           "BindFlags : UINT = U 0\n"
           "MiscFlags : UINT = U 0\n"
           "CPUAccessFlags : UINT = U 0\n"
           "StructureByteStride : UINT = U 16\n");
}

TEST(DebugCompilerReflectionStructures, FiltersMacrosAndDescriptions)
{
    // The IDs are enumeration wrappers here, set with `cast`, whereas the DXGI filter stores them
    // as plain numbers. The elements sit one level deeper than in the DXGI row because the
    // description is itself nested. One stored ID gives one node despite a count of 5.
    Expect("an absent allow list",
           Structure(&DescribeD3D12_INFO_QUEUE_FILTER,
                     "_denylist { _numids: 5 _numcategories: 0 _pcategorylist { safe: 2 } "
                     "_pcategorylist {} _pidlist { cast: 1000 } }"),
           "AllowList : D3D12_INFO_QUEUE_FILTER_DESC\n"
           "  NumCategories : UINT = U 0\n"
           "  pCategoryList : D3D12_MESSAGE_CATEGORY* = T \"NULL\"\n"
           "  NumSeverities : UINT = U 0\n"
           "  pSeverityList : D3D12_MESSAGE_SEVERITY* = T \"NULL\"\n"
           "  NumIDs : UINT = U 0\n"
           "  pIDList : D3D12_MESSAGE_ID* = T \"NULL\"\n"
           "DenyList : D3D12_INFO_QUEUE_FILTER_DESC\n"
           "  NumCategories : UINT = U 0\n"
           "  pCategoryList : D3D12_MESSAGE_CATEGORY*\n"
           "    *pCategoryList : D3D12_MESSAGE_CATEGORY = S 2\n"
           "    *pCategoryList : D3D12_MESSAGE_CATEGORY = S 0\n"
           "  NumSeverities : UINT = U 0\n"
           "  pSeverityList : D3D12_MESSAGE_SEVERITY* = T \"NULL\"\n"
           "  NumIDs : UINT = U 5\n"
           "  pIDList : D3D12_MESSAGE_ID*\n"
           "    *pIDList : D3D12_MESSAGE_ID = S 1000\n");
    // A missing definition is a node without a value, not an empty text, so it can be told from a
    // macro defined as "".
    Expect("a macro with a name and no definition", Structure(&DescribeD3D_SHADER_MACRO, "_name: \"DEBUG\""),
           "Name : LPCSTR = T \"DEBUG\"\n"
           "Definition : LPCSTR\n");
    // Unlike the mapped and initial data of D3D11, the message holds the pointer itself as a
    // number, so it is printed instead of the "{raw data}" text.
    Expect("shader data shows the pointer, never the code",
           Structure(&DescribeD3D_SHADER_DATA, "_pbytecode: 8589934592 _bytecodelength: 4096"),
           "pBytecode : LPCVOID = U 8589934592\n"
           "BytecodeLength : SIZE_T = U 4096\n");
    Expect("the 12 library description",
           Structure(&DescribeD3D12_LIBRARY_DESC, "_creator: \"fxc\" _functioncount: 2"),
           "Creator : LPCSTR = T \"fxc\"\n"
           "Flags : UINT = U 0\n"
           "FunctionCount : UINT = U 2\n");
    // The message type is named as a template argument, which settles the describer signature
    // meant by the function's name; most other rows let it be deduced. The mask of 511 would be
    // 255 if cut to the BYTE it is labelled with.
    Expect("a signature parameter's masks are whole values",
           Structure<serializer::proto::D3D11Shader::PROTO_D3D11_SIGNATURE_PARAMETER_DESC>(
               &DescribeD3D11_SIGNATURE_PARAMETER_DESC, "_mask: 511 _systemvaluetype { cast: 1 }"),
           "SemanticName : LPCSTR\n"
           "SemanticIndex : UINT = U 0\n"
           "Register : UINT = U 0\n"
           "SystemValueType : D3D_NAME = S 1\n"
           "ComponentType : D3D_REGISTER_COMPONENT_TYPE = S 0\n"
           "Mask : BYTE = U 511\n"
           "ReadWriteMask : BYTE = U 0\n"
           "Stream : UINT = U 0\n"
           "MinPrecision : D3D_MIN_PRECISION = S 0\n");
    // The first eight lines are skipped by the length they have in an empty description. The two
    // messages differ only in Space and uID, so that prefix is the same in both.
    Expect("the 12 input binding adds the space and uID",
           Structure(&DescribeD3D12_SHADER_INPUT_BIND_DESC, "_space: 3 _uid: 4")
               .substr(Head(Structure(&DescribeD3D12_SHADER_INPUT_BIND_DESC, ""), 8).size()),
           "Space : UINT = U 3\n"
           "uID : UINT = U 4\n");
    // The D3D11 and D3D12 shader descriptions are held to the same checks: 38 nodes at depth 0,
    // the creator in second place and the same last three counters. A member added to only one of
    // them fails the count for that one.
    for (const std::string& desc : {Structure<serializer::proto::D3D11Shader::PROTO_D3D11_SHADER_DESC>(
                                        &DescribeD3D11_SHADER_DESC, "_creator: \"dxc\""),
                                    Structure(&DescribeD3D12_SHADER_DESC, "_creator: \"dxc\"")})
    {
        EXPECT_EQ(Lines(desc, 0), 38);
        EXPECT_EQ(Head(desc, 2), "Version : UINT = U 0\nCreator : LPCSTR = T \"dxc\"\n");
        // The newline in front makes the match begin at a whole line, and ends_with also proves
        // that nothing is written after the last counter.
        EXPECT_TRUE(
            desc.ends_with("\ncBarrierInstructions : UINT = U 0\ncInterlockedInstructions : UINT = U 0\n"
                           "cTextureStoreInstructions : UINT = U 0\n"))
            << desc;
    }
}

} // namespace
