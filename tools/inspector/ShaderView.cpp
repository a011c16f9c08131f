// The inspector's shader view: listing, reflection summary and binding records of one DXBC file.
#include "ShaderView.h"
#include "Escape.h"
#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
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

// Shows one shader file by reading it whole, having the shader tools disassemble and reflect it,
// and printing the outcome as text or JSON. RunShaderView drives this and returns one of these
// exit codes. Reflection data is first turned into an ordered JSON document, and both the text
// printer and the fallback binding list read that document, so its key names are a contract
// between these functions. Bindings come from a scan of the listing where there is one, and from
// the reflection otherwise.
enum ShaderViewExit : int
{
    kOk = 0,
    kUsage = 2,
    kCannotOpen = 3,
    kNoShaderTools = 6, // as a library that cannot be loaded
    kNotAShader = 8,
};

// The program type of the version word to the shader type the binding scan takes.
// Why a shader the tools reflect has no listing: they refuse one that would pass their size limit (and
// give none of code they cannot decode).
constexpr const char* kRefusedListing =
    "the shader tools read its reflection but refused its listing (they refuse a listing that would pass "
    "their size limit, and give none of code they cannot decode); the bindings are read from the "
    "reflection";

// The upper 16 bits of the version word hold the program type and the lower ones the shader model:
// 0x00010050, a vertex shader of model 5.0, shifts down to 1. Type 5 is compute, and every value
// without a case is treated as compute too.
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

// Values are plain ints so that one lookup, NameOf, serves tables built from unrelated
// enumerations.
struct NameRow
{
    int value;
    const char* name;
};

// These texts go into the JSON as well as the printed view, so changing one changes what programs
// read. A value without a row still appears as its number.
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

constexpr NameRow kComponentTypes[] = {
    {D3D_REGISTER_COMPONENT_UNKNOWN, "unknown"},
    {D3D_REGISTER_COMPONENT_UINT32, "uint32"},
    {D3D_REGISTER_COMPONENT_SINT32, "sint32"},
    {D3D_REGISTER_COMPONENT_FLOAT32, "float32"},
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

// The register kinds of the binding records.
constexpr NameRow kRegisterKinds[] = {
    {kShaderRegisterResource, "shader resource"},
    {kShaderRegisterUav, "unordered access"},
    {kShaderRegisterConstantBuffer, "constant buffer"},
    {kShaderRegisterTargetOutput, "render-target output"},
    {kShaderRegisterDepthOutput, "depth output"},
    {kShaderRegisterVertexInput, "vertex input"},
    {kShaderRegisterSampler, "sampler"},
};

// A number's name from a table, or null where it has none, as every `<field>_name` of the JSON.
template <size_t N> ordered_json NameOf(const NameRow (&table)[N], int value)
{
    // The first matching row wins, so a value listed twice in a table would show its earlier name.
    for (const NameRow& row : table)
        if (row.value == value)
            return row.name;
    return nullptr;
}

std::string Mask(BYTE mask)
{
    std::string s;
    // Bit 0 is x and bit 3 is w, so 0b1011 gives "xyw" and 0 gives an empty string. Higher bits
    // are ignored.
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            s += "xyzw"[i];
    return s;
}

// The getter is passed as a member pointer so that inputs and outputs share one loop. The count
// has to be the one that belongs to that getter: InputParameters with the input getter,
// OutputParameters with the output one.
ordered_json
Signature(ID3D12ShaderReflection* r, UINT count,
          HRESULT (STDMETHODCALLTYPE ID3D12ShaderReflection::*get)(UINT, D3D12_SIGNATURE_PARAMETER_DESC*))
{
    ordered_json list = ordered_json::array();
    for (UINT i = 0; i < count; ++i)
    {
        D3D12_SIGNATURE_PARAMETER_DESC p{};
        // A parameter that cannot be described is left out, so the list can be shorter than count
        // and a position in it is not always the parameter's index.
        if ((r->*get)(i, &p) < 0)
            continue;
        // Names are copied into the document. A null name becomes an empty string first, since a
        // JSON string cannot be built from a null pointer.
        list.push_back({{"name", p.SemanticName ? p.SemanticName : ""},
                        {"index", p.SemanticIndex},
                        {"register", p.Register},
                        {"mask", Mask(p.Mask)},
                        {"system_value", int(p.SystemValueType)},
                        {"system_value_name", NameOf(kSystemValues, int(p.SystemValueType))},
                        {"component_type", int(p.ComponentType)},
                        {"component_type_name", NameOf(kComponentTypes, int(p.ComponentType))}});
    }
    return list;
}

// Builds the document that PrintText and ReflectedBindings read. Everything is copied out of the
// interface, so the result stays valid after r is released. Entries whose description fails are
// dropped, so the arrays may hold fewer items than desc counts.
ordered_json Reflection(ID3D12ShaderReflection* r, const D3D12_SHADER_DESC& desc)
{
    ordered_json buffers = ordered_json::array();
    for (UINT b = 0; b < desc.ConstantBuffers; ++b)
    {
        ID3D12ShaderReflectionConstantBuffer* cb = r->GetConstantBufferByIndex(b);
        D3D12_SHADER_BUFFER_DESC cbDesc{};
        // The description call fills cbDesc, including the variable count the inner loop runs on,
        // so a buffer that fails here is skipped whole.
        if (!cb || cb->GetDesc(&cbDesc) < 0)
            continue;
        ordered_json variables = ordered_json::array();
        for (UINT v = 0; v < cbDesc.Variables; ++v)
        {
            D3D12_SHADER_VARIABLE_DESC vDesc{};
            if (cb->GetVariableByIndex(v)->GetDesc(&vDesc) < 0)
                continue;
            // The offset and size are in bytes within the buffer. The used flag tells whether the
            // shader reads the variable, and the text view marks those it does not read.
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
        // The type is stored as a number because ReflectedBindings turns it back into a register
        // kind; the name beside it is for display.
        resources.push_back({{"name", bind.Name ? bind.Name : ""},
                             {"type", int(bind.Type)},
                             {"type_name", NameOf(kInputTypes, int(bind.Type))},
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

// Gives records from the listing scan and from ReflectedBindings the same shape. The two flags of
// a record come out as read and written, and any value but 0 counts as set.
ordered_json Bindings(const std::vector<ShaderRegisterDescription>& records)
{
    ordered_json list = ordered_json::array();
    for (const ShaderRegisterDescription& d : records)
        list.push_back({{"type", d.Kind},
                        {"type_name", NameOf(kRegisterKinds, int(d.Kind))},
                        {"register", d.BaseRegister},
                        {"space", d.RegisterSpace},
                        {"size", d.ConstantBufferSize},
                        {"count", d.RegisterCount},
                        {"read", d.FirstFlag != 0},
                        {"written", d.SecondFlag != 0}});
    return list;
}

// " (name)" beside a number whose name the document holds.
std::string Named(const ordered_json& name)
{
    return name.is_string() ? " (" + name.get<std::string>() + ")" : "";
}

// Takes the same values the JSON output is made of. noListing is either the reason as a string or
// null, and null prints nothing.
void PrintText(const std::string& listing, const ordered_json& noListing, const ordered_json& reflection,
               const ordered_json& bindings)
{
    if (noListing.is_string())
        std::cout << "no listing: " << noListing.get<std::string>() << "\n";
    // The listing's own line breaks stay; everything else a terminal would act on is escaped.
    size_t start = 0;
    while (start < listing.size())
    {
        // Without a further line break find returns npos, which min cuts to the end of the text.
        // For "a\nb" the pieces are [0, 1) and [2, 3), then start becomes 4 and the loop ends. A
        // final line break adds no empty line.
        const size_t end = std::min(listing.find('\n', start), listing.size());
        std::cout << Escape(listing.substr(start, end - start)) << '\n';
        start = end + 1;
    }
    std::cout << "\nReflection: " << Escape(reflection.value("creator", "")) << "\n";
    for (const auto& cb : reflection["constant_buffers"])
    {
        // Names are taken out as strings before printing, because streaming a JSON string would
        // add its quotes. Numbers can be streamed directly.
        std::cout << "  cbuffer " << Escape(cb["name"].get<std::string>()) << " (" << cb["size"]
                  << " bytes)\n";
        for (const auto& v : cb["variables"])
            std::cout << "    " << Escape(v["name"].get<std::string>()) << "  offset " << v["offset"]
                      << "  size " << v["size"] << (v["used"].get<bool>() ? "" : "  unused") << "\n";
    }
    for (const auto& r : reflection["resources"])
        std::cout << "  resource " << Escape(r["name"].get<std::string>()) << "  type " << r["type"]
                  << Named(r["type_name"]) << "  register " << r["bind_point"] << "  count "
                  << r["bind_count"] << "  space " << r["space"] << "\n";
    // The first letter of the key selects the label. The semantic index follows the name without a
    // space, so TEXCOORD with index 1 reads TEXCOORD1. The mask needs no escaping, as Mask can
    // produce no characters but x, y, z and w.
    for (const char* side : {"inputs", "outputs"})
        for (const auto& p : reflection[side])
            std::cout << "  " << (side[0] == 'i' ? "input " : "output ")
                      << Escape(p["name"].get<std::string>()) << p["index"] << "  register " << p["register"]
                      << "  mask " << p["mask"].get<std::string>() << "  system value " << p["system_value"]
                      << Named(p["system_value_name"]) << "\n";
    std::cout << "\nBindings:\n";
    // Numbers come first and names in brackets after them, so a kind missing from the table still
    // prints. A binding with neither flag set ends after its count.
    for (const auto& b : bindings)
        std::cout << "  type " << b["type"] << Named(b["type_name"]) << "  register " << b["register"]
                  << "  space " << b["space"] << "  size " << b["size"] << "  count " << b["count"]
                  << (b["read"].get<bool>() ? "  read" : "") << (b["written"].get<bool>() ? "  written" : "")
                  << "\n";
}

// Without a listing the binding scan has nothing to read: the bindings are the reflection's, as the
// library reads a shader it has no listing scan for: its bound resources, then the signature registers
// its stage binds (vertex inputs; a pixel shader's targets and depth outputs). Read-write views are read
// and written.
std::vector<ShaderRegisterDescription> ReflectedBindings(const ordered_json& reflection, ShaderType type)
{
    std::vector<ShaderRegisterDescription> records;
    if (!reflection.contains("resources"))
        return records;
    const auto sizeOf = [&](const std::string& name) -> uint32_t
    {
        // A resource entry carries no size, so the buffer is found by its name, and the first
        // match counts. Sizes go from bytes to 16-byte registers, rounded up: 100 bytes give (100
        // + 15) / 16 = 7. The sum is made in 64 bits, so a size near the 32-bit limit does not
        // wrap.
        for (const auto& cb : reflection["constant_buffers"])
            if (cb["name"] == name)
                return static_cast<uint32_t>((cb["size"].get<uint64_t>() + 15) / 16);
        // A constant buffer with no entry of that name counts as one register.
        return 1;
    };
    for (const auto& resource : reflection["resources"])
    {
        ShaderRegisterDescription d;
        d.Kind = RegisterTypeOf(resource["type"].get<uint32_t>());
        if (d.Kind == kShaderRegisterInvalid)
            continue; // a binding the reflection cannot describe is left out
        // The size is set for constant buffers alone, and both access flags for read-write views
        // alone; the other kinds keep what the record starts with.
        if (d.Kind == kShaderRegisterConstantBuffer)
            d.ConstantBufferSize = sizeOf(resource["name"].get<std::string>());
        else if (d.Kind == kShaderRegisterUav)
            d.FirstFlag = d.SecondFlag = 1;
        d.BaseRegister = resource["bind_point"].get<uint32_t>();
        d.RegisterSpace = resource["space"].get<uint32_t>();
        d.RegisterCount = resource["bind_count"].get<uint32_t>();
        records.push_back(d);
    }
    const bool vertex = type == ShaderType::Vertex;
    // The remaining stages have no signature registers to add, so their list ends with the bound
    // resources.
    if (!vertex && type != ShaderType::Pixel)
        return records;
    for (const auto& p : reflection[vertex ? "inputs" : "outputs"])
    {
        // The decision rests on the stored number, not on the display name, so the texts in
        // kSystemValues can change without affecting it.
        const int value = p["system_value"].get<int>();
        ShaderRegisterDescription d;
        // For a vertex shader every input is a vertex input, whatever its system value. For a
        // pixel shader the system value separates colour targets from the outputs that go to depth
        // or stencil.
        d.Kind = vertex                     ? kShaderRegisterVertexInput
                 : value == D3D_NAME_TARGET ? kShaderRegisterTargetOutput
                 : value == D3D_NAME_DEPTH || value == D3D_NAME_DEPTH_GREATER_EQUAL ||
                         value == D3D_NAME_DEPTH_LESS_EQUAL || value == D3D_NAME_STENCIL_REF
                     ? kShaderRegisterDepthOutput
                     : kShaderRegisterResource;
        d.BaseRegister = p["register"].get<uint32_t>();
        d.RegisterCount = 1;
        records.push_back(d);
    }
    return records;
}

// A DXBC container whose parts hold DXIL ("DXIL" or "ILDB"), every offset checked against the file.
bool IsDxilContainer(const std::vector<uint8_t>& bytes)
{
    constexpr size_t kPartCountOffset = 28, kPartOffsets = 32;
    // The container's fixed header is 32 bytes, with the part count in its last word and the part
    // offsets right after it. This test also keeps the read of the count and the subtractions
    // below within range.
    if (bytes.size() < kPartOffsets || std::memcmp(bytes.data(), "DXBC", 4) != 0)
        return false;
    const auto word = [&](size_t at)
    {
        uint32_t value = 0;
        // Offsets from the file need not be aligned, so the word is copied rather than read
        // through a cast pointer.
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    const uint32_t parts = word(kPartCountOffset);
    // The count is compared by division because 4 * parts could overflow for a huge count. A
    // 40-byte file has room for (40 - 32) / 4 = 2 offsets, so a count of 3 is rejected.
    if (parts > (bytes.size() - kPartOffsets) / 4)
        return false;
    for (uint32_t i = 0; i < parts; ++i)
    {
        const uint32_t offset = word(kPartOffsets + 4 * i);
        // A part that starts outside the file is passed over and the others are still looked at.
        // The bound leaves room for exactly the four-character tag compared next.
        if (offset > bytes.size() - 4)
            continue;
        if (std::memcmp(bytes.data() + offset, "DXIL", 4) == 0 ||
            std::memcmp(bytes.data() + offset, "ILDB", 4) == 0)
            return true;
    }
    return false;
}

} // namespace

// The file is checked first, then the tools, then the contents, so a missing compiler module is
// reported before anything is said about whether the file is a shader. Messages go to the error
// stream, and standard output gets text only on the way to kOk, which keeps the JSON form
// parseable. Running out of memory during disassembly leaves as bad_alloc and not as an exit code.
int RunShaderView(const std::string& path, bool json)
{
    // A pipe or device is refused before it is opened: opening a named pipe waits for a writer.
    if (const std::string why = NotARegularFile(path); !why.empty())
    {
        std::cerr << "vastel-inspect: cannot read " << Escape(path) << ": " << why << "\n";
        return kCannotOpen;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::cerr << "vastel-inspect: cannot read " << Escape(path) << ": it cannot be read ("
                  << std::strerror(errno) << ")\n";
        return kCannotOpen;
    }
    std::vector<uint8_t> bytes;
    try
    {
        // These iterators read from the stream's buffer directly and do not set the stream's
        // state.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    catch (const std::exception&)
    {
        // An exception from the read or from growing the vector becomes the bad bit, so the one
        // check below reports both.
        in.setstate(std::ios::badbit);
    }
    if (in.bad())
    {
        std::cerr << "vastel-inspect: cannot read " << Escape(path) << ": reading it failed\n";
        return kCannotOpen;
    }
    if (bytes.empty())
    {
        std::cerr << "vastel-inspect: cannot read " << Escape(path) << ": it is empty\n";
        return kCannotOpen;
    }
    ShaderTools& tools = ShaderTools::Instance();
    if (!tools.CompilerLoaded())
    {
        std::cerr << ShaderToolsMissingLine(tools.CompilerPathsTried());
        return kNoShaderTools;
    }
    std::string listing;
    const HRESULT disassembled = tools.Disassemble(listing, bytes.data(), bytes.size());
    // A listing the tools could not make for want of memory is a failure, not a shader without one.
    if (disassembled == vastel::shadertools::kOutOfMemory)
        throw std::bad_alloc();
    // A non-negative HRESULT is a success; what follows depends on this flag and not on whether
    // the text is empty.
    const bool listed = disassembled >= 0;
    ordered_json reflection = ordered_json::object();
    // This value stays in use when the reflection fails, and the listing scan then runs with the
    // vertex type.
    ShaderType type = ShaderType::Vertex;
    ComRef<ID3D12ShaderReflection> r;
    D3D12_SHADER_DESC desc{};
    // The order of the three tests matters: the call must succeed and r must be set before its
    // description is asked for.
    const bool reflected =
        tools.Reflect(bytes.data(), bytes.size(), kIID_ID3D12ShaderReflection, r.PutVoid()) >= 0 && r &&
        r->GetDesc(&desc) >= 0;
    if (reflected)
    {
        // desc holds pointers to strings owned by r, so the document is built while r is still
        // alive.
        reflection = Reflection(r.Get(), desc);
        type = TypeOfProgram(desc.Version);
    }
    // Shader bytecode the tools reflect but refuse to list (a listing past their size limit) is shown
    // without its listing.
    if (!listed && (!reflected || IsDxilContainer(bytes)))
    {
        if (IsDxilContainer(bytes))
            std::cerr << "vastel-inspect: " << Escape(path)
                      << " is a DXIL container; no DXIL decoder exists here, only DXBC is shown\n";
        else
            std::cerr << "vastel-inspect: " << Escape(path)
                      << " is not shader bytecode the shader tools can read\n";
        return kNotAShader;
    }
    // Trailing terminators are removed before the scan and both outputs, which would otherwise
    // take them as characters of the listing.
    while (!listing.empty() && listing.back() == '\0')
        listing.pop_back();
    std::vector<ShaderRegisterDescription> records;
    if (!listed)
        records = ReflectedBindings(reflection, type);
    else
        try
        {
            ScanDisassemblyBindings(records, listing, type);
        }
        catch (const std::out_of_range&)
        {
            // This is a warning and not a failure: the view goes on with whatever records holds at
            // this point, and the exit code stays kOk.
            std::cerr << "vastel-inspect: the listing of " << Escape(path)
                      << " does not have the shape the binding scan reads\n";
        }
    const ordered_json bindings = Bindings(records);
    // Null in the JSON means a listing exists, and PrintText relies on the same distinction.
    const ordered_json noListing = listed ? ordered_json(nullptr) : ordered_json(kRefusedListing);
    if (json)
    {
        // The status is always kOk here, since each failure has returned or thrown before this
        // point.
        ordered_json doc = {{"file", path},          {"status", kOk},
                            {"has_listing", listed}, {"no_listing_reason", noListing},
                            {"listing", listing},    {"reflection", reflection},
                            {"bindings", bindings}};
        // The path and the shader's names may hold bytes that are not UTF-8; replacing them keeps
        // dump from throwing after all the work is done.
        std::cout << EscapeControlsInJson(doc.dump(2, ' ', false, ordered_json::error_handler_t::replace))
                  << "\n";
    }
    else
        PrintText(listing, noListing, reflection, bindings);
    return kOk;
}

// Joins the escaped paths with ", " and says "no path" when there are none. The text ends with its
// own line break, so the caller adds none.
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
