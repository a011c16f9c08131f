// The inspector's shader view: listing, reflection summary and binding records of one DXBC file.
#include "ShaderView.h"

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
    kNotAShader = 6,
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

void PrintText(const std::string& listing, const ordered_json& reflection, const ordered_json& bindings)
{
    std::cout << listing;
    if (!listing.empty() && listing.back() != '\n')
        std::cout << '\n';
    std::cout << "\nReflection: " << reflection.value("creator", "") << "\n";
    for (const auto& cb : reflection["constant_buffers"])
    {
        std::cout << "  cbuffer " << cb["name"].get<std::string>() << " (" << cb["size"] << " bytes)\n";
        for (const auto& v : cb["variables"])
            std::cout << "    " << v["name"].get<std::string>() << "  offset " << v["offset"] << "  size "
                      << v["size"] << (v["used"].get<bool>() ? "" : "  unused") << "\n";
    }
    for (const auto& r : reflection["resources"])
        std::cout << "  resource " << r["name"].get<std::string>() << "  type " << r["type"] << "  register "
                  << r["bind_point"] << "  count " << r["bind_count"] << "  space " << r["space"] << "\n";
    for (const char* side : {"inputs", "outputs"})
        for (const auto& p : reflection[side])
            std::cout << "  " << (side[0] == 'i' ? "input " : "output ") << p["name"].get<std::string>()
                      << p["index"] << "  register " << p["register"] << "  mask "
                      << p["mask"].get<std::string>() << "  system value " << p["system_value"] << "\n";
    std::cout << "\nBindings:\n";
    for (const auto& b : bindings)
        std::cout << "  type " << b["type"] << "  register " << b["register"] << "  space " << b["space"]
                  << "  size " << b["size"] << "  count " << b["count"]
                  << (b["read"].get<bool>() ? "  read" : "") << (b["written"].get<bool>() ? "  written" : "")
                  << "\n";
}

} // namespace

bool RunShaderView(int argc, char** argv, int& status)
{
    std::string path;
    bool json = false, shader = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--shader" && i + 1 < argc)
        {
            shader = true;
            path = argv[++i];
        }
        else if (arg == "--json")
            json = true;
        else if (arg == "--shader")
            shader = true;
    }
    if (!shader)
        return false;
    if (path.empty())
    {
        std::cerr << "usage: vastel-inspect --shader FILE [--json]\n";
        status = kUsage;
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
    {
        std::cerr << "vastel-inspect: cannot read " << path << "\n";
        status = kCannotOpen;
        return true;
    }
    ShaderTools& tools = ShaderTools::Instance();
    std::string listing;
    if (bytes.empty() || tools.Disassemble(listing, bytes.data(), bytes.size()) < 0)
    {
        std::cerr << "vastel-inspect: " << path << " is no shader bytecode the shader tools can read\n";
        status = kNotAShader;
        return true;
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
        std::cout << doc.dump(2) << "\n";
    }
    else
        PrintText(listing, reflection, bindings);
    status = kOk;
    return true;
}

} // namespace inspector
