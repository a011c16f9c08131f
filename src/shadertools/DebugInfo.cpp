// Compile-flag table and text, the shader information block, and what debug information turns into.
#include "shadertools/ShaderTools.h"
#include "shadertools/MsfFile.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace vastel::shadertools
{
namespace
{

// Converts compile flags, macro definitions and source names between the compiler's forms and
// those a shader's information shows. One table pairs flag bits with names and switches and serves
// listing, text output and the lookup from arguments, so a changed row affects all three.
// DebugInfoReader::Read takes the program database out of DXBC bytecode and hands it to
// ReadProgramDatabase, which in turn uses ParseDefines, FlagsFromArguments and ArrangeSourceFiles.
// An empty switch marks a flag that arguments cannot set.
struct CompileFlag
{
    uint32_t value;
    const char16_t* name;
    const char16_t* dxcSwitch;
};

// The combined second optimisation level comes before the two single-bit levels it is made of.
constexpr CompileFlag kCompileFlags[] = {
    {0x1, u"D3DCOMPILE_DEBUG", u"/Zi"},
    {0x2, u"D3DCOMPILE_SKIP_VALIDATION", u""},
    {0x4, u"D3DCOMPILE_SKIP_OPTIMIZATION", u""},
    {0x8, u"D3DCOMPILE_PACK_MATRIX_ROW_MAJOR", u"/Zpr"},
    {0x10, u"D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR", u"/Zpc"},
    {0x20, u"D3DCOMPILE_PARTIAL_PRECISION", u""},
    {0x40, u"D3DCOMPILE_FORCE_VS_SOFTWARE_NO_OPT", u""},
    {0x80, u"D3DCOMPILE_FORCE_PS_SOFTWARE_NO_OPT", u""},
    {0x100, u"D3DCOMPILE_NO_PRESHADER", u""},
    {0x200, u"D3DCOMPILE_AVOID_FLOW_CONTROL", u"/Gfa"},
    {0x400, u"D3DCOMPILE_PREFER_FLOW_CONTROL", u"/Gfp"},
    {0x800, u"D3DCOMPILE_ENABLE_STRICTNESS", u""},
    {0x1000, u"D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY", u""},
    {0x2000, u"D3DCOMPILE_IEEE_STRICTNESS", u"/Gis"},
    {0xC000, u"D3DCOMPILE_OPTIMIZATION_LEVEL2", u"/O2"},
    {0x4000, u"D3DCOMPILE_OPTIMIZATION_LEVEL0", u"/O0"},
    {0x8000, u"D3DCOMPILE_OPTIMIZATION_LEVEL3", u"/O3"},
    {0x10000, u"D3DCOMPILE_RESERVED16", u""},
    {0x20000, u"D3DCOMPILE_RESERVED17", u""},
    {0x40000, u"D3DCOMPILE_WARNINGS_ARE_ERRORS", u"/WX"},
    {0x80000, u"D3DCOMPILE_RESOURCES_MAY_ALIAS", u"/res_may_alias"},
    {0x100000, u"D3DCOMPILE_ENABLE_UNBOUNDED_DESCRIPTOR_TABLES", u""},
    {0x200000, u"D3DCOMPILE_ALL_RESOURCES_BOUND", u"/all_resources_bound"},
    {0x400000, u"D3DCOMPILE_DEBUG_NAME_FOR_SOURCE", u"/Zss"},
    {0x800000, u"D3DCOMPILE_DEBUG_NAME_FOR_BINARY", u"/Zsb"},
};

// The table's names and switches are ASCII.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    // The cast matters because isspace is undefined for negative char values, which bytes above
    // 0x7F can be. Text made only of spaces ends with begin equal to end and gives an empty
    // string.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Returns at least one part, even for empty text, so callers may use front() unchecked. The
// separator must not be empty, or the search would never advance.
std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

void ForEachCompileFlag(const std::function<void(uint32_t, const char16_t*, const char16_t*)>& fn)
{
    for (const CompileFlag& flag : kCompileFlags)
        fn(flag.value, flag.name, flag.dxcSwitch);
}

std::string CompileFlagsText(uint32_t flags)
{
    std::string text;
    uint32_t remaining = flags;
    for (const CompileFlag& flag : kCompileFlags)
    {
        // The whole mask must be present, and matched bits are then removed. For 0xC001 the debug
        // row matches first, then the 0xC000 row clears both level bits, so the 0x4000 and 0x8000
        // rows add nothing.
        if ((remaining & flag.value) == flag.value)
        {
            text += Narrow(flag.name);
            text += " | ";
            remaining &= ~flag.value;
        }
    }
    // Level 1 has the value 0 and therefore no row in the table; it stands for flags in which no
    // row matched.
    if (text.empty())
        return "D3DCOMPILE_OPTIMIZATION_LEVEL1";
    // Drops the three characters of the last " | ".
    text.resize(text.size() - 3);
    return text;
}

std::vector<Shader::SourceFile> FormatShaderInfoText(const std::string& entryPoint, const std::string& target,
                                                     uint32_t flags, const std::vector<ShaderMacro>& defines)
{
    Shader::SourceFile file;
    file.Text = "Entrypoint: " + entryPoint + "\nTarget: " + target + "\nFlags: " + CompileFlagsText(flags);
    // This newline and the one that starts each define leave a blank line between the header and
    // the defines.
    if (!defines.empty())
        file.Text += "\n";
    for (const ShaderMacro& define : defines)
    {
        file.Text += "\n#define " + define.Name;
        if (!define.Definition.empty())
            file.Text += " " + define.Definition;
    }
    return {std::move(file)};
}

// Reads a command-line style list: "/DA=1 /DB" splits into an empty piece, "A=1 " and "B", which
// gives A with the definition 1 and B with an empty one.
std::vector<ShaderMacro> ParseDefines(const std::string& text)
{
    std::vector<ShaderMacro> defines;
    for (const std::string& piece : Split(text, "/D"))
    {
        const std::vector<std::string> parts = Split(Trim(piece), "=");
        // Skips the empty piece before the first "/D", and any piece with more than one equals
        // sign.
        if (parts.front().empty() || parts.size() > 2)
            continue;
        defines.push_back({parts[0], parts.size() == 2 ? parts[1] : std::string()});
    }
    return defines;
}

uint32_t FlagsFromArguments(const std::string& arguments)
{
    uint32_t flags = 0;
    for (const CompileFlag& flag : kCompileFlags)
    {
        // The empty switch has to be ruled out first, because find reports an empty string as
        // present in any text. "/Zi /O3" gives 0x1 | 0x8000 = 0x8001.
        if (*flag.dxcSwitch && arguments.find(Narrow(flag.dxcSwitch)) != std::string::npos)
            flags |= flag.value;
    }
    return flags;
}

// Puts the main file first under its bare name and shortens the other names by the directory they
// share. The main name is compared before slashes are changed, so it must be spelled exactly as in
// the list; if it is not found, the order stays and the first file is treated as the main one.
void ArrangeSourceFiles(std::vector<Shader::SourceFile>& files, const std::string& mainFileName)
{
    auto main = std::find_if(files.begin(), files.end(),
                             [&](const Shader::SourceFile& f) { return f.FileName == mainFileName; });
    // Rotating only up to the main file moves it to the front and keeps the others in their order.
    if (main != files.end())
        std::rotate(files.begin(), main, std::next(main));
    for (Shader::SourceFile& f : files)
        std::replace(f.FileName.begin(), f.FileName.end(), '/', '\\');
    if (files.empty())
        return;
    std::string& first = files.front().FileName;
    if (const size_t slash = first.rfind('\\'); slash != std::string::npos)
        first.erase(0, slash + 1);
    if (files.size() < 2)
        return;
    // Starts with the whole second name and shrinks to the prefix it shares with each later one.
    // The first file takes no part.
    size_t common = files[1].FileName.size();
    for (size_t i = 2; i < files.size(); ++i)
    {
        const std::string& name = files[i].FileName;
        size_t n = 0;
        while (n < common && n < name.size() && name[n] == files[1].FileName[n])
            ++n;
        common = n;
    }
    // Cuts after a backslash, never inside a name: "p\inc\a.h" and "p\inc2\b.h" share "p\inc", so
    // only "p\" is removed. With a single file besides the main one, its whole directory goes.
    const size_t slash = files[1].FileName.substr(0, common).rfind('\\');
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    for (size_t i = 1; i < files.size(); ++i)
        files[i].FileName.erase(0, cut);
}

// No debug-information reader of the platform exists here. DXBC bytecode carries its program database
// as a part, which the D3D compiler hands out and which is read directly; DXIL debug data needs DXC's
// own reader, which this platform lacks, so it gives the empty result.
ShaderDebugInfo DebugInfoReader::Read(const void* bytecode, size_t size, bool isDxil) const
{
    (void)m_dxc;
    if (isDxil || !m_compiler.D3DGetBlobPart)
        return {};
    ID3DBlob* part = nullptr;
    if (m_compiler.D3DGetBlobPart(bytecode, size, kBlobPdb, 0, &part) < 0 || !part)
        return {};
    ShaderDebugInfo info =
        ReadProgramDatabase({static_cast<const uint8_t*>(part->GetBufferPointer()), part->GetBufferSize()});
    // The blob owns the bytes being parsed, so it can be released only after the database has been
    // read.
    part->Release();
    return info;
}

} // namespace vastel::shadertools
