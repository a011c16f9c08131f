// BindingLayoutCache: vertex layouts of pipeline states, binding texts and names of shaders from reflection.
#include "statebuilder/BindingLayoutCache.h"

#include <algorithm>
#include <cctype>

#include "shadertools/ShaderTools.h"

namespace vastel
{

namespace
{

using shadertools::ComRef;

// The input slots a pipeline state has; an element of a slot beyond them feeds no vertex buffer.
constexpr uint32_t kInputSlots = 32;

// Constructing a std::string from a null char pointer is undefined, so names coming from
// descriptors and reflection pass through here and a null one becomes an empty string.
std::string Text(const char* text)
{
    return text ? text : "";
}

// Direct3D matches semantic names without regard to case, so "TexCoord0" and "TEXCOORD0" must
// compare equal. The size test comes first because the three-iterator std::equal would read past
// the end of a shorter b.
bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  // tolower is undefined for negative values other
                                                  // than EOF, and a plain char may be negative, hence
                                                  // the cast.
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// Shader and library-function descriptions share the fields read here.
template <typename Reflection> struct DescOf;
// Lets _ReadBindings declare the right description struct for the interface it is instantiated
// with; an interface without a specialization does not compile.
template <> struct DescOf<ID3D12ShaderReflection>
{
    using Type = D3D12_SHADER_DESC;
};
template <> struct DescOf<ID3D12FunctionReflection>
{
    using Type = D3D12_FUNCTION_DESC;
};

} // namespace

// Groups the elements by input slot, then writes one text per slot with the padding between
// elements spelled out. The first call for a pipeline id decides: later calls return at once, even
// when the first had null or no elements and left an empty entry.
void BindingLayoutCache::AddInputLayout(uint64_t pipelineId, const D3D12_INPUT_ELEMENT_DESC* elements,
                                        uint32_t count)
{
    if (m_inputLayouts.count(pipelineId))
        return;
    InputLayoutEntry& entry = m_inputLayouts[pipelineId];
    if (!elements)
        count = 0;
    std::map<uint32_t, std::vector<uint32_t>> slots;
    for (uint32_t i = 0; i < count; ++i)
        slots[elements[i].InputSlot].push_back(i);
    // Walking the map puts the elements in ascending slot order, so a name used in two slots is
    // found in the lower one by MatchInputSlots. The index is appended even when it is 0
    // ("POSITION0"), the same form _ReadBindings gives the shader inputs.
    for (const auto& [slot, indices] : slots)
        for (uint32_t i : indices)
            entry.elements.emplace_back(
                Text(elements[i].SemanticName) + std::to_string(elements[i].SemanticIndex), slot);
    if (slots.empty())
        return;
    // Slots beyond the input slots a pipeline has get no layout (a hostile slot number never loops).
    const uint32_t largest = std::min(slots.rbegin()->first, kInputSlots - 1);
    // Unused slots below the largest get an entry too, with empty text and size 0. With slots 0
    // and 2 in use, InputLayoutText for slot 1 and stride 16 therefore returns 16 bytes of padding
    // instead of nothing.
    for (uint32_t slot = 0; slot <= largest; ++slot)
    {
        struct Placed
        {
            uint64_t offset;
            uint32_t index;
        };
        std::vector<Placed> placed;
        const auto used = slots.find(slot);
        for (uint32_t i : used == slots.end() ? std::vector<uint32_t>() : used->second)
        {
            // An appended element starts where the previously declared element of this slot ends,
            // or at 0 if it is the first. This must be resolved in declaration order, before the
            // sort below: a 12-byte element at 0 followed by an appended one puts the latter at
            // 12.
            uint64_t offset = elements[i].AlignedByteOffset;
            if (elements[i].AlignedByteOffset == D3D12_APPEND_ALIGNED_ELEMENT)
                offset = placed.empty()
                             ? 0
                             : placed.back().offset + ElementByteSize(elements[placed.back().index].Format);
            placed.push_back({offset, i});
        }
        // Stable, so of two elements at the same offset the one declared first is written and the
        // other counts as overlapping.
        std::stable_sort(placed.begin(), placed.end(),
                         [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
        std::string text;
        // End of the last element written. Elements that start before it are skipped below, so the
        // unsigned element.offset - p cannot wrap.
        uint64_t p = 0;
        for (const Placed& element : placed)
        {
            const D3D12_INPUT_ELEMENT_DESC& desc = elements[element.index];
            if (element.offset < p)
            {
                // Overlapping the previous element: only marked, before the text's final ';'.
                if (!text.empty())
                    text.insert(text.size() - 1, " ");
                continue;
            }
            std::string name = Text(desc.SemanticName);
            if (desc.SemanticIndex != 0)
                name += std::to_string(desc.SemanticIndex);
            text += PaddingText(element.offset - p) + ElementText(desc.Format, name);
            p = element.offset + ElementByteSize(desc.Format);
        }
        entry.slotLayouts[slot] = {std::move(text), p};
    }
}

// Fits the slot's text to the stride in use. For elements that end at byte 20, stride 32 appends
// 12 bytes of padding, stride 20 or 0 returns the text as it is, and stride 16 returns an empty
// string because the elements do not fit.
std::string BindingLayoutCache::InputLayoutText(uint64_t pipelineId, uint32_t slot, uint64_t stride) const
{
    const auto entry = m_inputLayouts.find(pipelineId);
    if (entry == m_inputLayouts.end())
        return {};
    const auto found = entry->second.slotLayouts.find(slot);
    if (found == entry->second.slotLayouts.end())
        return {};
    const auto& [text, size] = found->second;
    if (size < stride)
        return text + PaddingText(stride - size);
    if (stride != 0 && stride < size)
        return {};
    return text;
}

// The function returns a reference, so an object without text needs a string that outlives the
// call; the static one serves them all.
const std::string& SharedText::Text() const
{
    static const std::string kEmpty;
    return m_text ? *m_text : kEmpty;
}

// Adds the bindings of one shader or library function to the entry. Functions of a library share
// that entry, so for an equal key the name read last replaces the earlier one.
template <typename Reflection>
bool BindingLayoutCache::_ReadBindings(Reflection* reflection, ShaderBindingLayout& entry, BufferTexts& made)
{
    typename DescOf<Reflection>::Type desc{};
    if (reflection->GetDesc(&desc) < 0)
        return false;
    m_lastShaderVersion = desc.Version;
    m_lastShaderFlags = static_cast<uint32_t>(desc.Flags);
    for (UINT i = 0; i < desc.BoundResources; ++i)
    {
        D3D12_SHADER_INPUT_BIND_DESC binding{};
        // A binding the reflection cannot describe is not one: a zero record would read as cbuffer b0.
        if (reflection->GetResourceBindingDesc(i, &binding) < 0 ||
            RawValue(binding.Type) > D3D_SIT_RTACCELERATIONSTRUCTURE)
            continue;
        const BindingKey key{binding.Space, binding.BindPoint,
                             shadertools::RegisterTypeOf(RawValue(binding.Type))};
        const std::string name = Text(binding.Name);
        entry.names[key] = name;
        // An unknown name gives the reflection's empty buffer, whose description fails.
        D3D12_SHADER_BUFFER_DESC bufferDesc{};
        ID3D12ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByName(name.c_str());
        if (!buffer || buffer->GetDesc(&bufferDesc) < 0)
        {
            // Second attempt under the name prefixed with "$$". If that description fails as well,
            // buffer becomes null and the binding can still get a typed-buffer text below.
            buffer = reflection->GetConstantBufferByName(("$$" + name).c_str());
            if (buffer && buffer->GetDesc(&bufferDesc) < 0)
                buffer = nullptr;
        }
        if (buffer)
        {
            const bool packed =
                RawValue(binding.Type) == D3D_SIT_CBUFFER || RawValue(binding.Type) == D3D_SIT_TBUFFER;
            // Bindings that resolve to the same reflection buffer share one text, built only the
            // first time. The packing flag is part of the key because it changes the text that is
            // built.
            const auto [text, first] = made.try_emplace({buffer, packed});
            if (first)
                text->second = SharedText(ConstantBufferLayoutText(packed, buffer, bufferDesc));
            entry.texts.insert_or_assign(key, text->second);
        }
        else if (RawValue(binding.Dimension) == D3D_SRV_DIMENSION_BUFFER && !entry.texts.count(key))
            entry.texts.emplace(key, SharedText(TypedBufferText(binding)));
    }
    // Only whole shaders have input and output signatures; D3D12_FUNCTION_DESC lacks these counts,
    // so the branch must be discarded at compile time for library functions.
    if constexpr (std::is_same_v<Reflection, ID3D12ShaderReflection>)
    {
        for (UINT i = 0; i < desc.InputParameters; ++i)
        {
            D3D12_SIGNATURE_PARAMETER_DESC parameter{};
            if (reflection->GetInputParameterDesc(i, &parameter) < 0)
                continue;
            entry.inputs.push_back({RawValue(parameter.SystemValueType) != D3D_NAME_UNDEFINED,
                                    parameter.Register,
                                    Text(parameter.SemanticName) + std::to_string(parameter.SemanticIndex)});
            // Signature elements share the key space of the resource bindings: type 6 marks
            // inputs, 4 render-target outputs and 5 depth or stencil outputs, all in space 0.
            entry.texts.insert_or_assign({0, parameter.Register, 6},
                                         SharedText(SignatureElementText(parameter)));
        }
        for (UINT i = 0; i < desc.OutputParameters; ++i)
        {
            D3D12_SIGNATURE_PARAMETER_DESC parameter{};
            if (reflection->GetOutputParameterDesc(i, &parameter) < 0)
                continue;
            const std::string name = Text(parameter.SemanticName) + std::to_string(parameter.SemanticIndex);
            switch (RawValue(parameter.SystemValueType))
            {
            case D3D_NAME_TARGET:
                entry.names[{0, parameter.Register, 4}] = name;
                break;
            case D3D_NAME_DEPTH:
            case D3D_NAME_DEPTH_GREATER_EQUAL:
            case D3D_NAME_DEPTH_LESS_EQUAL:
            case D3D_NAME_STENCIL_REF:
                entry.names[{0, parameter.Register, 5}] = name;
                break;
            default:
                break;
            }
        }
    }
    return true;
}

// Tries the bytecode as a single shader first, then as a library whose functions are read one by
// one. The entry is created before reflecting, so bytecode that cannot be reflected leaves an
// empty entry and is not tried again for this id.
void BindingLayoutCache::AddShaderBindings(uint64_t shaderId, const std::string& bytecode)
{
    if (m_shaderLayouts.count(shaderId))
        return;
    ShaderBindingLayout& entry = m_shaderLayouts[shaderId];
    // Keyed by raw pointers into the reflection objects below, so it must not be kept beyond this
    // call.
    BufferTexts made;
    auto& tools = shadertools::ShaderTools::Instance();
    ComRef<ID3D12ShaderReflection> shader;
    if (tools.Reflect(bytecode.data(), bytecode.size(), shadertools::kIID_ID3D12ShaderReflection,
                      shader.PutVoid()) >= 0 &&
        shader)
    {
        _ReadBindings(shader.Get(), entry, made);
        return;
    }
    ComRef<ID3D12LibraryReflection> library;
    if (tools.Reflect(bytecode.data(), bytecode.size(), shadertools::kIID_ID3D12LibraryReflection,
                      library.PutVoid()) < 0 ||
        !library)
        return;
    D3D12_LIBRARY_DESC desc{};
    if (library->GetDesc(&desc) < 0)
        return;
    // The function pointers belong to the library and are not reference counted, so library has to
    // stay alive throughout the loop.
    for (UINT i = 0; i < desc.FunctionCount; ++i)
        if (ID3D12FunctionReflection* function = library->GetFunctionByIndex(static_cast<INT>(i)))
            _ReadBindings(function, entry, made);
}

// Falls back to the general label of the register type when the shader is unknown or has no such
// binding.
std::string BindingLayoutCache::BindingName(uint64_t shaderId, uint32_t registerType, uint32_t reg,
                                            uint32_t space) const
{
    if (const ShaderBindingLayout* entry = Shader(shaderId))
    {
        if (registerType == 6)
        {
            if (reg < entry->inputs.size())
                return entry->inputs[reg].name;
        }
        else if (registerType <= 0xFF)
        {
            // The range test above keeps the narrowing honest: without it, type 0x100 would be
            // looked up as type 0.
            const auto found = entry->names.find({space, reg, static_cast<uint8_t>(registerType)});
            if (found != entry->names.end())
                return found->second;
        }
    }
    return BindingLabel(registerType);
}

// Maps each input slot to the shader registers it feeds, by joining shader inputs and pipeline
// elements on semantic name and index. An input "texcoord0" in register 1 and an element
// "TEXCOORD0" in slot 2 give {2: [1]}. Inputs without a matching element are left out, and an
// unknown shader or pipeline gives an empty map.
std::map<uint64_t, std::vector<uint64_t>> BindingLayoutCache::MatchInputSlots(uint64_t shaderId,
                                                                              uint64_t pipelineId) const
{
    std::map<uint64_t, std::vector<uint64_t>> slots;
    const ShaderBindingLayout* shader = Shader(shaderId);
    const auto pipeline = m_inputLayouts.find(pipelineId);
    if (!shader || pipeline == m_inputLayouts.end())
        return slots;
    for (const InputSignatureEntry& input : shader->inputs)
    {
        const auto& elements = pipeline->second.elements;
        const auto element =
            std::find_if(elements.begin(), elements.end(),
                         [&](const auto& e) { return SameNameIgnoringCase(e.first, input.name); });
        if (element != elements.end())
            slots[element->second].push_back(input.reg);
    }
    return slots;
}

// Null means AddShaderBindings has not run for this id; a shader whose reflection failed yields an
// empty layout instead.
const ShaderBindingLayout* BindingLayoutCache::Shader(uint64_t shaderId) const
{
    const auto found = m_shaderLayouts.find(shaderId);
    return found == m_shaderLayouts.end() ? nullptr : &found->second;
}

} // namespace vastel
