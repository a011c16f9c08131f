// Pixel coding per field kind: worked decode and encode values, half floats, shared exponent.
#include <cmath>
#include <limits>
#include <random>

#include "PixelTestUtil.h"
#include "pixels/PixelCoding.h"
#include "pixels/PixelStructures.h"

using namespace pixeltest;

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cases use index 1 to 4 for red, green, blue and alpha, 5 for depth, 6 for stencil and 8 for
// luminance. The expected list needs an entry for each of the kChannelCount channels, because the
// check reads them all.
struct DecodeCase
{
    const char* what;
    Qor::FormatKey key;
    Bytes bytes;
    std::vector<double> expected; // by ChannelId; NaN expects NaN
};

void CheckDecode(const DecodeCase& c)
{
    const Qor::Pixel pixel = DecodeOne(c.key, c.bytes);
    for (unsigned i = 0; i < Qor::kChannelCount; ++i)
    {
        // NaN compares unequal to itself, so it needs its own branch. The equality in the other
        // branch treats -0.0 and 0.0 as the same, so the sign of a zero has to be checked
        // separately.
        if (std::isnan(c.expected[i]))
            EXPECT_TRUE(std::isnan(pixel.m_value[i])) << c.what << " channel " << i;
        else
            EXPECT_EQ(pixel.m_value[i], c.expected[i]) << c.what << " channel " << i;
    }
}

struct EncodeCase
{
    const char* what;
    Qor::FormatKey key;
    std::vector<double> values;
    // What the destination holds before encoding. Non-zero bytes here show which bits the encoder
    // leaves alone and prove that an expected 0 was really written.
    Bytes initial;
    Bytes expected;
};

void CheckEncode(const EncodeCase& c)
{
    EXPECT_EQ(EncodeOne(c.key, c.values, c.initial), c.expected) << c.what;
}

using C = std::initializer_list<std::pair<int, double>>;

TEST(PixelCoding, IntegerFields)
{
    // Padding is filled with 9s or set bits so that a leak into a channel would show. In the
    // R12G12B12X4 case the bytes form 0xF421000FFF: red is the low 12 bits, 4095, blue is bits 24
    // to 35, 0x421, and the top nibble is ignored. The signed two-bit alpha 10 reads as -2. The
    // 64-bit all-ones value, 2^64 - 1, has no exact double and reads as 2^64.
    const DecodeCase decodes[] = {
        {"R8G8B8A8 uint", Dxgi(28), {1, 2, 3, 0xFF}, Channels({{1, 1}, {2, 2}, {3, 3}, {4, 255}})},
        {"B8G8R8A8 internal", 2, {10, 20, 30, 40}, Channels({{1, 30}, {2, 20}, {3, 10}, {4, 40}})},
        {"B10G10R10A2 sint all ones",
         Vk(59),
         {0xFF, 0xFF, 0xFF, 0xFF},
         Channels({{1, -1}, {2, -1}, {3, -1}, {4, -1}})},
        {"B10G10R10A2 sint bit 31", Vk(59), {0, 0, 0, 0x80}, Channels({{4, -2}})},
        {"D24S8", Dxgi(45), {0, 0, 0x80, 5}, Channels({{5, 8388608}, {6, 5}})},
        {"R64 uint all ones", Vk(110), Bytes(8, 0xFF), Channels({{1, 18446744073709551616.0}})},
        {"R8 sscaled", Vk(12), {200}, Channels({{1, -56}})},
        {"R8 uscaled", Vk(11), {200}, Channels({{1, 200}})},
        {"RGBA8I", GlInternal(0x8D8E), {0xFF, 0, 0, 0}, Channels({{1, -1}})},
        {"RGBA8UI", GlInternal(0x8D7C), {0xFF, 0, 0, 0}, Channels({{1, 255}})},
        {"A8B8G8R8 packed",
         Vk(51),
         {0x11, 0x22, 0x33, 0x44},
         Channels({{1, 0x11}, {2, 0x22}, {3, 0x33}, {4, 0x44}})},
        {"B16G16R16A16 sint",
         GlClient(0x1402, 0x80E1),
         {1, 0, 2, 0, 3, 0, 0xFF, 0xFF},
         Channels({{3, 1}, {2, 2}, {1, 3}, {4, -1}})},
        {"G5B6R5", Dxgi(85), {0x1F, 0xF8}, Channels({{1, 31}, {2, 0}, {3, 31}})},
        {"R5G6B5", Vk(5), {0x1F, 0x00}, Channels({{1, 31}})},
        {"R12G12B12X4",
         GlInternal(0x8053),
         {0xFF, 0x0F, 0x00, 0x21, 0xF4},
         Channels({{1, 4095}, {3, 0x421}})},
        {"S24 G8", Dxgi(47), {9, 9, 9, 7}, Channels({{2, 7}})},
        {"X32 G8X24", Dxgi(22), {9, 9, 9, 9, 6, 9, 9, 9}, Channels({{2, 6}})},
        {"R24 X8", Dxgi(46), {0xFF, 0xFF, 0xFF, 9}, Channels({{1, 16777215}})},
        {"L8A8", GlInternal(0x8045), {3, 4}, Channels({{8, 3}, {4, 4}})},
        {"D32 float S8", GlInternal(0x8CAD), {0, 0, 0x80, 0x3F, 7}, Channels({{5, 1.0}, {6, 7}})},
    };
    for (const DecodeCase& c : decodes)
        CheckDecode(c);
    // Fractions are cut toward zero, then moderate values wrap to the field width: 2.9 gives 2,
    // -2.9 gives -2 (0xFE) and 300 gives 300 - 256 = 44. The value 2^63 + 2048 does not fit a
    // signed 64-bit integer, so it fails if the conversion goes through one. Padding bits keep
    // what the destination held.
    const EncodeCase encodes[] = {
        {"internal RGBA8 wraps",
         1,
         Channels({{1, 1.5}, {2, 300}, {3, -2}, {4, 255}}),
         Bytes(4),
         {0x01, 0x2C, 0xFE, 0xFF}},
        {"R8 300", Dxgi(62), Channels({{1, 300}}), {0}, {44}},
        {"R8 -1", Dxgi(62), Channels({{1, -1}}), {0}, {255}},
        {"R8 2.9", Dxgi(62), Channels({{1, 2.9}}), {0}, {2}},
        {"R8 sint -2.9", Dxgi(64), Channels({{1, -2.9}}), {0}, {0xFE}},
        {"R32 uint max", Dxgi(42), Channels({{1, 4294967295.0}}), Bytes(4), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"R64 uint 2^63+2048",
         Vk(110),
         Channels({{1, 9223372036854777856.0}}),
         Bytes(8),
         {0x00, 0x08, 0, 0, 0, 0, 0, 0x80}},
        {"D24X8 keeps byte 3",
         GlInternal(0x81A6),
         Channels({{5, 16777215}}),
         {0, 0, 0, 0xA5},
         {0xFF, 0xFF, 0xFF, 0xA5}},
        {"B8G8R8X8 keeps byte 3",
         Dxgi(88),
         Channels({{1, 1}, {2, 2}, {3, 3}}),
         {0, 0, 0, 0xA5},
         {3, 2, 1, 0xA5}},
        {"R12G12B12X4 keeps bits 36-39",
         GlInternal(0x8053),
         Channels({}),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {0, 0, 0, 0, 0xF0}},
    };
    for (const EncodeCase& c : encodes)
        CheckEncode(c);
    // A 4:2:2 half taken alone stores B and G, and reads its shared byte as both R and B.
    uint8_t half[2] = {};
    // Indexed by channel, so slot 0 is unused and red, green and blue are 10, 20 and 30.
    const double rgb[9] = {0, 10, 20, 30};
    Qor::PixelTraits<Qor::R8G8B8G8UintPixel>::Encode(half, rgb);
    EXPECT_EQ(half[0], 30);
    EXPECT_EQ(half[1], 20);
    double back[9] = {};
    // Both traits functions take the destination first. Red was never stored, so it comes back as
    // 30, the blue value, instead of 10.
    Qor::PixelTraits<Qor::R8G8B8G8UintPixel>::Decode(back, half);
    EXPECT_EQ(back[1], 30.0);
    EXPECT_EQ(back[2], 20.0);
    EXPECT_EQ(back[3], 30.0);
}

// Out-of-range, infinite and NaN values saturate or give 0 instead of an undefined conversion.
TEST(PixelCoding, IntegerEncodingSaturatesBeyondTheWrappingRange)
{
    // Far out of range the field's limit is stored, unlike the wrapping of nearby values: 300
    // becomes 44, but 1e10 becomes 255. NaN gives 0. Most destinations start as 7s, so a skipped
    // write would be visible; in the 4:2:2 case the last two bytes do stay 7, because a lone pixel
    // writes only its own half of the pair.
    const EncodeCase cases[] = {
        {"R8 NaN", Dxgi(62), Channels({{1, kNaN}}), {7}, {0}},
        {"R8 +inf", Dxgi(62), Channels({{1, kInf}}), {7}, {255}},
        {"R8 -inf", Dxgi(62), Channels({{1, -kInf}}), {7}, {0}},
        {"R8 1e10", Dxgi(62), Channels({{1, 1e10}}), {7}, {255}},
        {"R8 sint 1e10", Dxgi(64), Channels({{1, 1e10}}), {7}, {0x7F}},
        {"R8 sint -1e10", Dxgi(64), Channels({{1, -1e10}}), {7}, {0x80}},
        {"R32 sint NaN", Dxgi(43), Channels({{1, kNaN}}), Bytes(4, 7), Bytes(4, 0)},
        {"R64 uint 2^64", Vk(110), Channels({{1, 18446744073709551616.0}}), Bytes(8), Bytes(8, 0xFF)},
        {"R64 sint 2^63",
         Vk(111),
         Channels({{1, 9223372036854775808.0}}),
         Bytes(8),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"R64 sint -inf", Vk(111), Channels({{1, -kInf}}), Bytes(8), {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"4:2:2 NaN, no partner",
         Dxgi(68),
         Channels({{1, kNaN}, {2, kInf}, {3, -kInf}}),
         Bytes(4, 7),
         {0, 255, 7, 7}},
    };
    for (const EncodeCase& c : cases)
        CheckEncode(c);
}

TEST(PixelCoding, HalfAndSmallFloatsAndXrBias)
{
    // The xr10 code stands for (code - 384) / 510, so 384 is 0.0, 894 is 1.0 and code 0 is
    // negative, while its two-bit alpha is read as the plain integer 3. In the small float word
    // 0x780003C0, red is 0x3C0 and blue 0x1E0: exponent 15 with an empty mantissa, which is 1.0.
    const DecodeCase decodes[] = {
        {"f16 NaN", Dxgi(54), {0x01, 0x7C}, Channels({{1, kNaN}})},
        {"f16 -0", Dxgi(54), {0x00, 0x80}, Channels({{1, -0.0}})},
        {"f16 denormal", Dxgi(54), {0x01, 0x00}, Channels({{1, std::ldexp(1.0, -24)}})},
        {"uf11 and uf10 one", Dxgi(26), {0xC0, 0x03, 0x00, 0x78}, Channels({{1, 1.0}, {3, 1.0}})},
        {"xr10 384",
         Dxgi(89),
         {0x80, 0x01, 0, 0},
         Channels({{1, 0.0}, {2, -384.0 / 510}, {3, -384.0 / 510}})},
        {"xr10 894, 1023, alpha 3",
         Dxgi(89),
         {0x7E, 0xFF, 0x0F, 0xC0},
         Channels({{1, 1.0}, {2, 639.0 / 510}, {3, -384.0 / 510}, {4, 3}})},
        {"f32 NaN internal",
         3,
         {0, 0, 0xC0, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Channels({{1, kNaN}})},
    };
    for (const DecodeCase& c : decodes)
        CheckDecode(c);
    // The table's equality accepts 0.0 for -0.0, so the sign is tested here.
    EXPECT_TRUE(std::signbit(DecodeOne(Dxgi(54), {0x00, 0x80}).m_value[1]));
    struct HalfCase
    {
        double v;
        uint16_t half;
    };
    // The first pair straddles the top of the range: 65519 is cut to the largest finite half,
    // 65504, while 65536 becomes infinity. At the bottom, 1e-8 lies under the smallest step of
    // 2^-24, about 5.96e-8, and gives 0, while 6e-8 gives code 1.
    const HalfCase halves[] = {{65519.0, 0x7BFF}, {65536.0, 0x7C00}, {1e-8, 0x0000}, {6e-8, 0x0001},
                               {0.1, 0x2E66},     {1.0 / 3, 0x3555}, {-0.0, 0x8000}};
    for (const HalfCase& c : halves)
        EXPECT_EQ(EncodeOne(Dxgi(54), Channels({{1, c.v}}), Bytes(2)),
                  (Bytes{uint8_t(c.half), uint8_t(c.half >> 8)}))
            << c.v;
    struct SmallCase
    {
        double v;
        uint64_t field;
    };
    // With 6 mantissa bits, 0.1 is 1.6 * 2^-4: exponent field 11 and mantissa 0.6 * 64 = 38.4, cut
    // to 38, which gives 0x2E6. The format has no sign, so -5 and -0.0 both store 0, and 70000
    // becomes the infinity code 0x7C0.
    for (const SmallCase& c : {SmallCase{0.1, 0x2E6}, {65500, 0x7BF}, {70000, 0x7C0}, {-5, 0}, {-0.0, 0}})
        EXPECT_EQ(Qor::EncodeSmallFloat<6>(c.v), c.field) << c.v;
    // The code is value * 510 + 384, cut to an integer and clamped to 0 to 1023. For -0.75 that is
    // 1.5, stored as 1; for -0.76 it is -3.6, stored as 0; for 1.3 it is 1047, stored as 1023.
    for (const SmallCase& c :
         {SmallCase{1.0, 894}, {1.3, 1023}, {-0.76, 0}, {-0.75, 1}, {kNaN, 0}, {kInf, 1023}})
        EXPECT_EQ(Qor::EncodeXr10(c.v), c.field) << c.v;
}

TEST(PixelCoding, SharedExponent)
{
    // E 15, red mantissa 256: red 0.5.
    const uint32_t word = 256u | (15u << 27);
    // A channel is mantissa * 2^(E - 24), here 256 * 2^-9 = 0.5.
    CheckDecode({"rgb9e5",
                 Dxgi(67),
                 {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)},
                 Channels({{1, 0.5}})});
    struct Case
    {
        double r, g, b;
        uint64_t e, mr, mg, mb;
    };
    // The largest channel sets the common exponent. For 1.0 that is 16, since 256 * 2^(16 - 24) =
    // 1. The value 100000 is clamped to 511 * 2^7 = 65408, and at that scale 1 and 2 fall below
    // half a step and store 0. Negative and NaN channels count as 0 and do not affect the
    // exponent.
    const Case cases[] = {{1.0, 0.5, 0.25, 16, 256, 128, 64},
                          {0, 0, 0, 0, 0, 0, 0},
                          {100000, 1, 2, 31, 511, 0, 0},
                          {-1, 2, 0, 17, 0, 256, 0},
                          {kNaN, 1.0, 0, 16, 0, 256, 0}};
    for (const Case& c : cases)
    {
        const Bytes bytes = EncodeOne(Dxgi(67), Channels({{1, c.r}, {2, c.g}, {3, c.b}}), Bytes(4));
        // The bytes are joined low byte first. The last one is cast before shifting because a byte
        // of 128 or more moved up by 24 does not fit a signed int.
        const uint32_t w = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
        EXPECT_EQ(w >> 27, c.e) << c.r;
        EXPECT_EQ(w & 511, c.mr) << c.r;
        EXPECT_EQ((w >> 9) & 511, c.mg) << c.r;
        EXPECT_EQ((w >> 18) & 511, c.mb) << c.r;
        // The OpenGL layout holds the same values with the exponent at the bottom.
        const Bytes gl = EncodeOne(GlInternal(0x8C3D), Channels({{1, c.r}, {2, c.g}, {3, c.b}}), Bytes(4));
        const uint32_t v = gl[0] | gl[1] << 8 | gl[2] << 16 | uint32_t(gl[3]) << 24;
        EXPECT_EQ(v & 31, c.e);
        EXPECT_EQ(v >> 23, c.mr);
    }
}

// The exact value of a binary16 code, by its definition.
double HalfByDefinition(uint32_t h)
{
    const double sign = (h & 0x8000) ? -1.0 : 1.0;
    const int e = (h >> 10) & 31;
    const int m = h & 1023;
    // Exponent 0 holds the subnormals, m steps of 2^-24 with no implied leading bit. With m = 0
    // the product keeps the sign, so 0x8000 gives -0.0.
    if (e == 0)
        return sign * std::ldexp(double(m), -24);
    if (e == 31)
        return m ? std::numeric_limits<double>::quiet_NaN() : sign * kInf;
    // The implied leading bit is the 1024. Code 0x3C00 has e = 15 and m = 0, so it gives 1024 *
    // 2^-10 = 1.
    return sign * std::ldexp(1024.0 + m, e - 25);
}

TEST(PixelCoding, EveryHalfCodeDecodesExactly)
{
    Bytes bytes(65536 * 2);
    for (uint32_t h = 0; h < 65536; ++h)
    {
        bytes[2 * h] = uint8_t(h);
        bytes[2 * h + 1] = uint8_t(h >> 8);
    }
    // One row of 65536 pixels, so the nth read returns code n and a single stream covers the whole
    // range.
    auto stream = Format(Dxgi(54))->CreateInputStream(MakePlane(MakeView(bytes), 65536, 1));
    for (uint32_t h = 0; h < 65536; ++h)
    {
        const double v = stream->Read().m_value[1];
        const double expected = HalfByDefinition(h);
        if (std::isnan(expected))
        {
            ASSERT_TRUE(std::isnan(v)) << h;
            // Payload kept below the quiet bit, which widening may set.
            const uint32_t bits = std::bit_cast<uint32_t>(float(v));
            // A half has 10 mantissa bits and a binary32 has 23, so shifting by 13 lines them up.
            // The mask 511 keeps the nine bits under the quiet bit.
            ASSERT_EQ((bits >> 13) & 511, h & 511) << h;
        }
        else
        {
            ASSERT_EQ(v, expected) << h;
            ASSERT_EQ(std::signbit(v), (h & 0x8000) != 0) << h;
        }
    }
    // Exactly 65536 reads must use up the row, which shows that no read skipped or repeated a
    // pixel.
    EXPECT_TRUE(stream->AtEnd());
}

// binary16 of a double by the rule: nearest binary32, then toward zero.
uint16_t HalfByRule(double v)
{
    // The first rounding can change the result: 65535.9999 becomes 65536 as a binary32 and so
    // infinity, where cutting the double directly would give 0x7BFF.
    const float f = static_cast<float>(v);
    const uint16_t sign = std::signbit(f) ? 0x8000 : 0;
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    // Keeps the sign and the top ten mantissa bits as the payload.
    if (std::isnan(f))
        return uint16_t(sign | 0x7C00 | ((bits >> 13) & 1023));
    const double a = std::fabs(double(f));
    // Anything under the smallest subnormal becomes a zero with its sign kept, even when it is
    // more than half of that step.
    if (a < std::ldexp(1.0, -24))
        return sign;
    if (a < std::ldexp(1.0, -14))
        return uint16_t(sign | uint16_t(std::floor(a / std::ldexp(1.0, -24))));
    if (a < 65536.0)
    {
        int e = 0;
        const double frac = std::frexp(a, &e); // a = frac * 2^e, frac in [0.5, 1)
        // Since frac lies in [0.5, 1), frac * 2 - 1 is the part after the leading 1. For 0.1,
        // frexp gives 0.8 and e = -3: the mantissa is 614 (0x266), the exponent field is -3 - 1 +
        // 15 = 11, and the result is 0x2E66.
        const uint32_t mant = uint32_t(std::floor((frac * 2 - 1) * 1024));
        return uint16_t(sign | uint32_t(e - 1 + 15) << 10 | mant);
    }
    // Reached by 65536 and above, infinity included.
    return uint16_t(sign | 0x7C00);
}

TEST(PixelCoding, HalfEncodingFollowsTheRoundingRule)
{
    std::mt19937_64 random(12345);
    // Each value is read back from memory: a signalling NaN widened at compile time can skip the quieting the
    // processor's conversion does, and then in only one of the two conversions the optimiser inlines.
    auto check = [](double value)
    {
        const volatile double stored = value;
        const double v = stored;
        // The integer codes are compared, so NaN results are checked bit for bit. A failed ASSERT
        // leaves only the lambda, and the loops go on to the next value.
        ASSERT_EQ(Qor::DoubleToHalf(v), HalfByRule(v)) << std::hexfloat << v;
    };
    // Every binary32 exponent with random mantissas, and doubles near binary32 rounding boundaries.
    for (int i = 0; i < 400000; ++i)
    {
        // Any 32-bit pattern can come up, so infinities, NaNs and subnormals are drawn along with
        // ordinary numbers.
        const uint32_t bits = uint32_t(random());
        const float f = std::bit_cast<float>(bits);
        check(double(f));
        if (!std::isnan(f))
            check(std::nextafter(double(f), kInf));
    }
    for (int i = 0; i < 200000; ++i)
        check(std::ldexp(std::uniform_real_distribution<double>(-2.0, 2.0)(random), int(random() % 50) - 30));
    // 65520 is halfway between the largest finite half and 65536. Rounding to nearest would make
    // it infinity, while cutting toward zero keeps 0x7BFF. The two powers are half the smallest
    // subnormal, which gives 0, and the smallest normal half.
    for (double v : {65504.0, 65519.99, 65520.0, kInf, -kInf, std::ldexp(1.0, -25), std::ldexp(1.0, -14)})
        check(v);
}

} // namespace

namespace
{

// The binary64 NaN a stored NaN reads as: same sign, payload moved up to the top of the mantissa.
uint64_t WidenedNaN(uint64_t sign, uint64_t payload, unsigned payloadBits)
{
    // The exponent bits are all ones and the payload's top bit lands on bit 51, the binary64 quiet
    // bit. A payload of 1 in 10 bits moves up by 42. The payload must be non-zero and fit
    // payloadBits, or the result is an infinity or has altered exponent bits.
    return (sign << 63) | (uint64_t(0x7FF) << 52) | (payload << (52 - payloadBits));
}

} // namespace

// Every NaN code of the 16-bit, 11-bit, 10-bit and 32-bit floats reads back with its payload and its
// signalling bit, as the block formats keep them.
TEST(Coding, NaNPayloadsAndSignallingBitsSurviveDecode)
{
    for (uint32_t code = 0; code < 0x10000; ++code)
    {
        // Leaves only codes with a full exponent and a non-zero mantissa, 1023 for each sign.
        if ((code & 0x7C00) != 0x7C00 || (code & 0x3FF) == 0)
            continue;
        const Qor::Pixel p = DecodeOne(Dxgi(54), {uint8_t(code), uint8_t(code >> 8)});
        // Compared as bits because NaNs are never equal. Code 0x7C01 must come back with bit 51
        // clear, which a decoder using a conversion that quiets NaNs would not manage.
        ASSERT_EQ(std::bit_cast<uint64_t>(p.m_value[1]), WidenedNaN(code >> 15, code & 0x3FF, 10)) << code;
    }
    for (uint32_t mantissa = 1; mantissa < 64; ++mantissa)
    {
        // R11G11B10_FLOAT: red 11 bits (6-bit mantissa) at bit 0, green at 11, blue 10 bits at 22.
        const uint32_t red = (0x1Fu << 6) | mantissa, blue = (0x1Fu << 5) | (mantissa & 0x1F);
        // Green is 0x7C0, infinity, so a payload bit leaking in from a neighbour would turn it
        // into a NaN. Blue has only 5 mantissa bits, so a mantissa of 32 would leave it 0 and make
        // blue an infinity; from 32 on it gets a fixed NaN that is not checked.
        const uint32_t word = red | (0x7C0u << 11) | ((mantissa < 32 ? blue : 0x3E1u) << 22);
        const Qor::Pixel p = DecodeOne(
            Dxgi(26), {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)});
        EXPECT_EQ(std::bit_cast<uint64_t>(p.m_value[1]), WidenedNaN(0, mantissa, 6)) << mantissa;
        EXPECT_EQ(p.m_value[2], kInf);
        if (mantissa < 32)
        {
            EXPECT_EQ(std::bit_cast<uint64_t>(p.m_value[3]), WidenedNaN(0, mantissa, 5)) << mantissa;
        }
    }
    // The smallest and largest signalling payloads, a negative signalling NaN, and a quiet NaN of
    // each sign.
    for (uint32_t bits : {0x7F800001u, 0x7FBFFFFFu, 0xFF800001u, 0x7FC00001u, 0xFFFFFFFFu})
    {
        const Qor::Pixel p = DecodeOne(
            Dxgi(41), {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
        EXPECT_EQ(std::bit_cast<uint64_t>(p.m_value[1]), WidenedNaN(bits >> 31, bits & 0x7FFFFF, 23)) << bits;
    }
}
