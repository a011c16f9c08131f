// Shader objects from bytecode: one per distinct bytecode, with disassembly, registers, compile
// information and, with a host, the shader's node in the usage graph.
#include <cctype>
#include <exception>
#include <new>

#include "runtime/log/Log.h"
#include "shadertools/ShaderTools.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/ReflectedRegisters.h"

namespace vastel
{

namespace
{

using shadertools::ComRef;

// Starting values for a range whose source fills in only part of it. Signature registers keep the
// count of 1 and so cover exactly one register; a kind that is not set stays
// kShaderRegisterResource.
ShaderRegisterDescription NewRecord()
{
    ShaderRegisterDescription record;
    record.Kind = kShaderRegisterResource;
    record.ConstantBufferSize = 1;
    record.RegisterCount = 1;
    return record;
}

// A template because shader and function reflection offer the same calls through unrelated
// interfaces. False means the reflection was null or gave no description, and nothing was added;
// true means GetDesc succeeded, even when no binding was appended.
template <typename Reflection, typename Desc>
bool AddBoundResources(std::vector<ShaderRegisterDescription>& registers, Reflection* reflection)
{
    Desc desc{};
    if (!reflection || reflection->GetDesc(&desc) < 0)
        return false;
    for (UINT i = 0; i < desc.BoundResources; ++i)
    {
        D3D12_SHADER_INPUT_BIND_DESC binding{};
        // A binding the reflection cannot describe is left out rather than read as cbuffer b0.
        if (reflection->GetResourceBindingDesc(i, &binding) < 0 ||
            RawValue(binding.Type) > D3D_SIT_RTACCELERATIONSTRUCTURE)
            continue;
        ShaderRegisterDescription record = NewRecord();
        record.Kind = shadertools::RegisterTypeOf(RawValue(binding.Type));
        record.BaseRegister = binding.BindPoint;
        record.RegisterSpace = binding.Space;
        // A count of 0 is kept as it is; _AddShaderNode turns it into a range without an upper
        // end.
        record.RegisterCount = binding.BindCount;
        if (record.Kind == kShaderRegisterConstantBuffer)
        {
            ID3D12ShaderReflectionConstantBuffer* buffer =
                binding.Name ? reflection->GetConstantBufferByName(binding.Name) : nullptr;
            D3D12_SHADER_BUFFER_DESC bufferDesc{};
            // Bytes to 16-byte constants, rounded up: 20 bytes give (20 + 15) / 16 = 2. The sum is
            // done in 64 bits so that a size near the 32-bit limit does not wrap. A buffer without
            // a name or description keeps the default of 1.
            if (buffer && buffer->GetDesc(&bufferDesc) >= 0)
                record.ConstantBufferSize = static_cast<uint32_t>((uint64_t(bufferDesc.Size) + 15) / 16);
        }
        else if (record.Kind == kShaderRegisterUav)
        {
            // With both flags set, _AddShaderNode gives the range usage flag 2; SecondFlag alone
            // would give 1.
            record.FirstFlag = 1;
            record.SecondFlag = 1;
        }
        registers.push_back(record);
    }
    return true;
}

// Stage abbreviations, by shader type; built once (a function-local constant is thread-safe).
const char* StageAbbreviation(uint32_t type)
{
    static const std::map<uint32_t, const char*> kStages = {{1, "vs"}, {3, "hs"},  {4, "ds"},  {5, "gs"},
                                                            {8, "ps"}, {10, "cs"}, {11, "lib"}};
    // An unlisted type gives an empty string, never null, so callers can build strings from it
    // directly.
    const auto found = kStages.find(type);
    return found == kStages.end() ? "" : found->second;
}

// The listing as the shader tools make it: the same text for the same bytecode, on any thread; empty when
// no tool reads the bytecode. Memory running out is no answer about the bytecode: it throws std::bad_alloc,
// so that nothing takes the empty text for the listing and a later ask tries again.
std::string Disassembly(const std::string& bytecode)
{
    std::string text;
    if (shadertools::ShaderTools::Instance().Disassemble(text, bytecode.data(), bytecode.size()) ==
        shadertools::kOutOfMemory)
        throw std::bad_alloc();
    return text;
}

std::string Upper(std::string text)
{
    // toupper is defined only for values of unsigned char and EOF, so a negative char has to be
    // converted first.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Appends the bound resources first, then signature registers: the inputs of a vertex shader or
// the outputs of a pixel shader. Other stages add bound resources only. If the reflection cannot
// be described, the list stays as it was.
void AddReflectedRegisters(std::vector<ShaderRegisterDescription>& registers, ShaderType type,
                           ID3D12ShaderReflection* reflection)
{
    if (!AddBoundResources<ID3D12ShaderReflection, D3D12_SHADER_DESC>(registers, reflection))
        return;
    D3D12_SHADER_DESC desc{};
    // The same call on the same reflection has just succeeded in AddBoundResources, so its result
    // is not checked again.
    reflection->GetDesc(&desc);
    if (type == ShaderType::Vertex)
    {
        for (UINT i = 0; i < desc.InputParameters; ++i)
        {
            D3D12_SIGNATURE_PARAMETER_DESC parameter{};
            if (reflection->GetInputParameterDesc(i, &parameter) < 0)
                continue;
            ShaderRegisterDescription record = NewRecord();
            record.Kind = kShaderRegisterVertexInput;
            record.BaseRegister = parameter.Register;
            registers.push_back(record);
        }
    }
    else if (type == ShaderType::Pixel)
    {
        for (UINT i = 0; i < desc.OutputParameters; ++i)
        {
            D3D12_SIGNATURE_PARAMETER_DESC parameter{};
            if (reflection->GetOutputParameterDesc(i, &parameter) < 0)
                continue;
            ShaderRegisterDescription record = NewRecord();
            record.BaseRegister = parameter.Register;
            switch (RawValue(parameter.SystemValueType))
            {
            case D3D_NAME_TARGET:
                record.Kind = kShaderRegisterTargetOutput;
                break;
            case D3D_NAME_DEPTH:
            // The one-sided depth forms and the stencil reference share the kind of plain depth.
            case D3D_NAME_DEPTH_GREATER_EQUAL:
            case D3D_NAME_DEPTH_LESS_EQUAL:
            case D3D_NAME_STENCIL_REF:
                record.Kind = kShaderRegisterDepthOutput;
                break;
            default:
                break;
            }
            registers.push_back(record);
        }
    }
}

// The result is dropped on purpose: a function that cannot be described adds nothing, and the
// caller goes on to the library's next one.
void AddReflectedFunctionRegisters(std::vector<ShaderRegisterDescription>& registers,
                                   ID3D12FunctionReflection* reflection)
{
    AddBoundResources<ID3D12FunctionReflection, D3D12_FUNCTION_DESC>(registers, reflection);
}

// The returned pointer belongs to m_shadersByBytecode; callers must not delete it. Since the
// bytecode alone is the key, a second request with the same bytes gets the first shader back, with
// the id and type of its first creator, whatever creatorId and shaderType are passed then. Empty
// bytecode gives null.
D3DShader* Handlers::GetOrCreateShader(Builder& builder, uint64_t creatorId, uint32_t shaderType,
                                       const std::string& bytecode)
{
    if (bytecode.empty())
        return nullptr;
    if (const auto found = builder.m_shadersByBytecode.find(bytecode);
        found != builder.m_shadersByBytecode.end())
        return found->second.get();

    auto& tools = shadertools::ShaderTools::Instance();
    const auto type = static_cast<ShaderType>(shaderType);
    auto shader = std::make_unique<D3DShader>(type);
    // The type takes the low byte, so the stages of one creator get different ids: creator 0x12
    // with type 8 gives 0x1208. This relies on types staying below 256.
    const uint64_t id = (creatorId << 8) | shaderType;
    shader->Id() = id;

    const bool dxil = tools.IsDxil(bytecode.data(), bytecode.size());
    const ShaderCodeLanguage language = dxil ? ShaderCodeLanguage::Dxil : ShaderCodeLanguage::Dxbc;
    // Disassembly may throw std::bad_alloc. Nothing has been entered in the builder's maps by
    // then, so a later request for this bytecode starts afresh.
    const ShaderListing::Text made = ShaderListing::Keep(Disassembly(bytecode));
    // Only a view of what `made` holds, so `made` has to stay alive until the binding scan below
    // is done with it.
    const std::string_view text = *made;
    // A listing goes to the builder's budget and is made again when asked for after it was released; an
    // empty one (no compiler reads the bytecode), or one of nothing but its terminator, is held as it is.
    if (text.find_first_not_of('\0') == std::string::npos)
        shader->Code()[language].emplace_back().Text.assign(text);
    else
        shader->DeferListing(
            language, std::make_shared<const ShaderListing>(bytecode, Disassembly, made, builder.m_listings));
    // Without a listing no registers are looked for; the layout, the node and the cache entry are
    // still made, with no ranges.
    if (!text.empty())
    {
        auto& ranges = shader->RegisterRanges();
        if (dxil)
        {
            ComRef<ID3D12ShaderReflection> reflection;
            ComRef<ID3D12LibraryReflection> library;
            // Asked for as a single shader first, and as a library only when that fails. All of a
            // library's functions append to the same list and nothing is merged, so a resource
            // bound by two functions appears twice.
            if (tools.Reflect(bytecode.data(), bytecode.size(), shadertools::kIID_ID3D12ShaderReflection,
                              reflection.PutVoid()) >= 0 &&
                reflection)
                AddReflectedRegisters(ranges, type, reflection.Get());
            else if (tools.Reflect(bytecode.data(), bytecode.size(),
                                   shadertools::kIID_ID3D12LibraryReflection, library.PutVoid()) >= 0 &&
                     library)
            {
                D3D12_LIBRARY_DESC desc{};
                if (library->GetDesc(&desc) >= 0)
                    for (UINT i = 0; i < desc.FunctionCount; ++i)
                        AddReflectedFunctionRegisters(ranges,
                                                      library->GetFunctionByIndex(static_cast<INT>(i)));
            }
        }
        else
        {
            // A listing the scan cannot read keeps the ranges found so far; the pipeline state is still made.
            try
            {
                shadertools::ScanDisassemblyBindings(ranges, text, type);
            }
            catch (const std::exception& error)
            {
                QOR_LOG_ERROR("shader " + std::to_string(id) +
                              ": bindings of its listing not read: " + error.what());
            }
        }
    }

    // Must come before _AddShaderNode, which looks up this id's layout and binding names.
    // LastShaderVersion and LastShaderFlags below also speak of the shader added last, so no other
    // shader may be added in between.
    builder.m_layouts.AddShaderBindings(id, bytecode);
    if (builder.m_usageGraph)
        _AddShaderNode(builder, *shader);

    const shadertools::ShaderDebugInfo debug = tools.ReadDebugInfo(bytecode.data(), bytecode.size());
    const char* stage = StageAbbreviation(shaderType);
    const uint32_t version = builder.m_layouts.LastShaderVersion();
    // A default such as "PSMain" for type 8; an entry point named in the debug information
    // replaces it below.
    shader->EntryPoint() = Upper(stage) + "Main";
    // The version holds the major number in bits 4 to 7 and the minor in bits 0 to 3: 0x51 with
    // stage "ps" gives "ps_5_1". Higher bits are ignored.
    shader->Target() =
        std::string(stage) + "_" + std::to_string((version >> 4) & 0xF) + "_" + std::to_string(version & 0xF);
    const uint32_t flags = builder.m_layouts.LastShaderFlags();
    // Nonzero flags from the layouts win, and those of the debug information are the fallback. Bit
    // 0x100 is cleared from either: 0x8100 becomes 0x8000.
    shader->Flags1() = (flags != 0 ? flags : debug.flags) & ~uint32_t(0x100);
    if (!debug.entryPoint.empty())
        shader->EntryPoint() = debug.entryPoint;
    if (!debug.defines.empty())
        shader->Defines() = debug.defines;
    // Built from the entry point, target, flags and defines, so it has to follow the last change
    // to each of them.
    shader->Code()[ShaderCodeLanguage::DescriptionText] = shadertools::FormatShaderInfoText(
        shader->EntryPoint(), shader->Target(), shader->Flags1(), shader->Defines());
    auto& sources = shader->Code()[ShaderCodeLanguage::Source];
    sources = debug.sources;
    // The source list is left with at least one entry, an empty one when the debug information has
    // no sources.
    if (sources.empty())
        sources.emplace_back();

    // Taken before the move empties `shader`; the object itself stays where it is, so the pointer
    // remains good. Entering the map comes last, so an exception further up leaves no half-filled
    // shader in it.
    D3DShader* result = shader.get();
    builder.m_shadersByBytecode[bytecode] = std::move(shader);
    return result;
}

// Makes one node for the shader and offers it one member per register range. It uses m_usageGraph
// unchecked, so the caller tests it first, and the shader's ranges must already be complete.
void Handlers::_AddShaderNode(Builder& builder, const D3DShader& shader)
{
    const uint64_t id = shader.Id();
    UsageNode* node =
        builder.m_usageGraph->CreateShaderNode(builder.StageHandle(static_cast<uint32_t>(shader.Type())));
    builder.m_shaderNodes.emplace(id, node);
    // May be null. Then no vertex input is recognised as a system value, and the layout texts stay
    // empty.
    const ShaderBindingLayout* layout = builder.m_layouts.Shader(id);
    for (const ShaderRegisterDescription& range : shader.RegisterRanges())
    {
        const uint32_t kind = range.Kind;
        // An input the system generates, such as a vertex index, is fed by no vertex buffer and
        // gets no member. A register past the end of the layout's inputs is kept.
        if (kind == kShaderRegisterVertexInput && layout && range.BaseRegister < layout->inputs.size() &&
            layout->inputs[range.BaseRegister].systemValue)
            continue;
        std::string text;
        // The lookup key stores the kind in one byte. Without the limit a kind of 0x102 would be
        // cut to 2 and find another kind's text.
        if (kind != kShaderRegisterVertexInput && layout && kind <= 0xFF)
            if (const auto found =
                    layout->texts.find({range.RegisterSpace, range.BaseRegister, uint8_t(kind)});
                found != layout->texts.end())
                text = found->second;
        const std::string name =
            builder.m_layouts.BindingName(id, kind, range.BaseRegister, range.RegisterSpace);
        // The last register is inclusive: base 3 with count 4 ends at 6. A count of 0 runs to the
        // largest 64-bit value, and the 64-bit sum keeps a high base from wrapping.
        const uint64_t last =
            range.RegisterCount != 0 ? uint64_t(range.BaseRegister) + range.RegisterCount - 1 : ~uint64_t(0);
        // Stays 0 for ranges that are only read. Target and depth outputs get 1; a UAV with
        // SecondFlag gets 2 if FirstFlag is set too, otherwise 1.
        uint32_t flags = 0;
        if (kind == kShaderRegisterTargetOutput || kind == kShaderRegisterDepthOutput)
            flags = 1;
        else if (kind == kShaderRegisterUav && range.SecondFlag)
            flags = range.FirstFlag ? 2 : 1;
        UsageMember* member =
            node->AddRegisterRange(builder.RegisterClassFor(static_cast<int32_t>(kind), range.RegisterSpace),
                                   flags, range.BaseRegister, last, name.c_str());
        // AddRegisterRange may give no member; the output records below are still kept for the
        // range.
        if (member)
            member->SetLayout(text.c_str());
        // Indexing creates the entry with the first target, so a shader without target outputs has
        // none in this map.
        if (kind == kShaderRegisterTargetOutput)
            builder.m_shaderRenderTargets[id].push_back(range.BaseRegister);
        else if (kind == 5 && range.BaseRegister == 0)
            builder.m_shaderDepthOutputs[id].first = true;
        else if (kind == 5 && range.BaseRegister == 1)
            builder.m_shaderDepthOutputs[id].second = true;
    }
}

} // namespace vastel
