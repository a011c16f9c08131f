// Bit-field access and the scalar codings of pixel channels (integers, half floats, packed floats).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Qor
{

// Bits [Bit, Bit + Width) of the little-endian integer that starts at p.
template <unsigned Bit, unsigned Width> inline uint64_t GetBits(const uint8_t* p)
{
    constexpr unsigned first = Bit / 8, shift = Bit % 8, count = (shift + Width + 7) / 8;
    static_assert(count <= 8, "a field spans at most eight bytes");
    constexpr uint64_t mask = Width >= 64 ? ~0ull : ((1ull << Width) - 1);
    uint64_t word = 0;
    for (unsigned i = 0; i < count; ++i)
        word |= uint64_t(p[first + i]) << (8 * i);
    return (word >> shift) & mask;
}

// Writes the field's bits; every other bit of the bytes it touches keeps its value.
template <unsigned Bit, unsigned Width> inline void SetBits(uint8_t* p, uint64_t value)
{
    constexpr unsigned first = Bit / 8, shift = Bit % 8, count = (shift + Width + 7) / 8;
    static_assert(count <= 8, "a field spans at most eight bytes");
    constexpr uint64_t mask = Width >= 64 ? ~0ull : ((1ull << Width) - 1);
    uint64_t word = 0;
    if constexpr (shift != 0 || Width % 8 != 0)
        for (unsigned i = 0; i < count; ++i)
            word |= uint64_t(p[first + i]) << (8 * i);
    word = (word & ~(mask << shift)) | ((value & mask) << shift);
    for (unsigned i = 0; i < count; ++i)
        p[first + i] = uint8_t(word >> (8 * i));
}

template <unsigned Width> inline int64_t SignExtend(uint64_t bits)
{
    if constexpr (Width >= 64)
        return int64_t(bits);
    else
        return int64_t(bits << (64 - Width)) >> (64 - Width);
}

// Integer channel encoding: truncation toward zero keeping the low bits (two's complement) over the
// range where that is defined; beyond it the value saturates to the channel's range, and NaN gives 0.
template <unsigned Width, bool Signed> inline uint64_t EncodeInteger(double v)
{
    constexpr uint64_t mask = Width >= 64 ? ~0ull : ((1ull << Width) - 1);
    constexpr double low = Width >= 64 ? -9223372036854775808.0 : -2147483648.0;
    constexpr double high =
        Width >= 64 ? (Signed ? 9223372036854775808.0 : 18446744073709551616.0) : 4294967296.0;
    if (v != v)
        return 0;
    if (v >= low && v < high)
    {
        const double t = std::trunc(v);
        if (!Signed && Width >= 64 && t >= 9223372036854775808.0)
            return uint64_t(t);
        return uint64_t(int64_t(t)) & mask;
    }
    if (v < 0)
        return Signed ? ((~0ull << (Width - 1)) & mask) : 0;
    return Signed ? (mask >> 1) : mask;
}

namespace half_tables
{

struct DecodeTables
{
    std::array<uint32_t, 2048> mantissa{};
    std::array<uint32_t, 64> exponent{};
    std::array<uint16_t, 64> offset{};
};

constexpr DecodeTables MakeDecodeTables()
{
    DecodeTables t;
    t.mantissa[0] = 0;
    for (uint32_t i = 1; i < 1024; ++i)
    {
        // The binary32 bits of i * 2^-24: normalise the denormal half mantissa.
        uint32_t m = i << 13, e = 0;
        while ((m & 0x00800000u) == 0)
        {
            e -= 0x00800000u;
            m <<= 1;
        }
        m &= ~0x00800000u;
        e += 0x38800000u;
        t.mantissa[i] = m | e;
    }
    for (uint32_t i = 1024; i < 2048; ++i)
        t.mantissa[i] = 0x38000000u + ((i - 1024) << 13);
    t.exponent[0] = 0;
    for (uint32_t i = 1; i < 31; ++i)
        t.exponent[i] = i << 23;
    t.exponent[31] = 0x47800000u;
    for (uint32_t i = 0; i < 32; ++i)
        t.exponent[32 + i] = t.exponent[i] + 0x80000000u;
    for (uint32_t i = 0; i < 64; ++i)
        t.offset[i] = (i == 0 || i == 32) ? 0 : 1024;
    return t;
}

struct EncodeTables
{
    std::array<uint16_t, 512> base{};
    std::array<uint8_t, 512> shift{};
};

constexpr EncodeTables MakeEncodeTables()
{
    EncodeTables t;
    for (int i = 0; i < 256; ++i)
    {
        uint16_t base = 0;
        uint8_t shift = 24;
        if (i < 103)
        {
            base = 0;
            shift = 24;
        }
        else if (i <= 112)
        {
            base = uint16_t(1u << (i - 103));
            shift = uint8_t(126 - i);
        }
        else if (i <= 142)
        {
            base = uint16_t((i - 112) * 1024);
            shift = 13;
        }
        else if (i <= 254)
        {
            base = 0x7C00;
            shift = 24;
        }
        else
        {
            base = 0x7C00;
            shift = 13;
        }
        t.base[i] = base;
        t.base[i + 256] = uint16_t(base | 0x8000);
        t.shift[i] = shift;
        t.shift[i + 256] = shift;
    }
    return t;
}

inline constexpr DecodeTables kDecode = MakeDecodeTables();

inline constexpr EncodeTables kEncode = MakeEncodeTables();

} // namespace half_tables

// binary32 bits to double, NaN payloads and signalling bits included: widening a NaN would set its
// quiet bit, so a NaN is rebuilt from its bits (rare enough to branch on).
inline double FloatBitsToDouble(uint32_t bits)
{
    const double widened = double(std::bit_cast<float>(bits));
    if (widened != widened) [[unlikely]]
        return std::bit_cast<double>((uint64_t(bits >> 31) << 63) | (uint64_t(0x7FF) << 52) |
                                     (uint64_t(bits & 0x007FFFFFu) << 29));
    return widened;
}

inline double FloatToDouble(float f)
{
    return FloatBitsToDouble(std::bit_cast<uint32_t>(f));
}

// Exact IEEE 754 binary16 to double, NaN payloads and signalling bits included: the table gives
// the binary32 bits, which hold every half exactly.
inline double HalfToDouble(uint16_t code)
{
    const uint32_t e = (code >> 10) & 0x3F, m = code & 0x3FF;
    return FloatBitsToDouble(half_tables::kDecode.mantissa[half_tables::kDecode.offset[e] + m] +
                             half_tables::kDecode.exponent[e]);
}

// A half that is neither infinite nor NaN to double: the table's binary32 value widened.
inline double FiniteHalfToDouble(uint16_t code)
{
    const uint32_t e = (code >> 10) & 0x3F, m = code & 0x3FF;
    return double(std::bit_cast<float>(half_tables::kDecode.mantissa[half_tables::kDecode.offset[e] + m] +
                                       half_tables::kDecode.exponent[e]));
}

// Rounds to the nearest binary32 first, then drops the bits binary16 cannot hold.
inline uint16_t FloatToHalf(float f)
{
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t e = bits >> 23;
    return uint16_t(half_tables::kEncode.base[e] + ((bits & 0x007FFFFFu) >> half_tables::kEncode.shift[e]));
}

inline uint16_t DoubleToHalf(double v)
{
    return FloatToHalf(static_cast<float>(v));
}

// Unsigned 11- and 10-bit floats share the binary16 exponent and the top of its mantissa.
template <unsigned MantissaBits> inline double SmallFloatToDouble(uint64_t field)
{
    return HalfToDouble(uint16_t(field << (10 - MantissaBits)));
}

template <unsigned MantissaBits> inline uint64_t EncodeSmallFloat(double v)
{
    const uint16_t h = DoubleToHalf(v);
    if (h & 0x8000)
        return 0;
    return h >> (10 - MantissaBits);
}

// XR-biased colour: n stands for (n - 384) / 510.
inline double DecodeXr10(uint64_t n)
{
    return (double(n) - 384.0) / 510.0;
}

inline uint64_t EncodeXr10(double v)
{
    const double w = v * 510.0 + 384.0;
    if (w != w || w < 0)
        return 0;
    if (w >= 1024.0)
        return 1023;
    return uint64_t(w);
}

inline double DecodeSharedExponent(uint64_t mantissa, uint64_t exponent)
{
    return std::ldexp(double(mantissa), int(exponent) - 24);
}

// Nine-bit mantissas with one five-bit exponent (bias 15), largest value 511 * 2^7.
struct SharedExponentBits
{
    uint64_t m_red, m_green, m_blue, m_exponent;
};

inline SharedExponentBits EncodeSharedExponent(double r, double g, double b)
{
    constexpr double kMax = 65408.0;
    auto clamp = [](double c) { return c != c ? 0.0 : (c < 0 ? 0.0 : (c > kMax ? kMax : c)); };
    r = clamp(r);
    g = clamp(g);
    b = clamp(b);
    const double m = std::fmax(r, std::fmax(g, b));
    int exponent = 0;
    if (m > 0)
    {
        int e2 = 0;
        std::frexp(m, &e2); // m = f * 2^e2 with f in [0.5, 1): floor(log2 m) = e2 - 1
        exponent = std::max(-16, e2 - 1) + 16;
        if (std::floor(m / std::ldexp(1.0, exponent - 24) + 0.5) == 512.0)
            ++exponent;
    }
    const double scale = std::ldexp(1.0, exponent - 24);
    return {uint64_t(std::floor(r / scale + 0.5)), uint64_t(std::floor(g / scale + 0.5)),
            uint64_t(std::floor(b / scale + 0.5)), uint64_t(exponent)};
}

// A range key for a half or a small unsigned float of Bits bits (exponent and mantissa, plus a sign
// bit above them when Signed): the field's bits and its numeric order as a sign-magnitude integer,
// so that nothing is decoded until the extremes are known. -0 and +0 order alike. A NaN never
// replaces an extreme, and an extreme that is NaN (the first pixel's) is never replaced.
struct FloatBitsKey
{
    int32_t m_lowOrder;
    int32_t m_highOrder;
    uint32_t m_bits;

    bool IsNaN() const { return m_lowOrder == INT32_MAX; } // no number orders that high
};

template <unsigned Bits, bool Signed> inline FloatBitsKey MakeFloatBitsKey(uint64_t field)
{
    constexpr int32_t kInfinity = int32_t(31) << (Bits - 5);
    const int32_t magnitude = int32_t(field & ((uint64_t(1) << Bits) - 1));
    const int32_t order = (Signed && ((field >> Bits) & 1)) ? -magnitude : magnitude;
    const bool nan = magnitude > kInfinity;
    return {nan ? INT32_MAX : order, nan ? INT32_MIN : order, uint32_t(field)};
}

inline void KeepLower(FloatBitsKey& lowest, const FloatBitsKey& k)
{
    if (!lowest.IsNaN() && k.m_lowOrder < lowest.m_lowOrder)
        lowest = k;
}

inline void KeepHigher(FloatBitsKey& highest, const FloatBitsKey& k)
{
    if (!highest.IsNaN() && k.m_highOrder > highest.m_highOrder)
        highest = k;
}

// Range keys compare in their own order; for floating point an ordered comparison, so a NaN never
// replaces an extreme and an extreme seeded with NaN stays NaN.
template <typename K> inline void KeepLower(K& lowest, K k)
{
    if (k < lowest)
        lowest = k;
}

template <typename K> inline void KeepHigher(K& highest, K k)
{
    if (k > highest)
        highest = k;
}

} // namespace Qor
