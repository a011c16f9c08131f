// The inspector's shader view: listing, reflection summary and binding records of one DXBC file.
#include "ShaderView.h"
#include "Escape.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shadertools/ShaderTools.h"

namespace inspector
{
namespace
{

using nlohmann::ordered_json;
using namespace vastel::shadertools;

enum ShaderViewExit : int
{
    kOk = 0,
    kUsage = 2,
    kCannotOpen = 3,
    kNoShaderTools = 6, // as a library that cannot be loaded
    kNotAShader = 8,
};

// The program type of the version word to the shader type the binding scan takes.
ShaderType TypeOfProgram(UINT version)
{
    switch (version >> 16)
    {
    case 0:
        return ShaderType::Pixel;
    case 1:
        return ShaderType::Vertex;
    case 2:
        return ShaderType::Geometry;
    case 3:
        return ShaderType::Hull;
    case 4:
        return ShaderType::Domain;
    default:
        return ShaderType::Compute;
    }
}

std::string Mask(BYTE mask)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            s += "xyzw"[i];
    return s;
}

ordered_json
Signature(ID3D12ShaderReflection* r, UINT count,
          HRESULT (STDMETHODCALLTYPE ID3D12ShaderReflection::*get)(UINT, D3D12_SIGNATURE_PARAMETER_DESC*))
{
    ordered_json list = ordered_json::array();
    for (UINT i = 0; i < count; ++i)
    {
        D3D12_SIGNATURE_PARAMETER_DESC p{};
        if ((r->*get)(i, &p) < 0)
            continue;
        list.push_back({{"name", p.SemanticName ? p.SemanticName : ""},
                        {"index", p.SemanticIndex},
                        {"register", p.Register},
                        {"mask", Mask(p.Mask)},
                        {"system_value", int(p.SystemValueType)},
                        {"component_type", int(p.ComponentType)}});
    }
    return list;
}

ordered_json Reflection(ID3D12ShaderReflection* r, const D3D12_SHADER_DESC& desc)
{
    ordered_json buffers = ordered_json::array();
    for (UINT b = 0; b < desc.ConstantBuffers; ++b)
    {
        ID3D12ShaderReflectionConstantBuffer* cb = r->GetConstantBufferByIndex(b);
        D3D12_SHADER_BUFFER_DESC cbDesc{};
        if (!cb || cb->GetDesc(&cbDesc) < 0)
            continue;
        ordered_json variables = ordered_json::array();
        for (UINT v = 0; v < cbDesc.Variables; ++v)
        {
            D3D12_SHADER_VARIABLE_DESC vDesc{};
            if (cb->GetVariableByIndex(v)->GetDesc(&vDesc) < 0)
                continue;
            variables.push_back({{"name", vDesc.Name ? vDesc.Name : ""},
                                 {"offset", vDesc.StartOffset},
                                 {"size", vDesc.Size},
                                 {"used", (vDesc.uFlags & D3D_SVF_USED) != 0}});
        }
        buffers.push_back({{"name", cbDesc.Name ? cbDesc.Name : ""},
                           {"size", cbDesc.Size},
                           {"variables", std::move(variables)}});
    }
    ordered_json resources = ordered_json::array();
    for (UINT i = 0; i < desc.BoundResources; ++i)
    {
        D3D12_SHADER_INPUT_BIND_DESC bind{};
        if (r->GetResourceBindingDesc(i, &bind) < 0)
            continue;
        resources.push_back({{"name", bind.Name ? bind.Name : ""},
                             {"type", int(bind.Type)},
                             {"bind_point", bind.BindPoint},
                             {"bind_count", bind.BindCount},
                             {"space", bind.Space}});
    }
    return {
        {"version", desc.Version},
        {"creator", desc.Creator ? desc.Creator : ""},
        {"constant_buffers", std::move(buffers)},
        {"resources", std::move(resources)},
        {"inputs", Signature(r, desc.InputParameters, &ID3D12ShaderReflection::GetInputParameterDesc)},
        {"outputs", Signature(r, desc.OutputParameters, &ID3D12ShaderReflection::GetOutputParameterDesc)}};
}

ordered_json Bindings(const std::vector<ShaderRegisterDescription>& records)
{
    ordered_json list = ordered_json::array();
    for (const ShaderRegisterDescription& d : records)
        list.push_back({{"type", d.Kind},
                        {"register", d.BaseRegister},
                        {"space", d.RegisterSpace},
                        {"size", d.ConstantBufferSize},
                        {"count", d.RegisterCount},
                        {"read", d.FirstFlag != 0},
                        {"written", d.SecondFlag != 0}});
    return list;
}

struct NameRow
{
    int value;
    const char* name;
};

constexpr NameRow kSystemValues[] = {
    {D3D_NAME_UNDEFINED, "undefined"},
    {D3D_NAME_POSITION, "position"},
    {D3D_NAME_CLIP_DISTANCE, "clip distance"},
    {D3D_NAME_CULL_DISTANCE, "cull distance"},
    {D3D_NAME_RENDER_TARGET_ARRAY_INDEX, "render target array index"},
    {D3D_NAME_VIEWPORT_ARRAY_INDEX, "viewport array index"},
    {D3D_NAME_VERTEX_ID, "vertex id"},
    {D3D_NAME_PRIMITIVE_ID, "primitive id"},
    {D3D_NAME_INSTANCE_ID, "instance id"},
    {D3D_NAME_IS_FRONT_FACE, "is front face"},
    {D3D_NAME_SAMPLE_INDEX, "sample index"},
    {D3D_NAME_FINAL_QUAD_EDGE_TESSFACTOR, "quad edge tessellation factor"},
    {D3D_NAME_FINAL_QUAD_INSIDE_TESSFACTOR, "quad inside tessellation factor"},
    {D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR, "triangle edge tessellation factor"},
    {D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR, "triangle inside tessellation factor"},
    {D3D_NAME_FINAL_LINE_DETAIL_TESSFACTOR, "line detail tessellation factor"},
    {D3D_NAME_FINAL_LINE_DENSITY_TESSFACTOR, "line density tessellation factor"},
    {D3D_NAME_TARGET, "target"},
    {D3D_NAME_DEPTH, "depth"},
    {D3D_NAME_COVERAGE, "coverage"},
    {D3D_NAME_DEPTH_GREATER_EQUAL, "depth greater equal"},
    {D3D_NAME_DEPTH_LESS_EQUAL, "depth less equal"},
    {D3D_NAME_STENCIL_REF, "stencil reference"},
    {D3D_NAME_INNER_COVERAGE, "inner coverage"},
};

constexpr NameRow kInputTypes[] = {
    {D3D_SIT_CBUFFER, "constant buffer"},
    {D3D_SIT_TBUFFER, "texture buffer"},
    {D3D_SIT_TEXTURE, "texture"},
    {D3D_SIT_SAMPLER, "sampler"},
    {D3D_SIT_UAV_RWTYPED, "read-write typed"},
    {D3D_SIT_STRUCTURED, "structured"},
    {D3D_SIT_UAV_RWSTRUCTURED, "read-write structured"},
    {D3D_SIT_BYTEADDRESS, "byte address"},
    {D3D_SIT_UAV_RWBYTEADDRESS, "read-write byte address"},
    {D3D_SIT_UAV_APPEND_STRUCTURED, "append structured"},
    {D3D_SIT_UAV_CONSUME_STRUCTURED, "consume structured"},
    {D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER, "read-write structured with counter"},
};

// " (name)" beside a number that has one.
template <size_t N> std::string Named(const NameRow (&table)[N], int value)
{
    for (const NameRow& row : table)
        if (row.value == value)
            return std::string(" (") + row.name + ")";
    return "";
}

void PrintText(const std::string& listing, const ordered_json& reflection, const ordered_json& bindings)
{
    // The listing's own line breaks stay; everything else a terminal would act on is escaped.
    size_t start = 0;
    while (start < listing.size())
    {
        const size_t end = std::min(listing.find('\n', start), listing.size());
        std::cout << Escape(listing.substr(start, end - start)) << '\n';
        start = end + 1;
    }
    std::cout << "\nReflection: " << Escape(reflection.value("creator", "")) << "\n";
    for (const auto& cb : reflection["constant_buffers"])
    {
        std::cout << "  cbuffer " << Escape(cb["name"].get<std::string>()) << " (" << cb["size"]
                  << " bytes)\n";
        for (const auto& v : cb["variables"])
            std::cout << "    " << Escape(v["name"].get<std::string>()) << "  offset " << v["offset"]
                      << "  size " << v["size"] << (v["used"].get<bool>() ? "" : "  unused") << "\n";
    }
    for (const auto& r : reflection["resources"])
        std::cout << "  resource " << Escape(r["name"].get<std::string>()) << "  type " << r["type"]
                  << Named(kInputTypes, r["type"].get<int>()) << "  register " << r["bind_point"]
                  << "  count " << r["bind_count"] << "  space " << r["space"] << "\n";
    for (const char* side : {"inputs", "outputs"})
        for (const auto& p : reflection[side])
            std::cout << "  " << (side[0] == 'i' ? "input " : "output ")
                      << Escape(p["name"].get<std::string>()) << p["index"] << "  register " << p["register"]
                      << "  mask " << p["mask"].get<std::string>() << "  system value " << p["system_value"]
                      << Named(kSystemValues, p["system_value"].get<int>()) << "\n";
    std::cout << "\nBindings:\n";
    for (const auto& b : bindings)
        std::cout << "  type " << b["type"] << "  register " << b["register"] << "  space " << b["space"]
                  << "  size " << b["size"] << "  count " << b["count"]
                  << (b["read"].get<bool>() ? "  read" : "") << (b["written"].get<bool>() ? "  written" : "")
                  << "\n";
}

// A DXBC container whose parts hold DXIL ("DXIL" or "ILDB"), every offset checked against the file.
bool IsDxilContainer(const std::vector<uint8_t>& bytes)
{
    constexpr size_t kPartCountOffset = 28, kPartOffsets = 32;
    if (bytes.size() < kPartOffsets || std::memcmp(bytes.data(), "DXBC", 4) != 0)
        return false;
    const auto word = [&](size_t at)
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    const uint32_t parts = word(kPartCountOffset);
    if (parts > (bytes.size() - kPartOffsets) / 4)
        return false;
    for (uint32_t i = 0; i < parts; ++i)
    {
        const uint32_t offset = word(kPartOffsets + 4 * i);
        if (offset > bytes.size() - 4)
            continue;
        if (std::memcmp(bytes.data() + offset, "DXIL", 4) == 0 ||
            std::memcmp(bytes.data() + offset, "ILDB", 4) == 0)
            return true;
    }
    return false;
}

} // namespace

int RunShaderView(const std::string& path, bool json)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
    {
        std::cerr << "vastel-inspect: cannot read " << path << ": it is a folder\n";
        return kCannotOpen;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::cerr << "vastel-inspect: cannot read " << path << "\n";
        return kCannotOpen;
    }
    std::vector<uint8_t> bytes;
    try
    {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    catch (const std::exception&)
    {
        in.setstate(std::ios::badbit);
    }
    if (in.bad())
    {
        std::cerr << "vastel-inspect: cannot read " << path << "\n";
        return kCannotOpen;
    }
    ShaderTools& tools = ShaderTools::Instance();
    if (!tools.CompilerLoaded())
    {
        std::cerr << ShaderToolsMissingLine(tools.CompilerPathsTried());
        return kNoShaderTools;
    }
    std::string listing;
    if (bytes.empty() || tools.Disassemble(listing, bytes.data(), bytes.size()) < 0)
    {
        if (IsDxilContainer(bytes))
            std::cerr << "vastel-inspect: " << path
                      << " is a DXIL container; no DXIL decoder exists here, only DXBC is shown\n";
        else
            std::cerr << "vastel-inspect: " << path << " is not shader bytecode the shader tools can read\n";
        return kNotAShader;
    }
    while (!listing.empty() && listing.back() == '\0')
        listing.pop_back();
    ordered_json reflection = ordered_json::object();
    ShaderType type = ShaderType::Vertex;
    ComRef<ID3D12ShaderReflection> r;
    D3D12_SHADER_DESC desc{};
    if (tools.Reflect(bytes.data(), bytes.size(), kIID_ID3D12ShaderReflection, r.PutVoid()) >= 0 && r &&
        r->GetDesc(&desc) >= 0)
    {
        reflection = Reflection(r.Get(), desc);
        type = TypeOfProgram(desc.Version);
    }
    std::vector<ShaderRegisterDescription> records;
    try
    {
        ScanDisassemblyBindings(records, listing, type);
    }
    catch (const std::out_of_range&)
    {
        std::cerr << "vastel-inspect: the listing of " << path
                  << " does not have the shape the binding scan reads\n";
    }
    const ordered_json bindings = Bindings(records);
    if (json)
    {
        ordered_json doc = {
            {"file", path}, {"listing", listing}, {"reflection", reflection}, {"bindings", bindings}};
        std::cout << doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
    }
    else
        PrintText(listing, reflection, bindings);
    return kOk;
}

std::string ShaderToolsMissingLine(const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths)
        list += (list.empty() ? "" : ", ") + Escape(path);
    return "vastel-inspect: the shader tools could not be loaded (the D3D compiler module was looked for at " +
           (list.empty() ? "no path" : list) +
           "): shaders show no listing or reflection and their constant buffers are missing\n";
}

} // namespace inspector
