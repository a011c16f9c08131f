// Descriptions, slot numbering, the scalar readers and the reflection exceptions with their messages.
#include <cmath>
#include <cstring>

#include "NativeFixtures.h"

namespace
{

using namespace Qor::Reflection;

// The view gets an empty owner, so it borrows the bytes and the caller must keep them alive while
// it is in use.
Qor::ByteView Bytes(const void* data, size_t size)
{
    return Qor::ByteView({}, static_cast<const uint8_t*>(data), size);
}

// Views the parameter's own storage, so the view's width comes from T and not from the type code.
// That lets a case hand over more bytes than the code needs, as Bool does with four.
template <typename T> uint64_t Read(Type type, T value)
{
    return ReadScalar(type, Bytes(&value, sizeof value));
}

TEST(Registry, EachScalarCodeReadsItsWidth)
{
    struct Case
    {
        Type type;
        size_t size;
        uint64_t read;
    } cases[] = {
        {Type::None, 0, 0},
        {Type::Bool, 1, Read<uint32_t>(Type::Bool, 0xFFFFFF01)},
        {Type::Float, 4, Read(Type::Float, 3.9f)},
        {Type::Double, 8, Read(Type::Double, -2.5)},
        {Type::Int8, 1, Read<uint8_t>(Type::Int8, 0xFF)},
        {Type::Int16, 2, Read<uint16_t>(Type::Int16, 0x8001)},
        {Type::Int32, 4, Read<int32_t>(Type::Int32, -3)},
        {Type::Int64, 8, Read<int64_t>(Type::Int64, -4)},
        {Type::UInt8, 1, Read<uint8_t>(Type::UInt8, 0xFF)},
        {Type::UInt16, 2, Read<uint16_t>(Type::UInt16, 0xFFFE)},
        {Type::UInt32, 4, Read<uint32_t>(Type::UInt32, 0xFFFFFFFF)},
        {Type::UInt64, 8, Read<uint64_t>(Type::UInt64, 0x8000000000000001)},
        {Type::String, 8, Read<uint64_t>(Type::String, 0x1234)},
        {Type::Raw64, 8, Read<uint64_t>(Type::Raw64, 7)},
    };
    // Matched to the cases by index, so both arrays must stay in the same order. Signed codes
    // widen with their sign (Int16 0x8001 becomes 0xFFFFFFFFFFFF8001), unsigned ones with zeros,
    // and floating values lose their fraction towards zero: 3.9 gives 3, and -2.5 gives -2,
    // written here as all ones minus 1.
    const uint64_t expected[] = {0,
                                 1,
                                 3,
                                 ~uint64_t{0} - 1,
                                 ~uint64_t{0},
                                 0xFFFFFFFFFFFF8001,
                                 ~uint64_t{0} - 2,
                                 ~uint64_t{0} - 3,
                                 255,
                                 0xFFFE,
                                 4294967295,
                                 0x8000000000000001,
                                 0x1234,
                                 7};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].size, FieldTypeSize(cases[i].type)) << i;
        EXPECT_EQ(expected[i], cases[i].read) << i;
    }
}

TEST(Registry, FloatsFromTwoToThe63KeepTheTopBitAndUnrepresentableOnesAreDefined)
{
    // Doubles of this size are 2048 apart, so the literal is exactly 2^63 + 2048, the next double
    // above 2^63, and must come back without rounding.
    EXPECT_EQ((uint64_t{1} << 63) + 2048, Read(Type::Double, 9223372036854777856.0));
    // Converting NaN, infinity or 1e30 to a 64-bit integer is undefined in C++, so the reader has
    // to settle on a value itself: 2^63.
    EXPECT_EQ(uint64_t{1} << 63, Read(Type::Double, std::nan("")));
    EXPECT_EQ(uint64_t{1} << 63, Read(Type::Float, INFINITY));
    EXPECT_EQ(uint64_t{1} << 63, Read(Type::Double, 1e30));
}

TEST(Registry, InvalidTypeCodesRaiseWithTheirMessage)
{
    const char* message =
        "Unable to apply reflection field type. Unexpected enum Qor::Reflection::Type enumeration value: 14.";
    try
    {
        FieldTypeSize(static_cast<Type>(14));
        FAIL();
    }
    catch (const InvalidType& error)
    {
        EXPECT_STREQ(message, error.what());
    }
    EXPECT_THROW(ReadScalar(static_cast<Type>(14), Qor::ByteView()), InvalidEnumeration);

    StructureInfo s("struct S", 8);
    // A rejected type must leave the structure as it was, which the field count of 0 confirms.
    EXPECT_THROW(s.AddField("x", 0, static_cast<Type>(99)), InvalidOperation);
    EXPECT_EQ(0u, s.FieldCount());

    EXPECT_STREQ("Invalid index 3 requested of 3 stored items in RawList offests.",
                 InvalidIndex(3, 3, "RawList offests", "").what());
}

TEST(Registry, SlotsFollowListsTextsAndNestedFields)
{
    StructureInfo inner("struct Inner", 4);
    StructureInfo s("struct S", 32);
    // These references are used again after later fields are added, so adding a field must not
    // move the ones already stored.
    FieldInfo& a = s.AddNestedField("A", 0, inner);
    FieldInfo& b = s.AddField("B", 8, Type::UInt32);
    FieldInfo& c = s.AddField("C", 16, Type::String);
    // The nested field takes no slot of its own: A and B both report 0, and C, after B, gets 1.
    EXPECT_EQ(0u, a.slot);
    EXPECT_EQ(0u, b.slot);
    EXPECT_EQ(1u, c.slot);
    EXPECT_EQ(2u, s.slotCount);
    EXPECT_EQ(4u, a.elementSize);
    FieldInfo& d = s.AddField("B", 8, Type::UInt64); // same name and offset: a union alternative
    d.MarkList();
    EXPECT_EQ(3u, s.slotCount);
    EXPECT_EQ(2u, d.slot);
    EXPECT_EQ(3u, d.index);
    // Linking marks B as a count and records the pair in the structure by field index, here 1 for
    // B and 3 for the list.
    d.SetCountField(b);
    EXPECT_TRUE(b.isCount);
    EXPECT_EQ(&b, d.countField);
    ASSERT_EQ(1u, s.countLinks.size());
    EXPECT_EQ(1u, s.countLinks[0].countField);
    EXPECT_EQ(3u, s.countLinks[0].listField);
}

TEST(Registry, EnumerationsCapTheirSizeAndShareRepeatedNames)
{
    EnumerationInfo e("enum E", 16);
    // The requested 16 bytes are cut to 8, the most a 64-bit value can hold.
    EXPECT_EQ(8u, e.size);
    const uint8_t bytes[3] = {0x01, 0x02, 0xFF};
    // Fewer bytes than the enumeration's size are accepted. They are read lowest byte first and
    // without sign: 01 02 FF gives 0xFF0201.
    EXPECT_EQ(0xFF0201u, e.ReadValue(Bytes(bytes, 3)));
    EnumerationInfo four("enum F", 4);
    const uint8_t all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(4294967295u, four.ReadValue(Bytes(all, 4)));
    e.AddEnumerator("E_A", 1);
    e.AddEnumerator("E_A", 2);
    // A repeated name does not replace the earlier entry; both stay, each with its own value.
    ASSERT_EQ(2u, e.entries.size());
    EXPECT_EQ(e.entries[0].name, e.entries[1].name);
    EXPECT_EQ(2u, e.entries[1].value);
}

} // namespace
