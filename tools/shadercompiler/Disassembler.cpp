// DXBC disassembly: token stream decoding with every length checked, and the compiler's listing format.
#include "shadercompiler/Disassembler.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "shadercompiler/DxbcTables.h"

namespace vastel::dxbc
{
namespace
{

struct DecodeError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

constexpr const char* kComponents = "xyzw";
constexpr int kMaxRelativeDepth = 4;

const char* ResourceDimension(uint32_t d)
{
    static const char* const names[] = {
        "unknown",          "buffer",      "texture1d",        "texture2d",      "texture2dms",
        "texture3d",        "texturecube", "texture1darray",   "texture2darray", "texture2dmsarray",
        "texturecubearray", "raw_buffer",  "structured_buffer"};
    return d < std::size(names) ? names[d] : "unknown";
}

const char* ReturnType(uint32_t t)
{
    static const char* const names[] = {"unknown", "unorm", "snorm",  "sint",      "uint",
                                        "float",   "mixed", "double", "continued", "unused"};
    return t < std::size(names) ? names[t] : "unknown";
}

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

std::string Format(const char* fmt, auto... args)
{
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, fmt, args...);
    return std::string(buffer, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof buffer - 1));
}

float AsFloat(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

std::string FloatText(uint32_t v)
{
    return Format("%f", double(AsFloat(v)));
}

// Integers read as signed decimals while small in magnitude; larger ones, of either sign and whatever the
// operation's signedness, as bit patterns.
std::string IntText(uint32_t v)
{
    const auto s = static_cast<int32_t>(v);
    return s > -10000 && s < 10000 ? Format("%d", s) : Format("0x%08x", v);
}

// Without a type: a value whose exponent is neither all zeros nor all ones is taken as a float.
std::string UntypedText(uint32_t v)
{
    const uint32_t exponent = (v >> 23) & 0xFF;
    return exponent != 0 && exponent != 0xFF ? FloatText(v) : IntText(v);
}

std::string Number(uint32_t v, NumberKind kind)
{
    switch (kind)
    {
    case NumberKind::Float:
        return FloatText(v);
    case NumberKind::Int:
    case NumberKind::Uint:
    case NumberKind::Bits:
        return IntText(v);
    default:
        return UntypedText(v);
    }
}

struct Operand
{
    uint32_t type = 0;
    uint32_t components = 0; // 0, 1, 4 or N
    uint32_t selection = 0;
    uint32_t mask = 0;
    uint8_t swizzle[4] = {};
    uint32_t modifier = 0;
    uint32_t indexCount = 0;
    struct Index
    {
        uint64_t value = 0;
        std::unique_ptr<Operand> relative;
    } index[3];
    uint32_t values[4] = {};
    uint64_t values64[2] = {};
};

class Decoder
{
public:
    Decoder(std::span<const uint32_t> tokens, size_t begin, size_t end)
        : m_t(tokens), m_pos(begin), m_end(end)
    {
    }

    uint32_t Next()
    {
        if (m_pos >= m_end)
            throw DecodeError("instruction shorter than its operands");
        return m_t[m_pos++];
    }
    bool AtEnd() const { return m_pos >= m_end; }

    Operand ReadOperand(int depth = 0)
    {
        if (depth > kMaxRelativeDepth)
            throw DecodeError("relative addressing nested too deep");
        Operand op;
        const uint32_t token = Next();
        const uint32_t numComponents = token & 3;
        op.components = numComponents == 0 ? 0 : numComponents == 1 ? 1 : numComponents == 2 ? 4 : 5;
        op.selection = (token >> 2) & 3;
        if (op.components == 4)
        {
            if (op.selection == 0)
                op.mask = (token >> 4) & 0xF;
            else if (op.selection == 1)
                for (int i = 0; i < 4; ++i)
                    op.swizzle[i] = (token >> (4 + 2 * i)) & 3;
            else
                op.swizzle[0] = (token >> 4) & 3;
        }
        op.type = (token >> 12) & 0xFF;
        op.indexCount = (token >> 20) & 3;
        bool extended = token >> 31;
        while (extended)
        {
            const uint32_t ext = Next();
            if ((ext & 0x3F) == 1)
                op.modifier = (ext >> 6) & 0xFF;
            extended = ext >> 31;
        }
        if (op.type == 4)
        {
            const uint32_t n = op.components == 4 ? 4 : 1;
            for (uint32_t i = 0; i < n; ++i)
                op.values[i] = Next();
        }
        else if (op.type == 5)
        {
            const uint32_t n = op.components == 4 ? 2 : 1;
            for (uint32_t i = 0; i < n; ++i)
            {
                const uint64_t lo = Next();
                op.values64[i] = lo | uint64_t(Next()) << 32;
            }
        }
        for (uint32_t i = 0; i < op.indexCount; ++i)
        {
            const uint32_t rep = (token >> (22 + 3 * i)) & 7;
            Operand::Index& index = op.index[i];
            switch (rep)
            {
            case 0:
                index.value = Next();
                break;
            case 1:
                index.value = uint64_t(Next()) << 32;
                index.value |= Next();
                break;
            case 2:
                index.relative = std::make_unique<Operand>(ReadOperand(depth + 1));
                break;
            case 3:
                index.value = Next();
                index.relative = std::make_unique<Operand>(ReadOperand(depth + 1));
                break;
            case 4:
                index.value = uint64_t(Next()) << 32;
                index.value |= Next();
                index.relative = std::make_unique<Operand>(ReadOperand(depth + 1));
                break;
            default:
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

class Writer
{
public:
    explicit Writer(bool sm51) : m_sm51(sm51) {}

    std::string Operand(const struct Operand& op, NumberKind kind, bool untypedSeparator = false) const
    {
        std::string s;
        if (op.modifier == 1 || op.modifier == 3)
            s += "-";
        if (op.modifier >= 2)
            s += "|";
        if (op.type == 4)
        {
            const uint32_t n = op.components == 4 ? 4 : 1;
            const NumberKind k = kind == NumberKind::None ? NumberKind::Untyped : kind;
            const char* sep = (k == NumberKind::Untyped || untypedSeparator) ? "," : ", ";
            s += "l(";
            for (uint32_t i = 0; i < n; ++i)
            {
                if (i)
                    s += sep;
                s += Number(op.values[i], k);
            }
            s += ")";
        }
        else if (op.type == 5)
        {
            const uint32_t n = op.components == 4 ? 2 : 1;
            s += "d(";
            for (uint32_t i = 0; i < n; ++i)
            {
                double d;
                std::memcpy(&d, &op.values64[i], 8);
                if (i)
                    s += ", ";
                s += Format("%f", d);
                s += "l";
            }
            s += ")";
        }
        else
        {
            s += Name(op, false);
        }
        s += Selection(op);
        if (op.modifier >= 2)
            s += "|";
        return s;
    }

    // A declared range of shader model 5.1: id, then [first:last] with "*" for an unbounded last.
    std::string RangeName(const struct Operand& op) const
    {
        std::string s = Prefix(op.type);
        s += std::to_string(op.index[0].value);
        if (op.indexCount >= 3)
        {
            s += "[" + std::to_string(op.index[1].value) + ":";
            s += op.index[2].value == 0xFFFFFFFF ? std::string("*") : std::to_string(op.index[2].value);
            s += "]";
        }
        return s;
    }

    std::string Selection(const struct Operand& op) const
    {
        if (op.components != 4 || op.type == 4 || op.type == 5)
            return {};
        std::string s;
        if (op.selection == 0)
        {
            if (op.mask == 0)
                return {};
            s = ".";
            for (int i = 0; i < 4; ++i)
                if (op.mask & (1u << i))
                    s += kComponents[i];
        }
        else if (op.selection == 1)
        {
            s = ".";
            for (int i = 0; i < 4; ++i)
                s += kComponents[op.swizzle[i]];
        }
        else
        {
            s = ".";
            s += kComponents[op.swizzle[0]];
        }
        return s;
    }

    std::string Prefix(uint32_t type) const
    {
        if (type >= std::size(kOperands))
            return "unknown";
        const OperandInfo& info = kOperands[type];
        return m_sm51 && *info.prefix51 ? info.prefix51 : info.prefix;
    }

private:
    std::string IndexText(const struct Operand::Index& index) const
    {
        if (!index.relative)
            return std::to_string(index.value);
        // A relative index shows its immediate part even when the token stream has none.
        return Operand(*index.relative, NumberKind::Int) + " + " + std::to_string(index.value);
    }

    std::string Name(const struct Operand& op, bool) const
    {
        std::string s = Prefix(op.type);
        const bool alone = op.type < std::size(kOperands) && kOperands[op.type].alone;
        const bool allBracketed = alone || (op.type == 1 && op.indexCount == 2);
        for (uint32_t i = 0; i < op.indexCount; ++i)
        {
            const auto& index = op.index[i];
            if (i == 0 && !allBracketed && !index.relative)
                s += std::to_string(index.value);
            else
                s += "[" + IndexText(index) + "]";
        }
        return s;
    }

    bool m_sm51;
};

class Listing
{
public:
    Listing(std::span<const uint32_t> tokens, std::string& out) : m_tokens(tokens), m_out(out) {}

    void Run()
    {
        if (m_tokens.size() < 2)
            throw DecodeError("token stream shorter than its header");
        const uint32_t version = m_tokens[0];
        const uint32_t program = version >> 16;
        static const char* const programs[] = {"ps", "vs", "gs", "hs", "ds", "cs"};
        if (program >= std::size(programs))
            throw DecodeError("unknown program type");
        m_major = (version >> 4) & 0xF;
        m_minor = version & 0xF;
        m_sm51 = m_major > 5 || (m_major == 5 && m_minor >= 1);
        m_out += Format("%s_%u_%u\n", programs[program], m_major, m_minor);
        const size_t length = std::min<size_t>(m_tokens[1], m_tokens.size());
        size_t at = 2;
        while (at < length)
        {
            const uint32_t token = m_tokens[at];
            const uint32_t opcode = token & 0x7FF;
            size_t size = (token >> 24) & 0x7F;
            if (opcode == 53) // custom data carries its length in the next token
            {
                if (at + 1 >= length)
                    throw DecodeError("custom data without its length");
                size = m_tokens[at + 1];
            }
            if (size == 0 || size > length - at)
                throw DecodeError("instruction length outside the token stream");
            Instruction(at, at + size);
            at += size;
        }
    }

private:
    void Line(const std::string& text, bool indented)
    {
        if (indented)
            m_out.append(size_t(m_indent) * 2, ' ');
        m_out += text;
        m_out += '\n';
    }

    std::string ReturnTypes(uint32_t token) const
    {
        std::string s = "(";
        for (int i = 0; i < 4; ++i)
        {
            if (i)
                s += ",";
            s += ReturnType((token >> (4 * i)) & 0xF);
        }
        return s + ")";
    }

    std::string Space(Decoder& d) const { return m_sm51 ? Format(", space=%u", d.Next()) : std::string(); }

    std::string Resource(const Operand& op, const Writer& w) const
    {
        return m_sm51 ? w.RangeName(op) : w.Operand(op, NumberKind::None);
    }

    void Declaration(uint32_t opcode, uint32_t token, Decoder& d, const Writer& w)
    {
        const OpcodeInfo& info = kOpcodes[opcode];
        std::string s = info.name;
        switch (opcode)
        {
        case 53:
            CustomData(token, d);
            return;
        case 88:
        {
            const uint32_t dim = (token >> 11) & 0x1F;
            s = std::string("dcl_resource_") + ResourceDimension(dim);
            if (dim == 4 || dim == 9)
                s += Format("(%u)", (token >> 16) & 0x7F);
            const Operand op = d.ReadOperand();
            const uint32_t types = d.Next();
            s += " " + ReturnTypes(types) + " " + Resource(op, w) + Space(d);
            break;
        }
        case 89:
        {
            const Operand op = d.ReadOperand();
            const char* access = (token >> 11) & 1 ? "dynamicIndexed" : "immediateIndexed";
            if (m_sm51)
            {
                const uint32_t size = d.Next();
                s += " " + w.RangeName(op) + Format("[%u], %s", size, access) + Space(d);
            }
            else
                s += " " + w.Operand(op, NumberKind::None) + ", " + access;
            break;
        }
        case 90:
        {
            static const char* const modes[] = {"mode_default", "mode_comparison", "mode_mono"};
            const uint32_t mode = (token >> 11) & 0xF;
            const Operand op = d.ReadOperand();
            s += " " + Resource(op, w) + ", " + (mode < 3 ? modes[mode] : "mode_unknown") + Space(d);
            break;
        }
        case 91:
        {
            const Operand op = d.ReadOperand();
            s += " " + w.Operand(op, NumberKind::None) + Format(" %u", d.Next());
            break;
        }
        case 92:
        {
            static const char* const t[] = {
                "undefined",     "pointlist",     "linelist",         "linestrip",        "trianglelist",
                "trianglestrip", "undefined",     "undefined",        "undefined",        "undefined",
                "linelist_adj",  "linestrip_adj", "trianglelist_adj", "trianglestrip_adj"};
            const uint32_t v = (token >> 11) & 0x7F;
            s += std::string(" ") + (v < std::size(t) ? t[v] : "undefined") +
                 " "; // the compiler's trailing blank
            break;
        }
        case 93:
        {
            static const char* const p[] = {"undefined", "point",     "line",    "triangle",
                                            "undefined", "undefined", "lineadj", "triangleadj"};
            const uint32_t v = (token >> 11) & 0x3F;
            s += v >= 8 && v <= 39 ? Format(" patch%u ", v - 7)
                                   : std::string(" ") + (v < 8 ? p[v] : "undefined") + " ";
            break;
        }
        case 94:
        case 104:
        case 153:
        case 154:
        case 206:
            s += Format(" %u", d.Next());
            break;
        case 95:
        case 101:
        case 143:
            s += " " + w.Operand(d.ReadOperand(), NumberKind::None);
            break;
        case 96:
        case 97:
        case 102:
        case 103:
        {
            const Operand op = d.ReadOperand();
            s += " " + w.Operand(op, NumberKind::None) + ", " + SystemValueName(d.Next());
            break;
        }
        case 98:
        case 99:
        case 100:
        {
            const Operand op = d.ReadOperand();
            s +=
                std::string(" ") + Interpolation((token >> 11) & 0xF) + " " + w.Operand(op, NumberKind::None);
            if (opcode != 98)
                s += std::string(", ") + SystemValueName(d.Next());
            break;
        }
        case 105:
        {
            const uint32_t reg = d.Next(), count = d.Next(), comps = d.Next();
            s += Format(" x%u[%u], %u", reg, count, comps);
            break;
        }
        case 106:
        {
            static const char* const flags[] = {"refactoringAllowed",         "enableDoublePrecisionFloatOps",
                                                "forceEarlyDepthStencil",     "enableRawAndStructuredBuffers",
                                                "skipOptimization",           "enableMinimumPrecision",
                                                "enable11_1DoubleExtensions", "enable11_1ShaderExtensions"};
            std::string list;
            for (int i = 0; i < 8; ++i)
                if (token & (1u << (11 + i)))
                    list += (list.empty() ? "" : " | ") + std::string(flags[i]);
            s += " " + list;
            break;
        }
        case 147:
        case 148:
            s += Format(" %u", (token >> 11) & 0x3F);
            break;
        case 149:
        {
            static const char* const v[] = {"domain_undefined", "domain_isoline", "domain_tri",
                                            "domain_quad"};
            s += std::string(" ") + v[(token >> 11) & 3];
            break;
        }
        case 150:
        {
            static const char* const v[] = {
                "partitioning_undefined",      "partitioning_integer",         "partitioning_pow2",
                "partitioning_fractional_odd", "partitioning_fractional_even", "partitioning_undefined",
                "partitioning_undefined",      "partitioning_undefined"};
            s += std::string(" ") + v[(token >> 11) & 7];
            break;
        }
        case 151:
        {
            static const char* const v[] = {"output_undefined",   "output_point",        "output_line",
                                            "output_triangle_cw", "output_triangle_ccw", "output_undefined",
                                            "output_undefined",   "output_undefined"};
            s += std::string(" ") + v[(token >> 11) & 7];
            break;
        }
        case 152:
            s += " l(" + FloatText(d.Next()) + ")";
            break;
        case 155:
        {
            const uint32_t x = d.Next(), y = d.Next(), z = d.Next();
            s += Format(" %u, %u, %u", x, y, z);
            break;
        }
        case 156:
        {
            s = std::string("dcl_uav_typed_") + ResourceDimension((token >> 11) & 0x1F);
            if (token & (1u << 16))
                s += "_glc";
            const Operand op = d.ReadOperand();
            const uint32_t types = d.Next();
            s += " " + ReturnTypes(types) + " " + Resource(op, w) + Space(d);
            break;
        }
        case 157:
        case 158:
        {
            if (token & (1u << 16))
                s += "_glc";
            const Operand op = d.ReadOperand();
            s += " " + Resource(op, w);
            if (opcode == 158)
                s += Format(", %u", d.Next());
            s += Space(d);
            break;
        }
        case 159:
        {
            const Operand op = d.ReadOperand();
            s += " " + w.Operand(op, NumberKind::None) + Format(", %u", d.Next());
            break;
        }
        case 160:
        {
            const Operand op = d.ReadOperand();
            const uint32_t stride = d.Next(), count = d.Next();
            s += " " + w.Operand(op, NumberKind::None) + Format(", %u, %u", stride, count);
            break;
        }
        case 161:
        case 162:
        {
            const Operand op = d.ReadOperand();
            s += " " + Resource(op, w);
            if (opcode == 162)
                s += Format(", %u", d.Next());
            s += Space(d);
            break;
        }
        case 144:
        case 145:
        case 146:
            s += Format(" %u", d.Next());
            break;
        default:
            break;
        }
        Line(s, false);
    }

    void CustomData(uint32_t token, Decoder& d)
    {
        const uint32_t kind = token >> 11;
        const uint32_t length = d.Next();
        if (kind != 3)
        {
            for (uint32_t i = 2; i < length; ++i)
                d.Next();
            return; // comments, debug data and opaque blocks are not part of the listing
        }
        if ((length - 2) % 4 != 0)
            throw DecodeError("immediate constant buffer not made of vectors");
        std::string s = "dcl_immediateConstantBuffer {";
        for (uint32_t v = 0; v < (length - 2) / 4; ++v)
        {
            if (v)
                s += ",\n                              ";
            s += " {";
            for (int c = 0; c < 4; ++c)
            {
                s += c ? ", " : " ";
                s += UntypedText(d.Next());
            }
            s += "}";
        }
        s += " }";
        Line(s, false);
    }

    void Instruction(size_t begin, size_t end)
    {
        Decoder d(m_tokens, begin, end);
        const uint32_t token = d.Next();
        const uint32_t opcode = token & 0x7FF;
        if (opcode >= std::size(kOpcodes) || !kOpcodes[opcode].name)
            throw DecodeError("unknown opcode");
        const OpcodeInfo& info = kOpcodes[opcode];
        const Writer w(m_sm51);
        if (info.kind == OpcodeKind::Declaration)
        {
            Declaration(opcode, token, d, w);
            return;
        }
        if (info.kind == OpcodeKind::Phase)
        {
            m_indent = 0;
            Line(std::string(info.name) + " ", false);
            return;
        }
        std::string name = info.name;
        std::string aoffimmi, dimension, types;
        bool extended = token >> 31;
        while (extended)
        {
            const uint32_t ext = d.Next();
            switch (ext & 0x3F)
            {
            case 1:
            {
                const auto offset = [&](int shift) { return int32_t(ext << (28 - shift)) >> 28; };
                aoffimmi = Format("(%d,%d,%d)", offset(9), offset(13), offset(17));
                break;
            }
            case 2:
            {
                const uint32_t dim = (ext >> 6) & 0x1F;
                dimension = std::string("(") + ResourceDimension(dim);
                if (dim == 12)
                    dimension += Format(", stride=%u", (ext >> 11) & 0xFFF);
                dimension += ")";
                break;
            }
            case 3:
                types = ReturnTypes(ext >> 6);
                break;
            default:
                break;
            }
            extended = ext >> 31;
        }
        switch (opcode)
        {
        case 3:
        case 5:
        case 8:
        case 13:
        case 31:
        case 63:
            name += (token >> 18) & 1 ? "_nz" : "_z";
            break;
        case 61:
        {
            const uint32_t rt = (token >> 11) & 3;
            if (rt == 1)
                types += "_rcpFloat";
            else if (rt == 2)
                types += "_uint";
            break;
        }
        case 121:
            break;
        case 190:
            if (token & (1u << 14))
                name += "_uglobal";
            if (token & (1u << 13))
                name += "_ugroup";
            if (token & (1u << 12))
                name += "_g";
            if (token & (1u << 11))
                name += "_t";
            break;
        default:
            if ((token >> 13) & 1)
                name += "_sat";
            break;
        }
        if (!aoffimmi.empty())
            name += "_aoffimmi";
        if (!dimension.empty())
            name += "_indexable";
        // Components whose result must not be refactored: all four, or those named.
        if (const uint32_t precise = (token >> 19) & 0xF; precise == 0xF)
            name += " [precise]";
        else if (precise)
        {
            name += " [precise(";
            for (int c = 0; c < 4; ++c)
                if (precise >> c & 1)
                    name += "xyzw"[c];
            name += ")]";
        }
        name += aoffimmi + dimension + types;
        std::string operands;
        while (!d.AtEnd())
        {
            if (!operands.empty())
                operands += ", ";
            operands += w.Operand(d.ReadOperand(), info.numbers);
        }
        if (opcode == 18 || opcode == 21 || opcode == 22 || opcode == 23)
            --m_indent;
        if (m_indent < 0)
            m_indent = 0;
        Line(name + " " + operands, true);
        if (opcode == 18 || opcode == 31 || opcode == 48 || opcode == 76)
            ++m_indent;
    }

    std::span<const uint32_t> m_tokens;
    std::string& m_out;
    uint32_t m_major = 0, m_minor = 0;
    bool m_sm51 = false;
    int m_indent = 0;
};

} // namespace

bool DisassembleTokens(std::span<const uint32_t> tokens, std::string& out, std::string* error)
{
    try
    {
        Listing(tokens, out).Run();
        return true;
    }
    catch (const DecodeError& e)
    {
        if (error)
            *error = e.what();
        return false;
    }
}

bool Disassemble(std::span<const uint8_t> bytes, std::string& out, std::string* error)
{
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
    out = ListingHeader(reflection);
    if (!DisassembleTokens(reflection.tokens, out, error))
        return false;
    if (reflection.stats.present)
        out += Format("// Approximately %u instruction slots used\n", reflection.stats.values[0]);
    return true;
}

} // namespace vastel::dxbc
