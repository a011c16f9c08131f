// The comment block of a listing: creator, buffer definitions, resource bindings and signatures.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <utility>

#include "shadercompiler/Disassembler.h"
#include "shadercompiler/DxbcTables.h"

namespace vastel::dxbc
{
namespace
{

// Formats onto the end of out; a long name is written whole.
template <typename... Args> void Appendf(std::string& out, const char* fmt, Args... args)
{
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, fmt, args...);
    if (n < 0)
        return;
    if (size_t(n) < sizeof buffer)
    {
        out.append(buffer, size_t(n));
        return;
    }
    const size_t at = out.size();
    out.resize(at + size_t(n) + 1);
    std::snprintf(&out[at], size_t(n) + 1, fmt, args...);
    out.resize(at + size_t(n));
}

// Past the listing's limit a table stops: the listing is refused, and the rest of it would be waste. A row
// is not begun when the name it holds would pass the limit, so no row takes more than a line's room past it.
bool Full(const std::string& out, size_t name = 0)
{
    return out.size() > kMaxListingBytes || name > kMaxListingBytes - out.size();
}

// Column text without a format string: the table rows are most of a header's work.
void Left(std::string& out, std::string_view text, size_t width)
{
    out.append(text);
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

void Right(std::string& out, std::string_view text, size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out.append(text);
}

void Right(std::string& out, uint64_t value, size_t width)
{
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    Right(out, std::string_view(buffer, size_t(r.ptr - buffer)), width);
}

const char* BaseTypeName(uint32_t t)
{
    switch (t)
    {
    case 1:
        return "bool";
    case 2:
        return "int";
    case 3:
        return "float";
    case 19:
        return "uint";
    case 20:
        return "uint8";
    case 39:
        return "double";
    default:
        return "void";
    }
}

// The listing names numeric types by class and shape (the part's own names say "dword" for uint).
std::string TypeName(const ShaderType& t)
{
    if (!t.name.empty() && t.classCode > 3)
        return t.name;
    std::string base = BaseTypeName(t.typeCode);
    switch (t.classCode)
    {
    case 1:
        return base + std::to_string(t.columns);
    case 2:
    case 3:
        return base + std::to_string(t.rows) + "x" + std::to_string(t.columns);
    default:
        return base;
    }
}

// The comment after a declaration: its offset, and for a variable its size and whether the code reads it.
struct Tail
{
    uint32_t offset = 0;
    bool variable = false;
    uint32_t size = 0;
    bool unused = false;
};

void Members(const Reflection& r, const ShaderType& type, int depth, uint32_t base, std::string& out);

// Structures nest to a bounded depth; deeper ones are written as their names.
constexpr int kStructureDepth = 8;

bool IsStructure(const Reflection& r, size_t typeIndex, int depth)
{
    return r.types[typeIndex].classCode == 5 && depth < kStructureDepth;
}

// A variable or member: its type (a structure with its members, offsets counted from the buffer's start),
// its name and the comment after it, written straight into the header.
void Declare(const Reflection& r, size_t typeIndex, const std::string& name, int depth, std::string& out,
             const Tail& tail)
{
    const size_t indent = size_t(depth) * 4 + 3;
    const ShaderType& t = r.types[typeIndex];
    const bool structure = IsStructure(r, typeIndex, depth);
    if (structure)
    {
        out += "//";
        out.append(indent, ' ');
        out += t.name.empty() ? "struct" : "struct ";
        out += t.name;
        out += "\n//";
        out.append(indent, ' ');
        out += "{\n//";
        out.append(indent + 4, ' ');
        out += '\n';
        Members(r, t, depth + 1, tail.offset, out);
        out += "//\n";
    }
    const size_t start = out.size();
    out += "//";
    out.append(indent, ' ');
    if (structure)
        out += "} ";
    else
    {
        out += t.classCode == 2 ? "row_major " : t.classCode == 7 ? "interface " : "";
        out += TypeName(t);
        out += ' ';
    }
    out += name;
    if (t.elements > 1)
    {
        out += '[';
        Right(out, t.elements, 0);
        out += ']';
    }
    out += ';';
    const size_t width = out.size() - start - 2;
    if (width < 38)
        out.append(38 - width, ' ');
    out += "// Offset: ";
    Right(out, tail.offset, 4);
    if (tail.variable)
    {
        out += " Size: ";
        Right(out, tail.size, 5);
        if (tail.unused)
            out += " [unused]";
    }
    out += '\n';
}

// Between two structures declared one after the other the compiler leaves a line at their indent.
void SeparateStructures(const Reflection& r, size_t typeIndex, int depth, bool& previousStructure,
                        std::string& out)
{
    const bool structure = IsStructure(r, typeIndex, depth);
    if (structure && previousStructure)
    {
        out += "//";
        out.append(size_t(depth) * 4 + 3, ' ');
        out += '\n';
    }
    previousStructure = structure;
}

void Members(const Reflection& r, const ShaderType& type, int depth, uint32_t base, std::string& out)
{
    bool previousStructure = false;
    for (const ShaderType::Member& m : type.members)
        if (m.type < r.types.size())
        {
            SeparateStructures(r, m.type, depth, previousStructure, out);
            Declare(r, m.type, m.name, depth, out, {base + m.offset});
        }
}

uint64_t Sum(uint64_t a, uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

uint64_t Digits(uint64_t value)
{
    uint64_t n = 1;
    for (; value >= 10; value /= 10)
        ++n;
    return n;
}

// Offsets are summed along the path to a member, so only their width is known beforehand: 32 bits.
constexpr uint64_t kOffsetDigits = 10;

// What Declare writes for a type at a depth, its declared name aside, never less: each line as Declare
// builds it from the type, only an offset counted at its widest. Types are shared, so the bound of each
// (type, depth) is computed once: the work follows the type graph, not the tree it expands to.
class DeclarationBound
{
public:
    explicit DeclarationBound(const Reflection& r)
        : m_r(r), m_bounds(r.types.size() * (kStructureDepth + 1), kUnknown)
    {
    }

    // The declaration line itself, up to its offset; a variable's size and use come after it.
    uint64_t Line(size_t typeIndex, int depth)
    {
        const ShaderType& t = m_r.types[typeIndex];
        const uint64_t indent = uint64_t(depth) * 4 + 3;
        const uint64_t type = IsStructure(m_r, typeIndex, depth)
                                  ? 2
                                  : (t.classCode == 2 || t.classCode == 7 ? 10 : 0) + TypeName(t).size() + 1;
        const uint64_t elements = t.elements > 1 ? Digits(t.elements) + 2 : 0;
        // Padded to 38 columns after the "//"; the name only widens what passes them.
        return 2 + std::max<uint64_t>(38, indent + type + elements + 1) + 11 + kOffsetDigits;
    }

    uint64_t Of(size_t typeIndex, int depth)
    {
        if (!IsStructure(m_r, typeIndex, depth))
            return Line(typeIndex, depth) + 1;
        uint64_t& bound = m_bounds[typeIndex * (kStructureDepth + 1) + size_t(depth)];
        if (bound != kUnknown)
            return bound;
        const ShaderType& t = m_r.types[typeIndex];
        const uint64_t indent = uint64_t(depth) * 4 + 3;
        // The struct, brace and blank lines before the members, the blank line and the closing one after.
        uint64_t bytes = (2 + indent + 7 + t.name.size() + 1) + (2 + indent + 2) + (2 + indent + 4 + 1) + 3 +
                         Line(typeIndex, depth) + 1;
        for (const ShaderType::Member& m : t.members)
            if (m.type < m_r.types.size())
            {
                // A structure member after another one is set apart by a line at its indent.
                const uint64_t separator = IsStructure(m_r, m.type, depth + 1) ? indent + 4 + 3 : 0;
                bytes = Sum(bytes, Sum(separator + m.name.size(), Of(m.type, depth + 1)));
            }
        bound = bytes;
        return bytes;
    }

private:
    static constexpr uint64_t kUnknown = UINT64_MAX;
    const Reflection& m_r;
    std::vector<uint64_t> m_bounds;
};

// A variable's default value, in whole dwords as the container holds them, under its declaration.
void DefaultValue(const std::vector<uint8_t>& bytes, std::string& out)
{
    if (bytes.size() < 4)
        return;
    out += "//      =";
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        uint32_t word;
        std::memcpy(&word, bytes.data() + at, 4);
        Appendf(out, " 0x%08x", word);
    }
    out += " \n";
}

// A type no row names is shown as the compiler shows an unknown one: its format and dimension read from
// the binding, its register a texture's.
const BindTypeInfo& BindType(uint32_t type)
{
    static constexpr BindTypeInfo unknown{"unknown", nullptr, nullptr, "t", "T"};
    return type < std::size(kBindTypes) ? kBindTypes[type] : unknown;
}

std::string BindFormat(const Binding& b)
{
    if (const char* format = BindType(b.type).format)
        return format;
    static const char* const types[] = {"unknown", "unorm", "snorm", "sint",
                                        "uint",    "float", "mixed", "double"};
    std::string s = b.returnType < std::size(types) ? types[b.returnType] : "unknown";
    if (s == "sint")
        s = "int";
    const uint32_t components = ((b.flags >> 2) & 3) + 1;
    if (components > 1)
        s += std::to_string(components);
    return s;
}

std::string BindDimension(const Binding& b)
{
    if (const char* dimension = BindType(b.type).dimension)
        return dimension;
    static const char* const dims[] = {"unknown", "buf",       "1d", "1darray", "2d",        "2darray",
                                       "2dMS",    "2dMSarray", "3d", "cube",    "cubearray", "buf"};
    std::string s = b.dimension < std::size(dims) ? dims[b.dimension] : "unknown";
    if ((b.dimension == 6 || b.dimension == 7) && b.numSamples && b.numSamples != 0xFFFFFFFF)
        s += std::to_string(b.numSamples);
    return s;
}

std::string Mask(uint8_t mask)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += (mask & (1u << i)) ? "xyzw"[i] : ' ';
    return s;
}

const char* SystemValue(uint32_t v)
{
    static const char* const low[] = {"NONE",    "POS",     "CLIPDST", "CULLDST", "RTINDEX", "VPINDEX",
                                      "VERTID",  "PRIMID",  "INSTID",  "FFACE",   "SAMPLE",  "QUADEDGE",
                                      "QUADINT", "TRIEDGE", "TRIINT",  "LINEDET", "LINEDEN"};
    static const char* const high[] = {"TARGET",  "DEPTH",      "COVERAGE", "DEPTHGE",
                                       "DEPTHLE", "STENCILREF", "INNERCOV"};
    if (v < std::size(low))
        return low[v];
    if (v >= 64 && v - 64 < std::size(high))
        return high[v - 64];
    return "NONE";
}

const char* ComponentType(uint32_t t)
{
    static const char* const names[] = {"unknown", "uint", "int", "float"};
    return t < std::size(names) ? names[t] : "unknown";
}

// Pixel-shader outputs name their system value by semantic; the part records none for them.
const char* OutputSystemValue(const SignatureElement& e, bool pixel)
{
    if (!pixel || e.systemValue != 0)
        return SystemValue(e.systemValue);
    static const std::pair<const char*, const char*> byName[] = {
        {"SV_TARGET", "TARGET"},          {"SV_DEPTH", "DEPTH"},       {"SV_DEPTHGREATEREQUAL", "DEPTHGE"},
        {"SV_DEPTHLESSEQUAL", "DEPTHLE"}, {"SV_COVERAGE", "COVERAGE"}, {"SV_STENCILREF", "STENCILREF"}};
    for (const auto& [semantic, text] : byName)
        if (strcasecmp(e.name.c_str(), semantic) == 0)
            return text;
    return "NONE";
}

// Outputs without a register (depth, coverage, stencil reference) show the register's own name.
const char* OutputRegisterName(const char* systemValue)
{
    static const std::pair<const char*, const char*> names[] = {{"DEPTH", "oDepth"},
                                                                {"DEPTHGE", "oDepthGE"},
                                                                {"DEPTHLE", "oDepthLE"},
                                                                {"COVERAGE", "oMask"},
                                                                {"STENCILREF", "oStencilRef"}};
    for (const auto& [sv, name] : names)
        if (std::strcmp(sv, systemValue) == 0)
            return name;
    return "N/A";
}

bool Signature(const char* title, const std::vector<SignatureElement>& elements, bool output, bool pixel,
               bool legacy, std::string& out)
{
    Appendf(out, "//\n// %s signature:\n//\n", title);
    if (legacy)
    {
        out += "// Name                 Index   Mask Register SysValue Format   Used\n";
        out += "// -------------------- ----- ------ -------- -------- ------ ------\n";
    }
    else
    {
        out += "// Name                 Index   Mask Register SysValue  Format   Used\n";
        out += "// -------------------- ----- ------ -------- -------- ------- ------\n";
    }
    if (elements.empty())
    {
        Appendf(out, "// no %s\n", title);
        return true;
    }
    const int formatWidth = legacy ? 6 : 7;
    for (const SignatureElement& e : elements)
    {
        if (Full(out, e.name.size()))
            return false;
        const char* sv = output ? OutputSystemValue(e, pixel) : SystemValue(e.systemValue);
        if (e.register_ == 0xFFFFFFFF)
        {
            Appendf(out, "// %-20s %5u %6s %8s %8s %*s %6s\n", e.name.c_str(), e.semanticIndex, "N/A",
                    OutputRegisterName(sv), sv, formatWidth, ComponentType(e.componentType), "YES");
            continue;
        }
        const uint8_t used = output ? uint8_t(e.mask & ~e.rwMask & 0xF) : e.rwMask;
        out += "// ";
        Left(out, e.name, 20);
        out += ' ';
        Right(out, e.semanticIndex, 5);
        out += "   ";
        out += Mask(e.mask);
        out += ' ';
        Right(out, e.register_, 8);
        out += ' ';
        Right(out, sv, 8);
        out += ' ';
        Right(out, ComponentType(e.componentType), size_t(formatWidth));
        out += "   ";
        out += Mask(used);
        out += '\n';
    }
    out += "//\n";
    return true;
}

void Tessellation(const Reflection& r, std::string& out)
{
    static const char* const domains[] = {"Undefined", "Isoline", "Triangle", "Quadrilateral"};
    static const char* const primitives[] = {"Undefined", "Point", "Line", "Clockwise Triangles",
                                             "Counter Clockwise Triangles"};
    static const char* const partitionings[] = {"Undefined", "Integer", "Power 2", "Odd Fractional",
                                                "Even Fractional"};
    const uint32_t points = r.programType == 3 ? r.outputControlPoints : r.inputControlPoints;
    out += "// Tessellation Domain   # of control points\n";
    out += "// -------------------- --------------------\n";
    Appendf(out, "// %-20s %20u\n//\n", domains[r.tessDomain & 3], points);
    if (r.programType != 3)
        return;
    out += "// Tessellation Output Primitive  Partitioning Type \n";
    out += "// ------------------------------ ------------------\n";
    Appendf(out, "// %-30s %-18s\n//\n",
            r.tessOutputPrimitive < 5 ? primitives[r.tessOutputPrimitive] : "Undefined",
            r.tessPartitioning < 5 ? partitionings[r.tessPartitioning] : "Undefined");
}

// The compiler's version from its creator text ("... Compiler 9.29.952.3111": 9, 29); 0 for another creator.
std::pair<int, int> CompilerVersion(const std::string& creator)
{
    const std::string prefix = "Microsoft (R) HLSL Shader Compiler ";
    if (creator.compare(0, prefix.size(), prefix) != 0)
        return {0, 0};
    char* end = nullptr;
    const long major = std::strtol(creator.c_str() + prefix.size(), &end, 10);
    const long minor = end && *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    return {int(std::clamp(major, 0L, 1000L)), int(std::clamp(minor, 0L, 1000L))};
}

// What the features part names, in its bit order, each bit in its meaning for the program's shader model.
void FeatureNotes(uint64_t flags, uint32_t major, std::string& out)
{
    std::string notes;
    for (const FeatureInfo& f : kFeatures)
        if ((flags >> f.bit & 1) && f.note && major >= f.firstMajor && major <= f.lastMajor)
        {
            notes += "//       ";
            notes += f.note;
            notes += '\n';
        }
    if (notes.empty())
        return;
    out += "// Note: shader requires additional functionality:\n";
    out += notes;
    out += "//\n//\n";
}

// Where a class instance's data lives; 0xFFFF says it has none of that kind.
void InstanceSlot(std::string& out, uint32_t value, size_t width)
{
    out += ' ';
    if (value == 0xFFFF)
        Right(out, "-", width);
    else
        Right(out, value, width);
}

bool ClassLinkageTables(const ClassLinkage& linkage, std::string& out)
{
    // The ID column is the row: the type records' own id word is 0 in what the compiler writes.
    out += "//\n// Available Class Types:\n//\n";
    out += "// Name                             ID CB Stride Texture Sampler\n";
    out += "// ------------------------------ ---- --------- ------- -------\n";
    uint64_t row = 0;
    for (const ClassLinkage::ClassType& t : linkage.classTypes)
    {
        if (Full(out, t.name.size()))
            return false;
        out += "// ";
        Left(out, t.name, 30);
        out += ' ';
        Right(out, row++, 4);
        out += ' ';
        Right(out, t.constantBufferStride, 9);
        out += ' ';
        Right(out, t.texture, 7);
        out += ' ';
        Right(out, t.sampler, 7);
        out += '\n';
    }
    if (!linkage.classInstances.empty())
    {
        out += "//\n// Available Class Instances:\n//\n";
        out += "// Name                        Type CB CB Offset Texture Sampler\n";
        out += "// --------------------------- ---- -- --------- ------- -------\n";
        for (const ClassLinkage::ClassInstance& i : linkage.classInstances)
        {
            if (Full(out, i.name.size()))
                return false;
            out += "// ";
            Left(out, i.name, 27);
            InstanceSlot(out, i.type, 4);
            InstanceSlot(out, i.constantBuffer, 2);
            InstanceSlot(out, i.constantBufferOffset, 9);
            InstanceSlot(out, i.texture, 7);
            InstanceSlot(out, i.sampler, 7);
            out += '\n';
        }
    }
    Appendf(out, "//\n// Interface slots, %u total:\n//\n", linkage.slotCount);
    out += "//             Slots\n";
    static const char* const rule = "// +----------+---------+---------------------------------------\n";
    out += rule;
    uint64_t first = 0;
    for (const ClassLinkage::Slot& slot : linkage.slots)
    {
        if (Full(out))
            return false;
        std::string slots = std::to_string(first);
        if (slot.span > 1)
            slots += "-" + std::to_string(first + slot.span - 1);
        first += slot.span;
        out += "// | Type ID  |   ";
        Left(out, slots, 5);
        out += " |";
        for (uint32_t id : slot.typeIds)
        {
            if (Full(out))
                return false;
            Left(out, std::to_string(id), 4);
            out += ' ';
        }
        out += "\n// | Table ID |         |";
        for (uint32_t id : slot.tableIds)
        {
            if (Full(out))
                return false;
            Left(out, std::to_string(id), 4);
            out += ' ';
        }
        out += '\n';
        out += rule;
    }
    return true;
}

const char* BufferTitle(uint32_t type)
{
    switch (type)
    {
    case 1:
        return "tbuffer ";
    case 2:
        return "interfaces ";
    case 3:
        return "Resource bind info for ";
    default:
        return "cbuffer ";
    }
}

} // namespace

uint64_t BufferDefinitionsBound(const Reflection& r)
{
    DeclarationBound declarations(r);
    // The section's title and its closing line.
    uint64_t bytes = r.constantBuffers.empty() ? 0 : 30;
    for (const ConstantBuffer& cb : r.constantBuffers)
    {
        // The buffer's title (its longest kind), brace and blank lines, and its closing ones.
        bytes = Sum(bytes, 12 + 23 + cb.name.size() + 11);
        for (const Variable& v : cb.variables)
            if (v.type < r.types.size())
            {
                const uint64_t separator = IsStructure(r, v.type, 0) ? 6 : 0;
                const uint64_t size = 7 + std::max<uint64_t>(5, Digits(v.size)) + (v.flags & 2 ? 0 : 9);
                const uint64_t words = v.defaultValue.size() / 4;
                const uint64_t defaults = words ? 9 + 11 * words + 2 : 0;
                bytes =
                    Sum(bytes, Sum(declarations.Of(v.type, 0), separator + size + v.name.size() + defaults));
            }
    }
    return bytes;
}

std::string ListingHeader(const Reflection& r)
{
    std::string out;
    AppendListingHeader(r, out);
    return out;
}

bool AppendListingHeader(const Reflection& r, std::string& out)
{
    // A container stripped of its resource definitions no longer names its compiler.
    const auto [compilerMajor, compilerMinor] = CompilerVersion(r.creator);
    if (Full(out, r.creator.size()))
        return false;
    if (r.hasResourceDefinitions)
    {
        out += "//\n// Generated by ";
        out += r.creator;
        out += "\n//\n//\n";
        // Compiler 9.30 closes that block with a line of its own; the compilers before and after it write
        // none.
        if (compilerMajor == 9 && compilerMinor == 30)
            out += "///\n";
    }
    if (r.debugLayerOnly)
        out += "// Note: SHADER WILL ONLY WORK WITH THE DEBUG SDK LAYER ENABLED.\n//\n//\n";
    FeatureNotes(r.featureFlags, r.major, out);
    if (!r.constantBuffers.empty())
    {
        out += "// Buffer Definitions: \n//\n";
        for (const ConstantBuffer& cb : r.constantBuffers)
        {
            if (Full(out, cb.name.size()))
                return false;
            Appendf(out, "// %s%s\n// {\n//\n", BufferTitle(cb.type), cb.name.c_str());
            bool previousStructure = false;
            for (const Variable& v : cb.variables)
            {
                if (v.type >= r.types.size())
                    continue;
                if (Full(out))
                    return false;
                SeparateStructures(r, v.type, 0, previousStructure, out);
                Declare(r, v.type, v.name, 0, out, {v.startOffset, true, v.size, !(v.flags & 2)});
                DefaultValue(v.defaultValue, out);
            }
            out += "//\n// }\n//\n";
        }
        out += "//\n";
    }
    // Compilers before version 10 list bindings by slot; before 9.30 their signature tables are narrower.
    const bool legacy = compilerMajor > 0 && compilerMajor < 10;
    const bool legacySignatures = legacy && compilerMajor == 9 && compilerMinor < 30;
    if (!r.bindings.empty())
    {
        const bool sm51 = r.IsShaderModel51();
        out += "// Resource Bindings:\n//\n";
        if (legacy)
        {
            out += "// Name                                 Type  Format         Dim Slot Elements\n";
            out += "// ------------------------------ ---------- ------- ----------- ---- --------\n";
        }
        else if (sm51)
        {
            out += "// Name                                 Type  Format         Dim      ID      HLSL Bind  "
                   "Count\n";
            out += "// ------------------------------ ---------- ------- ----------- ------- -------------- "
                   "------\n";
        }
        else
        {
            out += "// Name                                 Type  Format         Dim      HLSL Bind  Count\n";
            out += "// ------------------------------ ---------- ------- ----------- -------------- ------\n";
        }
        for (const Binding& b : r.bindings)
        {
            if (Full(out, b.name.size()))
                return false;
            // A comparison sampler is its own kind in the table.
            const char* type = b.type == 3 && (b.flags & 2) ? "sampler_c" : BindType(b.type).name;
            out += "// ";
            Left(out, b.name, 30);
            out += ' ';
            Right(out, type, 10);
            out += ' ';
            Right(out, BindFormat(b), 7);
            out += ' ';
            Right(out, BindDimension(b), 11);
            out += ' ';
            if (legacy)
            {
                Right(out, b.bindPoint, 4);
                out += ' ';
                Right(out, b.bindCount, 8);
                out += '\n';
                continue;
            }
            std::string bind = BindType(b.type).registerLetter + std::to_string(b.bindPoint);
            if (b.space != 0)
                bind += ",space" + std::to_string(b.space);
            const std::string count = b.bindCount == 0 ? "unbounded" : std::to_string(b.bindCount);
            if (sm51)
            {
                Right(out, BindType(b.type).idPrefix + std::to_string(b.id), 7);
                out += ' ';
            }
            Right(out, bind, 14);
            out += ' ';
            Right(out, count, 6);
            out += " \n";
        }
        out += "//\n//\n";
    }
    const bool tessellation = r.programType == 3 || r.programType == 4;
    const bool pixel = r.programType == 0;
    if (tessellation &&
        !Signature("Patch Constant", r.patchConstants, r.programType == 3, false, legacySignatures, out))
        return false;
    if (!Signature("Input", r.inputs, false, false, legacySignatures, out) ||
        !Signature("Output", r.outputs, true, pixel, legacySignatures, out))
        return false;
    if (r.linkage.present && !ClassLinkageTables(r.linkage, out))
        return false;
    if (pixel && r.sampleFrequency)
        out += "// Pixel Shader runs at sample frequency\n//\n";
    if (tessellation)
        Tessellation(r, out);
    return !Full(out);
}

} // namespace vastel::dxbc
