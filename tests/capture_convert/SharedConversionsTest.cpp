// Conversions every record uses: enumeration wrappers, GUIDs, descriptor handles, addresses, texts.
#include "ConvertTestSupport.h"

using namespace convert_test;

namespace
{

class SharedConversions : public ConvertTest
{
};

TEST_F(SharedConversions, EnumerationWrappersGiveSafeOrCastOrZero)
{
    pw::PROTO_HRESULT result;
    HRESULT value = 1;
    serializer::GetEnumValue(result, value);
    EXPECT_EQ(value, 0);
    result.set_safe(pw::_S_OK);
    serializer::GetEnumValue(result, value);
    EXPECT_EQ(value, 0);
    result.set_cast(static_cast<int32_t>(0x887A0005));
    serializer::GetEnumValue(result, value);
    EXPECT_EQ(static_cast<uint32_t>(value), 0x887A0005u);

    // A flag combination is not an enumerator and arrives in `cast`.
    pd::PROTO_D3D12_RESOURCE_STATES states;
    states.set_cast(D3D12_RESOURCE_STATE_COPY_SOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    D3D12_RESOURCE_STATES native{};
    serializer::GetEnumValue(states, native);
    EXPECT_EQ(native, D3D12_RESOURCE_STATE_COPY_SOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}

TEST_F(SharedConversions, GuidTakesItsFieldsAndAtMostEightDataBytes)
{
    struct Case
    {
        const char* name;
        int data4;
        unsigned char expected[8];
    };
    const Case cases[] = {
        {"all eight", 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"three: the rest stay as they were", 3, {1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"twelve: the surplus is dropped", 12, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases)
    {
        pw::PROTO_GUID message;
        message.set__data1(0x12345678);
        message.set__data2(0x19abc); // only the low 16 bits belong to Data2
        message.set__data3(0xdef0);
        for (int i = 0; i < c.data4; ++i)
        {
            message.add__data4(0x100 + i + 1); // one byte per element: the low 8 bits
        }
        struct
        {
            GUID guid;
            uint64_t after;
        } target;
        std::memset(&target, 0xEE, sizeof target);
        serializer::ConvertGUID(message, target.guid);
        EXPECT_EQ(target.guid.Data1, 0x12345678u) << c.name;
        EXPECT_EQ(target.guid.Data2, 0x9abc) << c.name;
        EXPECT_EQ(target.guid.Data3, 0xdef0) << c.name;
        EXPECT_EQ(std::memcmp(target.guid.Data4, c.expected, 8), 0) << c.name;
        EXPECT_EQ(target.after, 0xEEEEEEEEEEEEEEEEull) << c.name;
    }
}

TEST_F(SharedConversions, HandlesAndAddressesAreTheCapturedOffsets)
{
    pd::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE handle;
    handle.set__resource(0x55);
    handle.set__slot(5);
    handle.set__offset(160);
    handle.set__absolute(0xDEAD0000);
    D3D12_CPU_DESCRIPTOR_HANDLE cpu{};
    serializer::ConvertD3D12_CPU_DESCRIPTOR_HANDLE(m_context, handle, cpu);
    EXPECT_EQ(cpu.ptr, 160u);

    pd::PROTO_D3D12_GPU_VIRTUAL_ADDRESS address;
    address.set__resource(0x66);
    address.set__offset(4096);
    address.set__absolute(0xBEEF0000);
    D3D12_GPU_VIRTUAL_ADDRESS gpu = 1;
    serializer::ConvertD3D12_GPU_VIRTUAL_ADDRESS(m_context, address, gpu);
    EXPECT_EQ(gpu, 4096u);
}

TEST_F(SharedConversions, WideTextsBecomeTerminatedNativeWideCopies)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"plain", Utf16(u"Resolve"), L"Resolve"},
        {"up to the first zero unit", Utf16(std::u16string(u"ab\0cd", 5)), L"ab"},
        {"surrogate pair", Utf16(u"x\U0001F600"), std::wstring(L"x") + wchar_t(0x1F600)},
        // Ill-formed sequences are skipped by the library's one converter, never replaced.
        {"unpaired high surrogate takes the next unit with it",
         Utf16(std::u16string(1, char16_t(0xD800)) + u"zy"), L"y"},
        {"lone low surrogate is dropped", Utf16(u"a" + std::u16string(1, char16_t(0xDC00)) + u"b"), L"ab"},
        {"odd byte count drops the last byte", Utf16(u"ok") + "\x41", L"ok"},
        {"empty", "", L""},
    };
    for (const Case& c : cases)
    {
        const WCHAR* text = serializer::ConvertWideText(m_arena, true, c.bytes);
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_EQ(std::wstring(text), c.expected) << c.name;
    }
    EXPECT_EQ(serializer::ConvertWideText(m_arena, false, Utf16(u"unused")), nullptr);
}

} // namespace
