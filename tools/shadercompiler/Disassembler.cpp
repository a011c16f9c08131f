// DXBC disassembly: token stream decoding with every length checked, and the compiler's listing format.
#include "shadercompiler/Disassembler.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "shadercompiler/DxbcTables.h"

namespace vastel::dxbc
{
namespace
{

// Turns a shader container's token stream into the compiler's text listing. Disassemble parses the
// container, reads its reflection, writes the header and passes the tokens to DisassembleTokens,
// which runs a Listing over them. The Listing walks the stream one instruction at a time, giving
// each a Decoder confined to that instruction's dwords and a Writer that renders the operands, and
// all text is appended to one shared string. Malformed input throws DecodeError, or its subtype
// ListingTooLong, from wherever it is found; DisassembleTokens turns both into a false result and
// an error text.
struct DecodeError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Shared by the exception and by Disassemble's own refusals, so the caller reads the same reason
// whichever stage reached the limit.
std::string TooLongReason()
{
    return "listing beyond " + std::to_string(kMaxListingBytes) + " bytes";
}

// The text reached its limit while it was written: what was written is dropped.
struct ListingTooLong : DecodeError
{
    // Because this derives from DecodeError, a handler for the base would take it too;
    // DisassembleTokens therefore catches this type first, as only this one clears the output.
    ListingTooLong() : DecodeError(TooLongReason()) {}
};

// Indexed by component number, 0 for x to 3 for w, for masks, swizzles and the precise marker
// alike.
constexpr const char* kComponents = "xyzw";
// A relative index is an operand that may hold relative indexes of its own. The outermost operand
// is depth 0, so depths 0 to 4 are read and a fifth nested level is refused, which bounds the
// recursion in both reading and writing.
constexpr int kMaxRelativeDepth = 4;

// The order of the names is the encoding. Callers pass a five-bit field, so codes 13 to 31 can
// arrive and take the fallback.
const char* ResourceDimension(uint32_t d)
{
    static const char* const names[] = {
        "unknown",          "buffer",      "texture1d",        "texture2d",      "texture2dms",
        "texture3d",        "texturecube", "texture1darray",   "texture2darray", "texture2dmsarray",
        "texturecubearray", "raw_buffer",  "structured_buffer"};
    return d < std::size(names) ? names[d] : "unknown";
}

// Callers pass four bits, so 10 to 15 fall outside the table and read as "unknown".
const char* ReturnType(uint32_t t)
{
    static const char* const names[] = {"unknown", "unorm", "snorm",  "sint",      "uint",
                                        "float",   "mixed", "double", "continued", "unused"};
    return t < std::size(names) ? names[t] : "unknown";
}

// Takes a whole dword straight from the stream, unmasked, so the range test is what keeps the
// table access in bounds.
const char* SystemValueName(uint32_t v)
{
    static const char* const names[] = {"undefined",
                                        "position",
                                        "clip_distance",
                                        "cull_distance",
                                        "rendertarget_array_index",
                                        "viewport_array_index",
                                        "vertex_id",
                                        "primitive_id",
                                        "instance_id",
                                        "is_front_face",
                                        "sampleIndex",
                                        "finalQuadUeq0EdgeTessFactor",
                                        "finalQuadVeq0EdgeTessFactor",
                                        "finalQuadUeq1EdgeTessFactor",
                                        "finalQuadVeq1EdgeTessFactor",
                                        "finalQuadUInsideTessFactor",
                                        "finalQuadVInsideTessFactor",
                                        "finalTriUeq0EdgeTessFactor",
                                        "finalTriVeq0EdgeTessFactor",
                                        "finalTriWeq0EdgeTessFactor",
                                        "finalTriInsideTessFactor",
                                        "finalLineDetailTessFactor",
                                        "finalLineDensityTessFactor"};
    return v < std::size(names) ? names[v] : "undefined";
}

const char* Interpolation(uint32_t m)
{
    static const char* const names[] = {"undefined",
                                        "constant",
                                        "linear",
                                        "linear centroid",
                                        "linear noperspective",
                                        "linear noperspective centroid",
                                        "linear sample",
                                        "linear noperspective sample"};
    return m < std::size(names) ? names[m] : "undefined";
}

// Text goes straight into the listing: no temporary string per token.
void PutU(std::string& out, uint64_t v)
{
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code needs no test.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

// For short pieces only: formatted text beyond 127 characters is cut.
template <typename... Args> void PutF(std::string& out, const char* fmt, Args... args)
{
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, fmt, args...);
    // snprintf returns the length it wanted, not what it stored, so 200 wanted characters must be
    // reduced to the 127 present. A negative result appends nothing.
    out.append(buffer, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof buffer - 1));
}

// Copies the bit pattern rather than casting a pointer, which would break the aliasing rules:
// 0x3F800000 becomes 1.0.
float AsFloat(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The compiler's runtime writes "%f" with at most 17 significant digits and zeros after them, where the C
// library here would write every digit of the binary value.
void PutFixed(std::string& out, double v)
{
    char buffer[400];
    // Infinities and NaNs have no exponent part for the digit handling below to find, so they are
    // left to the C library.
    if (!std::isfinite(v))
    {
        PutF(out, "%f", v);
        return;
    }
    // Below 1e17 the integer part has at most 17 digits, so no zeros need to be made up.
    if (std::fabs(v) < 1e17)
    {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
        out.append(buffer, r.ptr);
        return;
    }
    // [-]d.dddddddddddddddde+XXX: the 17 digits, then zeros up to the decimal point.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 16);
    const char* e = std::find(buffer, r.ptr, 'e');
    const char* at = buffer;
    if (*at == '-')
        out += *at++;
    out += *at++;
    if (at < e)
        out.append(at + 1, e); // past the decimal point
    int exponent = 0;
    // std::from_chars accepts a minus sign but no plus, so for "e+21" parsing starts after the
    // plus.
    if (e < r.ptr)
        std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
    // The 17 digits cover exponents up to 16, and each power above that needs one zero. For 2^70,
    // 1.1805916207174113e+21 gives 21 - 16 = 5 zeros: 1180591620717411300000.000000.
    out.append(size_t(std::clamp(exponent - 16, 0, 400)), '0');
    out += ".000000";
}

// Widening a float to double is exact, so the digits printed are those of the 32-bit value.
void PutFloat(std::string& out, uint32_t v)
{
    PutFixed(out, double(AsFloat(v)));
}

// Integers read as signed decimals while small in magnitude; larger ones, of either sign and whatever the
// operation's signedness, as bit patterns.
void PutInt(std::string& out, uint32_t v)
{
    // Examples: 0xFFFFFFFF is -1 and prints as "-1"; 10000 is just outside the range and prints as
    // "0x00002710".
    const auto s = static_cast<int32_t>(v);
    if (s > -10000 && s < 10000)
    {
        // The range test above leaves at most five characters, as in "-9999".
        char buffer[8];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, s);
        out.append(buffer, r.ptr);
        return;
    }
    // All ten characters are filled and there is no terminator, so the append must give the size.
    char hex[10] = {'0', 'x'};
    for (int i = 0; i < 8; ++i)
        hex[2 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 0xF];
    out.append(hex, sizeof hex);
}

// Without a type: a value whose exponent is neither all zeros nor all ones is taken as a float, and so is
// negative zero.
void PutUntyped(std::string& out, uint32_t v)
{
    // Examples: 0x3F800000 has exponent 127 and prints as 1.000000; 5 has exponent 0 and prints as
    // 5; 0x7F800000 has exponent 255 and stays a bit pattern, so infinity is never printed by this
    // path.
    const uint32_t exponent = (v >> 23) & 0xFF;
    if ((exponent != 0 && exponent != 0xFF) || v == 0x80000000u)
        PutFloat(out, v);
    else
        PutInt(out, v);
}

void PutNumber(std::string& out, uint32_t v, NumberKind kind)
{
    switch (kind)
    {
    case NumberKind::Float:
        PutFloat(out, v);
        break;
    case NumberKind::Int:
    case NumberKind::Uint:
    case NumberKind::Bits:
        PutInt(out, v);
        break;
    // Untyped values come here, as does every kind not listed above.
    default:
        PutUntyped(out, v);
        break;
    }
}

// One decoded operand. The type decides which fields count: values for 32-bit immediates, values64
// for 64-bit ones, index for the rest. It can be moved but not copied, since each index owns its
// relative operand.
struct Operand
{
    OperandType type = OperandType::Temp;
    // ReadOperand stores N as 5, so a test against 4 picks out exactly the four-component form.
    uint32_t components = 0; // 0, 1, 4 or N
    // 0 means mask is in use, 1 means all four swizzle entries are, and anything else means a
    // single component held in swizzle[0].
    uint32_t selection = 0;
    uint32_t mask = 0;
    uint8_t swizzle[4] = {};
    // As the Writer renders it, 1 is negation, 2 the absolute value and 3 the negated absolute
    // value.
    uint32_t modifier = 0;
    uint32_t indexCount = 0;
    // The immediate part and the register added to it; a null relative means a plain number. The
    // count comes from a two-bit field, so three entries are enough.
    struct Index
    {
        uint64_t value = 0;
        std::unique_ptr<Operand> relative;
    } index[3];
    uint32_t values[4] = {};
    uint64_t values64[2] = {};
};

// A cursor over the tokens from begin up to, not including, end. Positions are absolute in the
// whole stream, and end must not exceed the span's size: Next tests against end alone.
class Decoder
{
public:
    Decoder(std::span<const uint32_t> tokens, size_t begin, size_t end)
        : m_t(tokens), m_pos(begin), m_end(end)
    {
    }

    // Throws at the end of the range instead of running on into the next instruction's tokens, so
    // callers can read without testing lengths first.
    uint32_t Next()
    {
        if (m_pos >= m_end)
            throw DecodeError("instruction shorter than its operands");
        return m_t[m_pos++];
    }
    bool AtEnd() const { return m_pos >= m_end; }
    // An instruction's length may cover zero dwords after its operands; no operand token is zero.
    bool AtPadding() const { return m_pos < m_end && m_t[m_pos] == 0; }
    size_t Position() const { return m_pos; }
    size_t End() const { return m_end; }
    // Reads at an absolute position without moving the cursor or testing the range; the caller
    // keeps the index below End().
    uint32_t At(size_t i) const { return m_t[i]; }

    // Reads in stream order: the operand token, its extended tokens, the immediate values, then
    // the indexes. Just the recursive calls below pass a depth.
    Operand ReadOperand(int depth = 0)
    {
        if (depth > kMaxRelativeDepth)
            throw DecodeError("relative addressing nested too deep");
        Operand op;
        const uint32_t token = Next();
        const uint32_t numComponents = token & 3;
        // The two-bit field is a code, not a count: 2 means four components, and 3 means N, kept
        // as 5.
        op.components = numComponents == 0 ? 0 : numComponents == 1 ? 1 : numComponents == 2 ? 4 : 5;
        op.selection = (token >> 2) & 3;
        if (op.components == 4)
        {
            // Mask and swizzle share the bits from 4 up. A mask has one bit per component; a
            // swizzle has two, so 0xE4 in that field reads 0, 1, 2, 3, which is xyzw.
            if (op.selection == 0)
                op.mask = (token >> 4) & 0xF;
            else if (op.selection == 1)
                for (int i = 0; i < 4; ++i)
                    op.swizzle[i] = (token >> (4 + 2 * i)) & 3;
            else
                op.swizzle[0] = (token >> 4) & 3;
        }
        // Eight bits are taken as they come, so the value may name no known type; code that
        // indexes a table with it must test the range.
        op.type = OperandType((token >> 12) & 0xFF);
        op.indexCount = (token >> 20) & 3;
        bool extended = token >> 31;
        while (extended)
        {
            // Each extended token says in its top bit whether another follows. Kinds other than 1
            // are still consumed, as the values and indexes after them would otherwise be read
            // from the wrong place.
            const uint32_t ext = Next();
            if ((ext & 0x3F) == 1)
                op.modifier = (ext >> 6) & 0xFF;
            extended = ext >> 31;
        }
        if (op.type == OperandType::Immediate32)
        {
            // Any form other than four components carries one value here. Writer::Operand applies
            // the same rule and the two must agree.
            const uint32_t n = op.components == 4 ? 4 : 1;
            for (uint32_t i = 0; i < n; ++i)
                op.values[i] = Next();
        }
        else if (op.type == OperandType::Immediate64)
        {
            const uint32_t n = op.components == 4 ? 2 : 1;
            for (uint32_t i = 0; i < n; ++i)
            {
                // The low dword comes first. It is read in a statement of its own because the
                // order in which the two sides of an | are evaluated is not fixed.
                const uint64_t lo = Next();
                op.values64[i] = lo | uint64_t(Next()) << 32;
            }
        }
        for (uint32_t i = 0; i < op.indexCount; ++i)
        {
            // Three bits for each index, starting at bits 22, 25 and 28, which ends just below the
            // extended flag in bit 31.
            const uint32_t rep = (token >> (22 + 3 * i)) & 7;
            Operand::Index& index = op.index[i];
            switch (rep)
            {
            case 0:
                index.value = Next();
                break;
            case 1:
                // In an index the high dword comes first, the reverse of a 64-bit immediate. Two
                // statements keep the reads in that order.
                index.value = uint64_t(Next()) << 32;
                index.value |= Next();
                break;
            case 2:
                index.relative = std::make_unique<Operand>(ReadOperand(depth + 1));
                break;
            case 3:
                // When an index has both parts, the immediate precedes the relative operand's
                // tokens.
                index.value = Next();
                index.relative = std::make_unique<Operand>(ReadOperand(depth + 1));
                break;
            case 4:
                index.value = uint64_t(Next()) << 32;
                index.value |= Next();
                index.relative = std::make_unique<Operand>(ReadOperand(depth + 1));
                break;
            default:
                // The length of an unknown form is unknown too, so nothing after it in the
                // instruction could be placed.
                throw DecodeError("unknown index representation");
            }
        }
        return op;
    }

private:
    std::span<const uint32_t> m_t;
    size_t m_pos;
    size_t m_end;
};

// Renders decoded operands as text. It appends to the string it is given and holds only the shader
// model flag, so one instance serves a whole instruction.
class Writer
{
public:
    explicit Writer(bool sm51) : m_sm51(sm51) {}

    // This method hides the type of the same name inside the class, which is why the parameters
    // say "struct Operand". The kind affects how 32-bit immediates are printed and nothing else.
    void Operand(std::string& o, const struct Operand& op, NumberKind kind) const
    {
        // The sign goes outside the bars, so modifier 3 gives -|...|.
        if (op.modifier == 1 || op.modifier == 3)
            o += '-';
        if (op.modifier >= 2)
            o += '|';
        if (op.type == OperandType::Immediate32)
        {
            const uint32_t n = op.components == 4 ? 4 : 1;
            // Declarations and shader messages pass None, which prints as untyped. Untyped lists
            // are separated by a bare comma and typed ones by a comma and a blank: l(1,2,3,4)
            // against l(1, 2, 3, 4).
            const NumberKind k = kind == NumberKind::None ? NumberKind::Untyped : kind;
            const std::string_view sep = k == NumberKind::Untyped ? "," : ", ";
            o += "l(";
            for (uint32_t i = 0; i < n; ++i)
            {
                if (i)
                    o += sep;
                PutNumber(o, op.values[i], k);
            }
            o += ')';
        }
        else if (op.type == OperandType::Immediate64)
        {
            // Two doubles fill four components; the written form is d(1.000000l, 2.000000l).
            const uint32_t n = op.components == 4 ? 2 : 1;
            o += "d(";
            for (uint32_t i = 0; i < n; ++i)
            {
                double d;
                std::memcpy(&d, &op.values64[i], 8);
                if (i)
                    o += ", ";
                PutFixed(o, d);
                o += 'l';
            }
            o += ')';
        }
        else
        {
            Name(o, op);
        }
        // Comes before the closing bar, so the component selection stands inside the absolute
        // value.
        Selection(o, op);
        if (op.modifier >= 2)
            o += '|';
    }

    // A declared range of shader model 5.1: id, then [first:last] with "*" for an unbounded last.
    void RangeName(std::string& o, const struct Operand& op) const
    {
        Prefix(o, op.type);
        PutU(o, op.index[0].value);
        // Without all three indexes there is no range and the id stands alone. Id 3 with range 0
        // to 5 gives "3[0:5]" after the prefix.
        if (op.indexCount >= 3)
        {
            o += '[';
            PutU(o, op.index[1].value);
            o += ':';
            if (op.index[2].value == 0xFFFFFFFF)
                o += '*';
            else
                PutU(o, op.index[2].value);
            o += ']';
        }
    }

    // The register and its indexes, without a component selection.
    void Name(std::string& o, const struct Operand& op) const
    {
        Prefix(o, op.type);
        const auto code = uint32_t(op.type);
        // The type comes unchecked from the stream, so the table is consulted only for codes it
        // covers.
        const bool alone = code < std::size(kOperands) && kOperands[code].alone;
        const bool allBracketed = alone || (op.type == OperandType::Input && op.indexCount == 2);
        for (uint32_t i = 0; i < op.indexCount; ++i)
        {
            const auto& index = op.index[i];
            // The first index normally joins the prefix and later ones take brackets: 3 and 5 give
            // "3[5]", or "[3][5]" when all are bracketed. A relative first index is an expression,
            // so it is bracketed in either case.
            if (i == 0 && !allBracketed && !index.relative)
                PutU(o, index.value);
            else
            {
                o += '[';
                IndexText(o, index);
                o += ']';
            }
        }
    }

private:
    void Selection(std::string& o, const struct Operand& op) const
    {
        // Immediates show their values, and the other component forms have nothing to select from.
        if (op.components != 4 || op.type == OperandType::Immediate32 || op.type == OperandType::Immediate64)
            return;
        if (op.selection == 0)
        {
            // With an empty mask even the dot is left out.
            if (op.mask == 0)
                return;
            o += '.';
            for (int i = 0; i < 4; ++i)
                if (op.mask & (1u << i))
                    o += kComponents[i];
        }
        else if (op.selection == 1)
        {
            // All four letters are written even when they repeat, as in .xxxx.
            o += '.';
            for (int i = 0; i < 4; ++i)
                o += kComponents[op.swizzle[i]];
        }
        else
        {
            o += '.';
            o += kComponents[op.swizzle[0]];
        }
    }

    void Prefix(std::string& o, OperandType type) const
    {
        const auto code = uint32_t(type);
        if (code >= std::size(kOperands))
        {
            o += "unknown";
            return;
        }
        const OperandInfo& info = kOperands[code];
        // An empty prefix51 means that shader model 5.1 uses the ordinary prefix.
        o += m_sm51 && *info.prefix51 ? info.prefix51 : info.prefix;
    }

    // For a relative index this calls Operand, which comes back here for any index inside it. The
    // depth limit in ReadOperand ends that recursion.
    void IndexText(std::string& o, const struct Operand::Index& index) const
    {
        if (!index.relative)
        {
            PutU(o, index.value);
            return;
        }
        // A relative index shows its immediate part even when the token stream has none.
        Operand(o, *index.relative, NumberKind::Int);
        o += " + ";
        PutU(o, index.value);
    }

    bool m_sm51;
};

constexpr uint32_t kShaderMessage = 0x00200102, kShaderError = 0x00200103;

// Writes one token stream as text. It keeps a view of the tokens and a reference to the output, so
// both must outlive it, and its indentation carries over from each instruction to the next.
class Listing
{
public:
    Listing(std::span<const uint32_t> tokens, std::string& out) : m_tokens(tokens), m_out(out) {}

    // Reads the two header tokens, then steps through the instructions. The text is appended after
    // whatever the output already holds.
    void Run()
    {
        if (m_tokens.size() < 2)
            throw DecodeError("token stream shorter than its header");
        const uint32_t version = m_tokens[0];
        const uint32_t program = version >> 16;
        static const char* const programs[] = {"ps", "vs", "gs", "hs", "ds", "cs"};
        if (program >= std::size(programs))
            throw DecodeError("unknown program type");
        // The program type is in the high half of the token and the version in two four-bit fields
        // below: 0x00010051 is vs_5_1, which also turns on the 5.1 forms.
        m_major = (version >> 4) & 0xF;
        m_minor = version & 0xF;
        m_sm51 = m_major > 5 || (m_major == 5 && m_minor >= 1);
        m_out.reserve(std::min<uint64_t>(m_out.size() + m_tokens.size() * 12, kMaxListingBytes + 1));
        PutF(m_out, "%s_%u_%u\n", programs[program], m_major, m_minor);
        // The header's length counts dwords from the start of the stream, header included. A
        // length beyond the span is cut to it, and tokens after a shorter one are ignored; 0 or 1
        // leaves just the version line.
        const size_t length = std::min<size_t>(m_tokens[1], m_tokens.size());
        size_t at = 2;
        while (at < length)
        {
            const uint32_t token = m_tokens[at];
            // Seven bits allow at most 127 dwords, which is why custom data keeps its length in a
            // full dword.
            size_t size = (token >> 24) & 0x7F;
            if (Opcode(token & 0x7FF) ==
                Opcode::Customdata) // custom data carries its length in the next token
            {
                if (at + 1 >= length)
                    throw DecodeError("custom data without its length");
                size = m_tokens[at + 1];
            }
            // A size of zero would never advance the loop. Comparing with length - at cannot wrap,
            // since at is below length here.
            if (size == 0 || size > length - at)
                throw DecodeError("instruction length outside the token stream");
            Instruction(at, at + size);
            Check();
            // The step follows the stated length and not what was decoded, so unread dwords in an
            // instruction do no harm.
            at += size;
        }
    }

private:
    // The text is held to its limit as it grows: nesting alone makes every line longer than the last, so
    // a small container could otherwise build a text of the square of its size before it is refused.
    void Check(size_t more = 0) const
    {
        // The first test also protects the second, whose subtraction would wrap once the text is
        // past the limit. A text of exactly the limit passes.
        if (m_out.size() > kMaxListingBytes || more > kMaxListingBytes - m_out.size())
            throw ListingTooLong();
    }

    void Indent()
    {
        // Tested before the blanks are appended, so an indentation that would not fit is never
        // built.
        Check(size_t(m_indent) * 2);
        m_out.append(size_t(m_indent) * 2, ' ');
    }

    // Four bits per component, lowest first: 0x5555 gives (float,float,float,float).
    void ReturnTypes(uint32_t token)
    {
        m_out += '(';
        for (int i = 0; i < 4; ++i)
        {
            if (i)
                m_out += ',';
            m_out += ReturnType((token >> (4 * i)) & 0xF);
        }
        m_out += ')';
    }

    // Only 5.1 declarations carry this dword. Reading it moves the decoder, so the call has to
    // come after the declaration's other dwords are read.
    void Space(Decoder& d)
    {
        if (!m_sm51)
            return;
        m_out += ", space=";
        PutU(m_out, d.Next());
    }

    // In 5.1 the operand's indexes are an id and a range; in older models it is an ordinary
    // operand.
    void Resource(const Operand& op, const Writer& w)
    {
        if (m_sm51)
            w.RangeName(m_out, op);
        else
            w.Operand(m_out, op, NumberKind::None);
    }

    void Plain(Decoder& d, const Writer& w)
    {
        const Operand op = d.ReadOperand();
        w.Operand(m_out, op, NumberKind::None);
    }

    // A list of numbered names read from count dwords: {ft0, ft1}.
    void IdList(Decoder& d, uint32_t count, const char* prefix)
    {
        // The count comes from the stream. If it claims more than the instruction holds, Next
        // throws, so the loop cannot outrun the data.
        m_out += " = {";
        for (uint32_t i = 0; i < count; ++i)
        {
            if (i)
                m_out += ", ";
            m_out += prefix;
            PutU(m_out, d.Next());
        }
        m_out += '}';
    }

    // Dwords must be read in stream order even where the text wants another, so several cases read
    // first and write afterwards. Each case leaves its line open for the newline at the end.
    void Declaration(Opcode opcode, uint32_t token, Decoder& d, const Writer& w)
    {
        // Custom data writes its own line or none at all, so it must not reach the shared newline.
        if (opcode == Opcode::Customdata)
        {
            CustomData(token, d, w);
            return;
        }
        // Instruction has already checked that this opcode is in the table and has a name.
        const char* name = kOpcodes[uint32_t(opcode)].name;
        switch (opcode)
        {
        case Opcode::DclResource:
        {
            const uint32_t dim = (token >> 11) & 0x1F;
            m_out += "dcl_resource_";
            m_out += ResourceDimension(dim);
            // Only the two multisampled dimensions show a sample count, as in texture2dms(4).
            if (dim == 4 || dim == 9)
                PutF(m_out, "(%u)", (token >> 16) & 0x7F);
            const Operand op = d.ReadOperand();
            // Follows the operand in the stream but precedes it in the text, so both are read
            // before either is written.
            const uint32_t types = d.Next();
            m_out += ' ';
            ReturnTypes(types);
            m_out += ' ';
            Resource(op, w);
            Space(d);
            break;
        }
        case Opcode::DclConstantbuffer:
        {
            // The register and its size only: the operand's swizzle is not part of the declaration.
            const Operand op = d.ReadOperand();
            const char* access = (token >> 11) & 1 ? "dynamicIndexed" : "immediateIndexed";
            m_out += name;
            m_out += ' ';
            if (m_sm51)
            {
                // In 5.1 the size is a dword after the operand, followed by the space. Older
                // models have neither, and there the size appears with the operand's indexes
                // through Name.
                const uint32_t size = d.Next();
                w.RangeName(m_out, op);
                PutF(m_out, "[%u], %s", size, access);
                Space(d);
            }
            else
            {
                w.Name(m_out, op);
                m_out += ", ";
                m_out += access;
            }
            break;
        }
        case Opcode::DclSampler:
        {
            static const char* const modes[] = {"mode_default", "mode_comparison", "mode_mono"};
            const uint32_t mode = (token >> 11) & 0xF;
            const Operand op = d.ReadOperand();
            m_out += name;
            m_out += ' ';
            Resource(op, w);
            m_out += ", ";
            m_out += mode < 3 ? modes[mode] : "mode_unknown";
            Space(d);
            break;
        }
        case Opcode::DclIndexrange:
            m_out += name;
            m_out += ' ';
            Plain(d, w);
            m_out += ' ';
            PutU(m_out, d.Next());
            break;
        case Opcode::DclOutputtopology:
        {
            static const char* const t[] = {
                "undefined",     "pointlist",     "linelist",         "linestrip",        "trianglelist",
                "trianglestrip", "undefined",     "undefined",        "undefined",        "undefined",
                "linelist_adj",  "linestrip_adj", "trianglelist_adj", "trianglestrip_adj"};
            const uint32_t v = (token >> 11) & 0x7F;
            m_out += name;
            m_out += ' ';
            m_out += v < std::size(t) ? t[v] : "undefined";
            m_out += ' '; // the compiler's trailing blank
            break;
        }
        case Opcode::DclInputprimitive:
        {
            static const char* const p[] = {"undefined", "point",     "line",    "triangle",
                                            "undefined", "undefined", "lineadj", "triangleadj"};
            const uint32_t v = (token >> 11) & 0x3F;
            m_out += name;
            // Codes 8 to 39 are patches of 1 to 32 control points, so 8 gives patch1 and 39 gives
            // patch32.
            if (v >= 8 && v <= 39)
                PutF(m_out, " patch%u ", v - 7);
            else
            {
                m_out += ' ';
                m_out += v < 8 ? p[v] : "undefined";
                m_out += ' ';
            }
            break;
        }
        case Opcode::DclMaxout:
        case Opcode::DclTemps:
        case Opcode::DclHsForkPhaseInstanceCount:
        case Opcode::DclHsJoinPhaseInstanceCount:
        case Opcode::DclGsinstances:
            m_out += name;
            m_out += ' ';
            PutU(m_out, d.Next());
            break;
        case Opcode::DclInput:
        case Opcode::DclOutput:
        case Opcode::DclStream:
            m_out += name;
            m_out += ' ';
            Plain(d, w);
            break;
        case Opcode::DclInputSgv:
        case Opcode::DclInputSiv:
        case Opcode::DclOutputSgv:
        case Opcode::DclOutputSiv:
        case Opcode::DclInputPsSgv: // a system value a pixel shader reads is not interpolated
            m_out += name;
            m_out += ' ';
            Plain(d, w);
            m_out += ", ";
            m_out += SystemValueName(d.Next());
            break;
        case Opcode::DclInputPs:
        case Opcode::DclInputPsSiv:
            m_out += name;
            m_out += ' ';
            m_out += Interpolation((token >> 11) & 0xF);
            m_out += ' ';
            Plain(d, w);
            if (opcode == Opcode::DclInputPsSiv)
            {
                m_out += ", ";
                m_out += SystemValueName(d.Next());
            }
            break;
        case Opcode::DclIndexableTemp:
        {
            // Separate declarators are evaluated left to right, so the three reads happen in
            // stream order. As arguments of one call their order would not be fixed.
            const uint32_t reg = d.Next(), count = d.Next(), comps = d.Next();
            m_out += name;
            PutF(m_out, " x%u[%u], %u", reg, count, comps);
            break;
        }
        case Opcode::DclGlobalFlags:
        {
            static const char* const flags[] = {"refactoringAllowed",         "enableDoublePrecisionFloatOps",
                                                "forceEarlyDepthStencil",     "enableRawAndStructuredBuffers",
                                                "skipOptimization",           "enableMinimumPrecision",
                                                "enable11_1DoubleExtensions", "enable11_1ShaderExtensions"};
            m_out += name;
            m_out += ' ';
            bool first = true;
            // Flag i sits in bit 11 + i: bits 11 and 14 give "refactoringAllowed |
            // enableRawAndStructuredBuffers".
            for (int i = 0; i < 8; ++i)
                if (token & (1u << (11 + i)))
                {
                    if (!first)
                        m_out += " | ";
                    m_out += flags[i];
                    first = false;
                }
            break;
        }
        case Opcode::DclFunctionBody:
            m_out += name;
            PutF(m_out, " fb%u", d.Next());
            break;
        case Opcode::DclFunctionTable:
        {
            const uint32_t table = d.Next(), count = d.Next();
            m_out += name;
            PutF(m_out, " ft%u", table);
            IdList(d, count, "fb");
            break;
        }
        case Opcode::DclInterface:
        {
            // fp<id>[array length][call sites] = {the function tables}
            const uint32_t id = d.Next(), callSites = d.Next(), lengths = d.Next();
            m_out += name;
            if ((token >> 11) & 1)
                m_out += "_dynamicindexed";
            // One dword holds two counts: 0x00020003 is an array length of 2 and a list of three
            // tables. The call sites are read before it but written after it.
            PutF(m_out, " fp%u[%u][%u]", id, lengths >> 16, callSites);
            IdList(d, lengths & 0xFFFF, "ft");
            break;
        }
        case Opcode::DclInputControlPointCount:
        case Opcode::DclOutputControlPointCount:
            m_out += name;
            m_out += ' ';
            // The count is in the opcode token itself; no dword follows.
            PutU(m_out, (token >> 11) & 0x3F);
            break;
        case Opcode::DclTessellatorDomain:
        {
            static const char* const v[] = {"domain_undefined", "domain_isoline", "domain_tri",
                                            "domain_quad"};
            m_out += name;
            m_out += ' ';
            // Two bits select among exactly four names, so no range test is needed. The three-bit
            // tables below are filled up to eight entries for the same reason, and must stay that
            // long.
            m_out += v[(token >> 11) & 3];
            break;
        }
        case Opcode::DclTessellatorPartitioning:
        {
            static const char* const v[] = {
                "partitioning_undefined",      "partitioning_integer",         "partitioning_pow2",
                "partitioning_fractional_odd", "partitioning_fractional_even", "partitioning_undefined",
                "partitioning_undefined",      "partitioning_undefined"};
            m_out += name;
            m_out += ' ';
            m_out += v[(token >> 11) & 7];
            break;
        }
        case Opcode::DclTessellatorOutputPrimitive:
        {
            static const char* const v[] = {"output_undefined",   "output_point",        "output_line",
                                            "output_triangle_cw", "output_triangle_ccw", "output_undefined",
                                            "output_undefined",   "output_undefined"};
            m_out += name;
            m_out += ' ';
            m_out += v[(token >> 11) & 7];
            break;
        }
        case Opcode::DclHsMaxTessfactor:
            m_out += name;
            m_out += " l(";
            PutFloat(m_out, d.Next());
            m_out += ')';
            break;
        case Opcode::DclThreadGroup:
        {
            const uint32_t x = d.Next(), y = d.Next(), z = d.Next();
            m_out += name;
            PutF(m_out, " %u, %u, %u", x, y, z);
            break;
        }
        case Opcode::DclUavTyped:
        {
            m_out += "dcl_uav_typed_";
            m_out += ResourceDimension((token >> 11) & 0x1F);
            if (token & (1u << 16))
                m_out += "_glc";
            const Operand op = d.ReadOperand();
            const uint32_t types = d.Next();
            m_out += ' ';
            ReturnTypes(types);
            m_out += ' ';
            Resource(op, w);
            Space(d);
            break;
        }
        case Opcode::DclUavRaw:
        case Opcode::DclUavStructured:
        case Opcode::DclResourceRaw:
        case Opcode::DclResourceStructured:
        {
            m_out += name;
            const bool uav = opcode == Opcode::DclUavRaw || opcode == Opcode::DclUavStructured;
            // The bit is looked at for UAVs only; the read-only declarations ignore it.
            if (uav && (token & (1u << 16)))
                m_out += "_glc";
            const Operand op = d.ReadOperand();
            m_out += ' ';
            Resource(op, w);
            // The raw forms have no such dword. Reading one for them would take the space that
            // Space expects in 5.1.
            if (opcode == Opcode::DclUavStructured || opcode == Opcode::DclResourceStructured)
            {
                m_out += ", ";
                PutU(m_out, d.Next());
            }
            // The compiler ends a read-only structured declaration with a blank (the UAV form has none).
            if (opcode == Opcode::DclResourceStructured && !m_sm51)
                m_out += ' ';
            Space(d);
            break;
        }
        case Opcode::DclTgsmRaw:
            m_out += name;
            m_out += ' ';
            Plain(d, w);
            m_out += ", ";
            PutU(m_out, d.Next());
            break;
        case Opcode::DclTgsmStructured:
        {
            m_out += name;
            m_out += ' ';
            Plain(d, w);
            const uint32_t stride = d.Next(), count = d.Next();
            PutF(m_out, ", %u, %u", stride, count);
            break;
        }
        default:
            // Operands, if there are any, stay unread; Run still moves on by the full instruction
            // length.
            m_out += name;
            break;
        }
        m_out += '\n';
    }

    void CustomData(uint32_t token, Decoder& d, const Writer& w)
    {
        // Everything above the opcode is the kind, since custom data does not keep its length in
        // this token.
        const uint32_t kind = token >> 11;
        const uint32_t length = d.Next();
        if (kind == 3)
            ImmediateConstantBuffer(d, length);
        else if (kind == 4)
            ShaderMessage(d, w);
        // Comments, debug data and opaque blocks are not part of the listing.
    }

    void ImmediateConstantBuffer(Decoder& d, uint32_t length)
    {
        // The length includes the token and the length dword, so 10 means two vectors. It is at
        // least 2 here, because reading the length would already have thrown for 1, and the
        // subtraction cannot wrap.
        if ((length - 2) % 4 != 0)
            throw DecodeError("immediate constant buffer not made of vectors");
        m_out += "dcl_immediateConstantBuffer {";
        for (uint32_t v = 0; v < (length - 2) / 4; ++v)
        {
            // One buffer may be very long and Run only checks between instructions, so each vector
            // is checked here.
            Check();
            // The blanks line up later vectors under the first one.
            if (v)
                m_out.append(",\n                             ");
            m_out += " {";
            for (int c = 0; c < 4; ++c)
            {
                m_out += c ? ", " : " ";
                PutUntyped(m_out, d.Next());
            }
            m_out += '}';
        }
        m_out += " }\n";
    }

    // printf and errorf: the message's text as written, then the operands it formats.
    void ShaderMessage(Decoder& d, const Writer& w)
    {
        // The stream holds five header dwords, then the operand tokens, then the text. The listing
        // shows the text first, so the text is read by position while the decoder stays at the
        // operands.
        const uint32_t id = d.Next();
        d.Next(); // text or printf-style format: listed alike
        const uint32_t characters = d.Next(), operands = d.Next(), operandLength = d.Next();
        // Counted in dwords. Testing it first guarantees that the text position computed next is
        // not past the end of the message.
        if (operandLength > d.End() - d.Position())
            throw DecodeError("shader message operands outside the message");
        const size_t textAt = d.Position() + operandLength;
        // Messages with another id produce no line, but only after their operand length has been
        // checked.
        if (id != kShaderMessage && id != kShaderError)
            return;
        Indent();
        m_out += id == kShaderError ? "errorf \"" : "printf \"";
        // The text stops at the stated character count, at the end of the message or at a zero
        // byte, whichever comes first.
        const size_t bytes = (d.End() - textAt) * 4;
        for (size_t i = 0; i < std::min<size_t>(characters, bytes); ++i)
        {
            // Four characters to a dword, lowest byte first: 0x64636261 reads "abcd".
            const auto c = static_cast<unsigned char>(d.At(textAt + i / 4) >> (8 * (i % 4)));
            if (c == 0)
                break;
            // Escapes at most double a character, so no more than about 8 KiB is added between two
            // checks.
            if (i % 4096 == 0)
                Check();
            switch (c)
            {
            case '\n':
                m_out += "\\n";
                break;
            case '\t':
                m_out += "\\t";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            default:
                m_out += c >= 0x20 && c < 0x7F ? char(c) : '.';
                break;
            }
        }
        m_out += '"';
        // Confined to the operand tokens, so a malformed operand throws instead of reading the
        // text as tokens.
        Decoder inner(m_tokens, d.Position(), textAt);
        for (uint32_t i = 0; i < operands && !inner.AtEnd(); ++i)
        {
            m_out += ", ";
            w.Operand(m_out, inner.ReadOperand(), NumberKind::None);
        }
        m_out += '\n';
    }

    // Handles the dwords from begin to end, a range Run has already checked. Declarations and
    // phase markers return early; the rest become one indented line of name, suffixes and
    // operands.
    void Instruction(size_t begin, size_t end)
    {
        Decoder d(m_tokens, begin, end);
        const uint32_t token = d.Next();
        const uint32_t code = token & 0x7FF;
        // The table can have entries without a name as well as an end, and both count as unknown.
        if (code >= std::size(kOpcodes) || !kOpcodes[code].name)
            throw DecodeError("unknown opcode");
        const auto opcode = Opcode(code);
        const OpcodeInfo& info = kOpcodes[code];
        const Writer w(m_sm51);
        if (info.kind == OpcodeKind::Declaration)
        {
            Declaration(opcode, token, d, w);
            return;
        }
        if (info.kind == OpcodeKind::Phase)
        {
            // Each phase starts again at the left margin, whatever nesting the instructions before
            // it left open.
            m_indent = 0;
            m_out += info.name;
            m_out += " \n";
            return;
        }
        // What the extended tokens add to the name; their text is at most a few dozen characters.
        char aoffimmi[48] = "", dimension[48] = "", types[64] = "";
        bool extended = token >> 31;
        while (extended)
        {
            const uint32_t ext = d.Next();
            switch (ext & 0x3F)
            {
            case 1:
            {
                // Moves a four-bit field to the top of the word and back down with its sign, so
                // 0xF becomes -1 and 0x8 becomes -8.
                const auto offset = [&](int shift) { return int32_t(ext << (28 - shift)) >> 28; };
                std::snprintf(aoffimmi, sizeof aoffimmi, "(%d,%d,%d)", offset(9), offset(13), offset(17));
                break;
            }
            case 2:
            {
                const uint32_t dim = (ext >> 6) & 0x1F;
                // Code 12 is the structured buffer, the one dimension whose stride is shown.
                if (dim == 12)
                    std::snprintf(dimension, sizeof dimension, "(%s, stride=%u)", ResourceDimension(dim),
                                  (ext >> 11) & 0xFFF);
                else
                    std::snprintf(dimension, sizeof dimension, "(%s)", ResourceDimension(dim));
                break;
            }
            case 3:
            {
                const uint32_t t = ext >> 6;
                std::snprintf(types, sizeof types, "(%s,%s,%s,%s)", ReturnType(t & 0xF),
                              ReturnType((t >> 4) & 0xF), ReturnType((t >> 8) & 0xF),
                              ReturnType((t >> 12) & 0xF));
                break;
            }
            default:
                break;
            }
            extended = ext >> 31;
        }
        // Closing instructions step out before their line is written, so they align with the one
        // that opened the block. Else does this and also steps in again at the end.
        if (opcode == Opcode::Else || opcode == Opcode::Endif || opcode == Opcode::Endloop ||
            opcode == Opcode::Endswitch)
            --m_indent;
        // A stream can close more blocks than it opened. A negative level would become a huge
        // count when Indent converts it to size_t.
        if (m_indent < 0)
            m_indent = 0;
        Indent();
        m_out += info.name;
        const char* resinfo = "";
        switch (opcode)
        {
        case Opcode::Breakc:
        case Opcode::Callc:
        case Opcode::Continuec:
        case Opcode::Discard:
        case Opcode::If:
        case Opcode::Retc:
            m_out += (token >> 18) & 1 ? "_nz" : "_z";
            break;
        case Opcode::Resinfo:
        {
            const uint32_t rt = (token >> 11) & 3;
            // Kept aside because it is written after the dimension and type lists, not directly
            // after the name.
            resinfo = rt == 1 ? "_rcpFloat" : rt == 2 ? "_uint" : "";
            break;
        }
        // Has a case of its own so that the default does not read bit 13 as saturation.
        case Opcode::Bufinfo:
            break;
        case Opcode::Sync:
            // Flags are written from the highest bit down, so bits 11 and 12 together give "_g_t".
            if (token & (1u << 14))
                m_out += "_uglobal";
            if (token & (1u << 13))
                m_out += "_ugroup";
            if (token & (1u << 12))
                m_out += "_g";
            if (token & (1u << 11))
                m_out += "_t";
            break;
        default:
            if ((token >> 13) & 1)
                m_out += "_sat";
            break;
        }
        if (*aoffimmi)
            m_out += "_aoffimmi";
        if (*dimension)
            m_out += "_indexable";
        // Components whose result must not be refactored: all four, or those named.
        if (const uint32_t precise = (token >> 19) & 0xF; precise == 0xF)
            m_out += " [precise]";
        else if (precise)
        {
            // Bit 0 is x, so a mask of 5 gives [precise(xz)].
            m_out += " [precise(";
            for (int c = 0; c < 4; ++c)
                if (precise >> c & 1)
                    m_out += kComponents[c];
            m_out += ")]";
        }
        // All name suffixes come before the parenthesised parts, for example
        // "_aoffimmi_indexable(1,0,0)(texture2d)(float,float,float,float)".
        m_out += aoffimmi;
        m_out += dimension;
        m_out += types;
        m_out += resinfo;
        if (opcode != Opcode::Sync) // the compiler writes no blank after a synchronisation
            m_out += ' ';
        if (opcode == Opcode::Fcall)
        {
            // The call site is a plain number, written after the interface it calls through.
            const uint32_t site = d.Next();
            w.Operand(m_out, d.ReadOperand(), info.numbers);
            m_out += '[';
            PutU(m_out, site);
            m_out += ']';
        }
        else
            for (bool first = true; !d.AtEnd() && !d.AtPadding(); first = false)
            {
                if (!first)
                    m_out += ", ";
                // The opcode's table entry sets one number format for all its immediates.
                w.Operand(m_out, d.ReadOperand(), info.numbers);
            }
        m_out += '\n';
        // Takes effect from the next line, so the opening instruction stays at the outer level.
        if (opcode == Opcode::Else || opcode == Opcode::If || opcode == Opcode::Loop ||
            opcode == Opcode::Switch)
            ++m_indent;
    }

    std::span<const uint32_t> m_tokens;
    std::string& m_out;
    uint32_t m_major = 0, m_minor = 0;
    bool m_sm51 = false;
    // In levels, each two blanks wide.
    int m_indent = 0;
};

} // namespace

// Appends to out without clearing it, as Disassemble has already put the header there. The error
// pointer may be null. Exceptions other than the two caught here, such as a failed allocation,
// pass through to the caller.
bool DisassembleTokens(std::span<const uint32_t> tokens, std::string& out, std::string* error)
{
    try
    {
        Listing(tokens, out).Run();
        return true;
    }
    catch (const ListingTooLong& e)
    {
        out.clear();
        if (error)
            *error = e.what();
        return false;
    }
    catch (const DecodeError& e)
    {
        // Unlike the limit case, the text written before the bad token stays in out.
        if (error)
            *error = e.what();
        return false;
    }
}

bool Disassemble(std::span<const uint8_t> bytes, std::string& out, std::string* error)
{
    // Done before parsing, so a container that is refused early leaves no text from a previous
    // call; clearing also keeps the capacity.
    out.clear();
    Container container;
    if (!Container::Parse(bytes, container, error))
        return false;
    Reflection reflection;
    if (!ReadReflection(container, reflection, error))
        return false;
    if (reflection.tokens.empty())
    {
        if (error)
            *error = "no shader code in the container";
        return false;
    }
    // Refused before anything is written: the buffer definitions are the one part that grows faster than
    // the container.
    if (const uint64_t bound = BufferDefinitionsBound(reflection); bound > kMaxListingBytes)
    {
        if (error)
            *error = "buffer definitions whose structure types expand beyond the listing's " +
                     std::to_string(kMaxListingBytes) + " bytes";
        return false;
    }
    // One buffer for the whole text, the caller's capacity kept: the header, then about a dozen characters
    // for each token, never more than the limit.
    out.reserve(std::min<uint64_t>(reflection.tokens.size() * 12 + 4096, kMaxListingBytes + 1));
    // The failures from here on that concern the limit share this, so none of them leaves a
    // partial text.
    const auto refuse = [&]
    {
        out.clear();
        if (error)
            *error = TooLongReason();
        return false;
    };
    // The header stops once it passes the limit, the instructions as soon as they would.
    if (!AppendListingHeader(reflection, out))
        return refuse();
    // On a decoding failure the header and the lines before it remain in out, so callers must go
    // by the result and not by whether there is text.
    if (!DisassembleTokens(reflection.tokens, out, error))
        return false;
    if (reflection.stats.present)
        PutF(out, "// Approximately %u instruction slots used\n", reflection.stats.values[0]);
    // The closing line is appended without a check of its own, so the finished text is measured
    // once more.
    if (out.size() > kMaxListingBytes)
        return refuse();
    return true;
}

} // namespace vastel::dxbc
