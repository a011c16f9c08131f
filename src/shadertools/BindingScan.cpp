// The binding scan of a DXBC listing: declarations to register records, UAV reads and writes from
// instructions.
#include "shadertools/ShaderTools.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vastel::shadertools
{
namespace
{

using std::string_view;
constexpr size_t npos = string_view::npos;

[[noreturn]] void WrongShape()
{
    throw std::out_of_range("string_view::substr");
}

// Every search stops at the end of the text; a position past it is a listing of the wrong shape.
string_view Sub(string_view s, size_t pos, size_t len = npos)
{
    if (pos > s.size())
        WrongShape();
    return s.substr(pos, len);
}

string_view CutAt(string_view s, char c)
{
    return s.substr(0, s.find(c));
}

string_view TrimLeft(string_view s)
{
    const size_t first = s.find_first_not_of(' ');
    return first == npos ? string_view() : s.substr(first);
}

bool StartsWith(string_view s, string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// Every character counts as a digit (character code minus '0'), accumulated in 32 bits.
uint32_t Number(string_view s)
{
    uint32_t value = 0;
    for (char c : s)
        value = value * 10u + static_cast<uint32_t>(static_cast<unsigned char>(c) - '0');
    return value;
}

// The text after the first "=": the register space of a ranged declaration.
uint32_t SpaceOf(string_view args)
{
    const size_t eq = args.find('=');
    return Number(eq == npos ? args : args.substr(eq + 1));
}

ShaderRegisterKind RegisterTypeFromLetter(char letter)
{
    switch (letter)
    {
    case 'b':
    case 'B':
        return kShaderRegisterConstantBuffer;
    case 's':
    case 'S':
        return kShaderRegisterSampler;
    case 't':
    case 'T':
        return kShaderRegisterResource;
    case 'u':
    case 'U':
        return kShaderRegisterUav;
    default:
        return kShaderRegisterInvalid;
    }
}

ShaderRegisterDescription Record(ShaderRegisterKind type, uint32_t reg, uint32_t space = 0,
                                 uint32_t count = 1)
{
    ShaderRegisterDescription r;
    r.Kind = type;
    r.BaseRegister = reg;
    r.RegisterSpace = space;
    r.ConstantBufferSize = 1;
    r.RegisterCount = count;
    return r;
}

class Scan
{
public:
    Scan(std::vector<ShaderRegisterDescription>& out, ShaderType type) : m_out(out), m_type(type) {}

    void Run(string_view text);

private:
    struct Block
    {
        size_t start = npos;
        size_t end = 0;
    };
    static Block FindDeclarationBlock(string_view text);
    static uint32_t ParseShaderModel(string_view line);
    void Declaration(string_view line, uint32_t model);
    void AddPlainRegister(string_view operand);
    void AddRangedRegister(string_view operand, uint32_t space);
    void AddPixelOutput(string_view args);
    void MarkUavAccesses(string_view text);
    void MarkUav(string_view operand, bool written);

    std::vector<ShaderRegisterDescription>& m_out;
    ShaderType m_type;
    // Identifier to record index, the first declaration of an identifier kept: every access is looked up,
    // so a list searched from its start would cost declarations times accesses.
    std::unordered_map<uint64_t, size_t> m_uavIds;
};

Scan::Block Scan::FindDeclarationBlock(string_view text)
{
    const auto lineEnd = [&](size_t at)
    {
        const size_t nl = text.find('\n', at);
        return nl == npos ? text.size() : nl + 1;
    };
    size_t at = 0;
    if (StartsWith(text, "//"))
        while (at < text.size() && StartsWith(text.substr(at), "//"))
            at = lineEnd(at);
    // The shader-model line: its own second and third characters are "s_".
    const auto isModelLine = [&](size_t lineStart)
    {
        const string_view line = CutAt(text.substr(lineStart), '\n');
        return line.size() >= 3 && line.substr(1, 2) == "s_";
    };
    while (at < text.size() && !isModelLine(at))
        at = lineEnd(at);
    Block block;
    if (at >= text.size())
        return block; // no shader-model line
    block.start = at;
    at = lineEnd(at);
    if (StartsWith(text.substr(at), "dcl_"))
        while (at < text.size() &&
               (StartsWith(text.substr(at), "dcl_") || StartsWith(text.substr(at), "    ")))
            at = lineEnd(at);
    block.end = at;
    if (const size_t temps = text.find("dcl_temps"); temps != npos && temps > block.end)
        block.end = temps;
    return block;
}

uint32_t Scan::ParseShaderModel(string_view line)
{
    if (line.size() < 3)
        WrongShape();
    const string_view rest = line.substr(3);
    const uint32_t major = Number(CutAt(rest, '_'));
    const size_t last = line.rfind('_');
    const uint32_t minor = Number(last == npos ? string_view() : line.substr(last + 1));
    return major * 10u + minor;
}

void Scan::AddPlainRegister(string_view operand)
{
    if (operand.empty())
        WrongShape();
    const uint32_t reg = Number(operand.substr(1));
    if (operand[0] == 'u')
        m_uavIds.try_emplace(reg, m_out.size());
    m_out.push_back(Record(RegisterTypeFromLetter(operand[0]), reg));
}

void Scan::AddRangedRegister(string_view operand, uint32_t space)
{
    if (operand.empty())
        WrongShape();
    const size_t open = std::min(operand.find('['), operand.size());
    const uint32_t id = Number(operand.substr(1, open - 1 + (open == 0)));
    const string_view range = operand.substr(std::min(open + 1, operand.size()));
    const size_t colon = std::min(range.find(':'), range.size());
    const uint32_t first = Number(range.substr(0, colon));
    const string_view afterColon = range.substr(std::min(colon + 1, range.size()));
    const string_view last = CutAt(afterColon, ']');
    const uint32_t count = last == "*" ? 0u : Number(last) - first + 1u;
    if (operand[0] == 'U')
        m_uavIds.try_emplace(id, m_out.size());
    m_out.push_back(Record(RegisterTypeFromLetter(operand[0]), first, space, count));
}

void Scan::AddPixelOutput(string_view args)
{
    const string_view operand = CutAt(args, '.');
    if (operand.empty())
        WrongShape();
    const string_view name = operand.substr(1);
    ShaderRegisterDescription r = Record(kShaderRegisterResource, 0);
    if (name == "Depth" || name == "DepthGE" || name == "DepthLE")
        r.Kind = kShaderRegisterDepthOutput;
    else if (name == "StencilRef")
    {
        r.Kind = kShaderRegisterDepthOutput;
        r.BaseRegister = 1;
    }
    else if (!name.empty() && name[0] >= '0' && name[0] <= '9')
    {
        r.Kind = kShaderRegisterTargetOutput;
        r.BaseRegister = Number(name);
    }
    m_out.push_back(r);
}

void Scan::Declaration(string_view line, uint32_t model)
{
    const size_t space = line.find(' ');
    const string_view keyword = line.substr(0, space);
    if (keyword.size() < 4 || !StartsWith(keyword, "dcl_"))
        return;
    const string_view args =
        keyword.size() + 1 <= line.size() ? line.substr(keyword.size() + 1) : string_view();
    const string_view suffix = keyword.substr(4);
    const bool ranged = model >= 51;

    if (suffix == "constantbuffer")
    {
        const string_view body = Sub(args, 1);
        string_view operand = CutAt(body, ',');
        if (ranged)
        {
            const size_t close = operand.find(']');
            operand = operand.substr(0, close == npos ? npos : close + 1);
            AddRangedRegister(operand, SpaceOf(args));
        }
        else
        {
            operand = CutAt(operand, '[');
            AddPlainRegister(operand);
        }
        const string_view size = CutAt(Sub(body, std::min(operand.size() + 1, body.size())), ']');
        m_out.back().ConstantBufferSize = Number(size);
        return;
    }
    const bool typed = StartsWith(suffix, "resource_t") || StartsWith(suffix, "uav_typed_t") ||
                       suffix == "resource_buffer" || suffix == "uav_typed_buffer";
    if (typed)
    {
        const size_t sp = args.find(' ');
        const string_view operand = TrimLeft(sp == npos ? args : args.substr(sp + 1));
        if (ranged)
            AddRangedRegister(CutAt(operand, ','), SpaceOf(args));
        else
            AddPlainRegister(operand);
        return;
    }
    const bool plain = StartsWith(suffix, "resource_s") || StartsWith(suffix, "uav_r") ||
                       StartsWith(suffix, "uav_s") || suffix == "sampler" || suffix == "resource" ||
                       suffix == "resource_raw" || suffix == "uav_typed" || suffix == "uav_typed_glc";
    if (plain)
    {
        const string_view operand = CutAt(args, ',');
        if (ranged)
            AddRangedRegister(operand, SpaceOf(args));
        else
            AddPlainRegister(operand);
        return;
    }
    if (StartsWith(suffix, "input") && m_type == ShaderType::Vertex)
    {
        const string_view operand = CutAt(args, '.');
        if (operand.empty())
            WrongShape();
        m_out.push_back(Record(kShaderRegisterVertexInput, Number(operand.substr(1))));
        return;
    }
    if (suffix == "output" && m_type == ShaderType::Pixel)
        AddPixelOutput(args);
}

void Scan::MarkUav(string_view operand, bool written)
{
    if (operand.empty() || (operand[0] != 'U' && operand[0] != 'u'))
        return;
    const auto declared = m_uavIds.find(Number(operand.substr(1)));
    if (declared == m_uavIds.end())
        return;
    if (written)
        m_out[declared->second].SecondFlag = 1;
    else
        m_out[declared->second].FirstFlag = 1;
}

void Scan::MarkUavAccesses(string_view text)
{
    if (m_uavIds.empty())
        return;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != npos; at = nl + 1)
    {
        string_view line = TrimLeft(text.substr(at, nl - at));
        if (const size_t slash = line.find('/'); slash != npos)
        {
            if (slash == 0)
                line = {};
            else if (slash + 1 < line.size() && line[slash + 1] == '/')
            {
                line = line.substr(0, slash);
                while (!line.empty() && line.back() == ' ')
                    line.remove_suffix(1);
            }
        }
        const size_t space = line.find(' ');
        if (space == npos)
            continue;
        const string_view opcode = line.substr(0, space);
        const string_view operands = TrimLeft(line.substr(space + 1));
        if (operands.empty())
            continue;
        const auto afterFirstSpace = [&]
        {
            const size_t sp = operands.find(' ');
            if (sp == npos)
                WrongShape();
            return TrimLeft(operands.substr(sp + 1));
        };
        if (StartsWith(opcode, "atomic"))
            MarkUav(CutAt(CutAt(operands, ','), '['), true);
        else if (opcode == "imm_atomic_alloc" || opcode == "imm_atomic_consume")
            MarkUav(CutAt(afterFirstSpace(), '['), true);
        else if (StartsWith(opcode, "imm"))
            MarkUav(CutAt(CutAt(afterFirstSpace(), ','), '['), true);
        else if (StartsWith(opcode, "ld_"))
        {
            const size_t sp = operands.rfind(' ');
            if (sp == npos)
                WrongShape();
            MarkUav(CutAt(CutAt(TrimLeft(operands.substr(sp + 1)), '.'), '['), false);
        }
        else if (StartsWith(opcode, "store"))
            MarkUav(CutAt(CutAt(CutAt(operands, ','), '.'), '['), true);
    }
}

void Scan::Run(string_view text)
{
    const Block block = FindDeclarationBlock(text);
    if (block.start == npos)
        return; // no shader-model line: nothing to read
    const string_view body = text.substr(block.start, block.end - block.start);
    const uint32_t model = ParseShaderModel(TrimLeft(CutAt(body, '\n')));
    for (size_t at = 0, nl; (nl = body.find('\n', at)) != npos; at = nl + 1)
        Declaration(body.substr(at, nl - at), model);
    MarkUavAccesses(text.substr(block.end));
    std::stable_sort(m_out.begin(), m_out.end(),
                     [](const auto& a, const auto& b)
                     {
                         const auto ta = static_cast<int32_t>(a.Kind);
                         const auto tb = static_cast<int32_t>(b.Kind);
                         return ta != tb ? ta < tb : a.BaseRegister < b.BaseRegister;
                     });
}

} // namespace

void ScanDisassemblyBindings(std::vector<ShaderRegisterDescription>& out, std::string_view listing,
                             ShaderType type)
{
    Scan(out, type).Run(listing);
}

uint8_t RegisterTypeOf(uint32_t inputType)
{
    switch (inputType)
    {
    case D3D_SIT_CBUFFER:
        return kShaderRegisterConstantBuffer;
    case D3D_SIT_TBUFFER:
    case D3D_SIT_TEXTURE:
    case D3D_SIT_STRUCTURED:
    case D3D_SIT_BYTEADDRESS:
    case D3D_SIT_RTACCELERATIONSTRUCTURE:
        return kShaderRegisterResource;
    case D3D_SIT_UAV_RWTYPED:
    case D3D_SIT_UAV_RWSTRUCTURED:
    case D3D_SIT_UAV_RWBYTEADDRESS:
    case D3D_SIT_UAV_APPEND_STRUCTURED:
    case D3D_SIT_UAV_CONSUME_STRUCTURED:
    case D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER:
        return kShaderRegisterUav;
    case D3D_SIT_SAMPLER:
        return kShaderRegisterSampler;
    default:
        return kShaderRegisterInvalid;
    }
}

} // namespace vastel::shadertools
