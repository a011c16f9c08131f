// Value text: exact names, the zero step, the table walk, the hexadecimal fallback and the buffer bound.
#include "describe/ValueText.h"

#include "d3d12/d3d12_enums.pb.h"
#include "windows/windows_enums.pb.h"

#ifndef _WIN32
#include <winadapter.h>
#endif
#include <d3d12.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

using Formatter = int (*)(int32_t, char*, uint64_t);

// One row of the WorkedValues table, filled by position, so the order of the members is the order
// of the values in each row. A new member has to go at the end with a default, or every row needs
// editing.
struct Case
{
    // Printed when a check on the row fails; the loop gives no row index, so keep it distinct from
    // row to row.
    const char* what;
    // The formatters also have overloads that take a protobuf message. The exact type of this
    // member makes the bare function name in a row pick the integer overload.
    Formatter format;
    // Unsigned so that rows can hold values such as 0xFFFFFFFF or 0x887A0005 in braces without a
    // narrowing error; Formatted turns it into the int32_t the formatters take.
    uint32_t value;
    const char* text;
    // Buffer size told to the formatter. Rows that leave it out get 4096, room enough for the
    // joined names here; a row gives its own to run the same lookup with less room, as with 0xFF
    // at 255 and at 4096.
    uint64_t size = 4096;
};

// Runs a formatter on a buffer of its own and returns the text up to the first zero byte. The
// caller gets the formatter's return value through `result` when it passes a pointer.
std::string Formatted(Formatter format, uint32_t value, uint64_t size, int* result = nullptr)
{
    std::string buffer(size + 16, '\x7f'); // guard bytes after the size we pass
    const int n = format(static_cast<int32_t>(value), buffer.data(), size);
    if (result)
        *result = n;
    // The formatter was told `size`, so a changed byte from that index on means it wrote too far.
    // The 16 extra bytes belong to the string, so a small overrun shows up as a failed check here
    // and not as damaged memory.
    for (size_t i = size; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x7f') << "written past the buffer at " << i;
    // Going through c_str() stops at the terminator the formatter wrote. Without one, the 0x7f
    // filler would become part of the text and the caller's comparison would fail.
    return std::string(buffer.c_str());
}

// Each row pins a value to its full text. An exact name wins: 0xC0 is one heap flag name, while
// 0xC1 has none and splits into the names of 0x1, 0x40 and 0x80. One unnamed bit gives up the
// whole split: 0x4001 shows as 4001, without the name of bit 0x1.
TEST(ValueText, WorkedValues)
{
    // Numbers are lower-case hexadecimal without a prefix, so 116 is expected as 74 and 189 as bd.
    // Zero shows a name only where the type has one: resource states give
    // D3D12_RESOURCE_STATE_COMMON, clear flags give 0. Blend 20 is 16 + 4, both of them named
    // blend values, yet the row expects 14 because blend values are not bits to be joined.
    const Case cases[] = {
        {"states 0x3", FormatD3D12ResourceStates, 0x3,
         "D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER | D3D12_RESOURCE_STATE_INDEX_BUFFER"},
        {"exact beats its bits", FormatD3D12ResourceStates, 0xAC3, "D3D12_RESOURCE_STATE_GENERIC_READ"},
        {"unnamed bit replaces names", FormatD3D12ResourceStates, 0x4001, "4001"},
        {"states 0", FormatD3D12ResourceStates, 0, "D3D12_RESOURCE_STATE_COMMON"},
        {"states high bits", FormatD3D12ResourceStates, 0x1400000,
         "D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE | D3D12_RESOURCE_STATE_SHADING_RATE_SOURCE"},
        {"clear 0", FormatD3D12ClearFlags, 0, "0"},
        {"clear 3", FormatD3D12ClearFlags, 3, "D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL"},
        {"clear 7", FormatD3D12ClearFlags, 7, "7"},
        {"heap mask", FormatD3D12HeapFlags, 0xC0, "D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS"},
        {"heap 0xC1", FormatD3D12HeapFlags, 0xC1,
         "D3D12_HEAP_FLAG_SHARED | D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES | "
         "D3D12_HEAP_FLAG_DENY_NON_RT_DS_TEXTURES"},
        {"heap 0x41", FormatD3D12HeapFlags, 0x41,
         "D3D12_HEAP_FLAG_SHARED | D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES"},
        {"heap 2", FormatD3D12HeapFlags, 0x2, "2"},
        {"subobject max", FormatD3D12StateSubobjectType, 13, "D3D12_STATE_SUBOBJECT_TYPE_MAX_VALID"},
        {"subobject 12", FormatD3D12StateSubobjectType, 12, "c"},
        {"subobject 4", FormatD3D12StateSubobjectType, 4, "4"},
        {"blend 20 is no combination", FormatD3D12Blend, 20, "14"},
        {"blend top bit", FormatD3D12Blend, 0x80000000u, "80000000"},
        {"blend 0", FormatD3D12Blend, 0, "0"},
        {"dred invalid", FormatD3D12DredAllocationType, 0xFFFFFFFFu, "D3D12_DRED_ALLOCATION_TYPE_INVALID"},
        {"single zero entry", FormatD3D12CommandListFlags, 1, "1"},
        {"layout", FormatD3D12TextureLayout, 1, "D3D12_TEXTURE_LAYOUT_ROW_MAJOR", 1000},
        {"rldo 3", FormatD3D12RldoFlags, 3, "D3D12_RLDO_SUMMARY | D3D12_RLDO_DETAIL"},
        {"rldo 8", FormatD3D12RldoFlags, 8, "8"},
        {"debug parameter 3", FormatD3D12DebugDeviceParameterType, 3, "3"},
        {"debug feature bits", FormatD3D12DebugFeature, 3,
         "D3D12_DEBUG_FEATURE_ALLOW_BEHAVIOR_CHANGING_DEBUG_AIDS | D3D12_DEBUG_FEATURE_CONSERVATIVE_RESOURCE_STATE_"
         "TRACKING"},
        {"graphics states bits", FormatD3D12GraphicsStates, 3,
         "D3D12_GRAPHICS_STATE_IA_VERTEX_BUFFERS | D3D12_GRAPHICS_STATE_IA_INDEX_BUFFER"},
        {"hresult 0", FormatHResult, 0, "S_OK"},
        {"hresult removed", FormatHResult, 0x887A0005, "DXGI_ERROR_DEVICE_REMOVED"},
        {"hresult unnamed", FormatHResult, 0x887A0008, "887a0008"},
        {"hresult no walk", FormatHResult, 0x887A0025, "887a0025"},
        {"level", FormatFeatureLevel, 0xB000, "D3D_FEATURE_LEVEL_11_0"},
        {"level unnamed", FormatFeatureLevel, 0xC200, "c200"},
        {"level 0", FormatFeatureLevel, 0, "0"},
        {"topology", FormatPrimitiveTopology, 4, "D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST"},
        {"topology 6", FormatPrimitiveTopology, 6, "6"},
        {"topology 8", FormatPrimitiveTopology, 8, "8"},
        {"topology 0x41", FormatPrimitiveTopology, 0x41, "41"},
        {"topology long walk", FormatPrimitiveTopology, 0x7F, "7f"},
        {"format", FormatDxgiFormat, 28, "DXGI_FORMAT_R8G8B8A8_UNORM"},
        {"format force", FormatDxgiFormat, 0xFFFFFFFFu, "DXGI_FORMAT_FORCE_UINT"},
        {"format 116", FormatDxgiFormat, 116, "74"},
        {"format 189", FormatDxgiFormat, 189, "bd"},
        {"format top bit", FormatDxgiFormat, 0x80000000u, "80000000"},
        {"format walk past a small buffer", FormatDxgiFormat, 0xFF, "ff", 255},
        {"format 0xBF small", FormatDxgiFormat, 0xBF, "bf", 255},
        {"format 0xFF large", FormatDxgiFormat, 0xFF, "ff"},
    };
    for (const auto& c : cases)
    {
        int n = 0;
        EXPECT_EQ(Formatted(c.format, c.value, c.size, &n), c.text) << c.what;
        // The return value is the length of the text without its terminator, for names and for the
        // hexadecimal form alike.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << c.what;
    }
}

// Literal lengths, counted apart from the strings in the table above. For 0x3 the names have 47
// and 33 characters and the separator " | " has 3, which makes 83; for clear flags 3 it is 22 + 3
// + 24 = 49.
TEST(ValueText, ReturnsTheLengthOfJoinedNames)
{
    int n = 0;
    Formatted(FormatD3D12ResourceStates, 0x3, 4096, &n);
    EXPECT_EQ(n, 83);
    Formatted(FormatD3D12ClearFlags, 3, 4096, &n);
    EXPECT_EQ(n, 49);
    Formatted(FormatD3D12ResourceStates, 0xAC3, 4096, &n);
    EXPECT_EQ(n, 33);
}

// The sizes stay below 48, the 47 characters of the first name plus a terminator, so the cut falls
// inside that name. A longer size would need the expected text to include the separator and the
// second name.
TEST(ValueText, TextThatDoesNotFitIsCutNeverOverflows)
{
    // Joined names in a tiny buffer: cut, terminated, and nothing written past the size.
    for (uint64_t size : {uint64_t(1), uint64_t(2), uint64_t(10), uint64_t(40)})
    {
        int n = 0;
        const std::string text = Formatted(FormatD3D12ResourceStates, 0x3, size, &n);
        // One byte goes to the terminator: size 10 leaves the nine characters "D3D12_RES", and
        // size 1 leaves an empty text.
        EXPECT_EQ(text.size(), size - 1);
        // Unlike snprintf, a cut text reports the characters really written, not the length the
        // full text would have had.
        EXPECT_EQ(n, static_cast<int>(size - 1));
        EXPECT_EQ(text, std::string("D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER").substr(0, size - 1));
    }
    // With size 0 there is no room even for a terminator, so the call must return -1 and leave the
    // byte alone. A null buffer gives -1 as well, although its stated size is 16.
    char none[1] = {'x'};
    EXPECT_EQ(FormatD3D12ResourceStates(3, none, 0), -1);
    EXPECT_EQ(none[0], 'x');
    EXPECT_EQ(FormatHResult(0, nullptr, 16), -1);
}

// Covers the overloads that take a protobuf message, which carries its value as `safe` or as
// `cast`. With neither set the value counts as zero and is then formatted like any other zero.
TEST(ValueText, MessageFormsReadSafeOrCastOrZero)
{
    // Shared by all the calls below, so a short text such as "0" matches after a longer one only
    // because each call ends its text with a terminator.
    char buffer[4096] = {};
    serializer::proto::D3D12::PROTO_D3D12_COMMAND_LIST_TYPE type;
    FormatD3D12CommandListType(type, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "D3D12_COMMAND_LIST_TYPE_DIRECT");
    // Also unset, but zero has no blend name, so the number appears where the command list type
    // above showed its name for zero.
    serializer::proto::D3D12::PROTO_D3D12_BLEND blend;
    FormatD3D12Blend(blend, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "0");
    serializer::proto::D3D12::PROTO_D3D12_HEAP_FLAGS flags;
    flags.set_cast(0xC1);
    FormatD3D12HeapFlags(flags, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "D3D12_HEAP_FLAG_SHARED | D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES | "
                         "D3D12_HEAP_FLAG_DENY_NON_RT_DS_TEXTURES");
    // The same message still went through set_cast(0xC1) before; the single name expected next
    // shows that the later safe value is the one read. The enum is built from a number because
    // 0x40 is given here as a bare value.
    flags.set_safe(serializer::proto::D3D12::PROTO_D3D12_HEAP_FLAGS_ENUM(0x40));
    FormatD3D12HeapFlags(flags, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES");
    serializer::proto::windows::PROTO_HRESULT hr;
    FormatHResult(hr, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "S_OK");
    // 0x80070057 is above the int32_t range, so it is converted first and travels as a negative
    // number with the same bits.
    hr.set_cast(static_cast<int32_t>(0x80070057u));
    FormatHResult(hr, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "E_INVALIDARG");
}

// Every enumerator the installed headers declare beyond the name tables, of types that are not flag types:
// each shows its name or its number, never pieces of other names.
TEST(ValueText, ValuesOutsideANonFlagTableAreNumbers)
{
    // One enumerator from the installed headers, with the formatter of its type. It holds no
    // expected text, since either the name or the number is accepted.
    struct Declared
    {
        const char* name;
        Formatter format;
        uint32_t value;
    };
// Stringizing the enumerator ties the expected name to the very identifier that supplies the
// value, so the two can't drift apart. The cast to uint32_t lets a negative enumerator fit the row
// and print as its 32-bit pattern.
#define DECLARED(format, enumerator)                                                                         \
    {                                                                                                        \
#enumerator, format, static_cast < uint32_t>(enumerator)                                             \
    }
    const Declared declared[] = {
        DECLARED(FormatD3D12AutoBreadcrumbOp, D3D12_AUTO_BREADCRUMB_OP_DISPATCHMESH),
        DECLARED(FormatD3D12AutoBreadcrumbOp, D3D12_AUTO_BREADCRUMB_OP_ENCODEFRAME),
        DECLARED(FormatD3D12AutoBreadcrumbOp, D3D12_AUTO_BREADCRUMB_OP_RESOLVEENCODEROUTPUTMETADATA),
        DECLARED(FormatD3D12Blend, D3D12_BLEND_ALPHA_FACTOR),
        DECLARED(FormatD3D12Blend, D3D12_BLEND_INV_ALPHA_FACTOR),
        DECLARED(FormatD3D12CommandListType, D3D12_COMMAND_LIST_TYPE_NONE),
        DECLARED(FormatD3D12ComparisonFunc, D3D12_COMPARISON_FUNC_NONE),
        DECLARED(FormatD3D12DredAllocationType, D3D12_DRED_ALLOCATION_TYPE_VIDEO_ENCODER),
        DECLARED(FormatD3D12DredAllocationType, D3D12_DRED_ALLOCATION_TYPE_VIDEO_ENCODER_HEAP),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_DISPLAYABLE),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_D3D12_OPTIONS7),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_PROTECTED_RESOURCE_SESSION_TYPE_COUNT),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_PROTECTED_RESOURCE_SESSION_TYPES),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_D3D12_OPTIONS8),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_D3D12_OPTIONS9),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_D3D12_OPTIONS10),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_D3D12_OPTIONS11),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_D3D12_OPTIONS12),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_D3D12_OPTIONS13),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_D3D12_OPTIONS14),
        DECLARED(FormatD3D12Feature, D3D12_FEATURE_D3D12_OPTIONS15),
        DECLARED(FormatD3D12IndirectArgumentType, D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH_RAYS),
        DECLARED(FormatD3D12IndirectArgumentType, D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH_MESH),
        DECLARED(FormatD3D12QueryHeapType, D3D12_QUERY_HEAP_TYPE_PIPELINE_STATISTICS1),
        DECLARED(FormatD3D12QueryType, D3D12_QUERY_TYPE_PIPELINE_STATISTICS1),
        DECLARED(FormatD3D12ResolveMode, D3D12_RESOLVE_MODE_ENCODE_SAMPLER_FEEDBACK),
        DECLARED(FormatD3D12ResolveMode, D3D12_RESOLVE_MODE_DECODE_SAMPLER_FEEDBACK),
        DECLARED(FormatD3D12ShaderVisibility, D3D12_SHADER_VISIBILITY_AMPLIFICATION),
        DECLARED(FormatD3D12ShaderVisibility, D3D12_SHADER_VISIBILITY_MESH),
        DECLARED(FormatD3D12StateSubobjectType, D3D12_STATE_SUBOBJECT_TYPE_RAYTRACING_PIPELINE_CONFIG1),
        DECLARED(FormatD3D12StaticBorderColor, D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK_UINT),
        DECLARED(FormatD3D12StaticBorderColor, D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE_UINT),
        DECLARED(FormatD3D12UavDimension, D3D12_UAV_DIMENSION_TEXTURE2DMS),
        DECLARED(FormatD3D12UavDimension, D3D12_UAV_DIMENSION_TEXTURE2DMSARRAY),
        DECLARED(FormatFeatureLevel, D3D_FEATURE_LEVEL_12_2),
        DECLARED(FormatPrimitiveTopology, D3D_PRIMITIVE_TOPOLOGY_TRIANGLEFAN),
        DECLARED(FormatDxgiFormat, DXGI_FORMAT_SAMPLER_FEEDBACK_MIN_MIP_OPAQUE),
        DECLARED(FormatDxgiFormat, DXGI_FORMAT_SAMPLER_FEEDBACK_MIP_REGION_USED_OPAQUE),
    };
#undef DECLARED
    // Both outcomes pass, so a name table may gain one of these entries without breaking the test.
    // What fails is a split: D3D12_UAV_DIMENSION_TEXTURE2DMS is 6, and joining the names for 2 and
    // 4 would describe a dimension that was never given.
    for (const auto& d : declared)
    {
        char hex[16];
        // Has to match the formatters' fallback exactly: lower case, no prefix, no padding. Eight
        // digits and a terminator are the most a 32-bit value needs, well within the 16 bytes.
        std::snprintf(hex, sizeof(hex), "%x", d.value);
        const std::string text = Formatted(d.format, d.value, 4096);
        EXPECT_TRUE(text == d.name || text == hex) << d.name << " shows as " << text;
    }
    // The flag types still split a value into the names of its bits.
    EXPECT_EQ(Formatted(FormatD3D12ResourceStates, D3D12_RESOURCE_STATE_ALL_SHADER_RESOURCE, 4096),
              "D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE");
}

} // namespace
