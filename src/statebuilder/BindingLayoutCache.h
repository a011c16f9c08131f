// Layout texts of buffers, vertices, constant buffers and indirect arguments, and the per-shader and
// per-pipeline cache of binding layouts and names built from them.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "objects/RawValue.h"
#include "shadertools/ComTypes.h"
#include "vastel/D3D12PipelineState.h"

namespace vastel
{

// One value entry for one element of the format; empty for an unknown or sizeless format.
std::string ElementText(uint32_t dxgiFormat, const std::string& name);
// Bytes of one 1x1 pixel of the format's first plane; 0 for an unknown format.
uint64_t ElementByteSize(uint32_t dxgiFormat);
std::string PaddingText(uint64_t bytes);
std::string OpaqueText(const std::string& name, uint64_t bytes);
// The name shown for a binding the shader does not name ("<texture>", "SV_TARGET", ...).
std::string BindingLabel(uint32_t registerType);
// The layout of one indirect-argument record; empty when it does not fit the stride.
std::string CommandSignatureLayoutText(const D3D12_COMMAND_SIGNATURE_DESC& desc);
// Bytes of one element of a scalar type (0 for types without a rule, such as the 16- and 64-bit types).
uint32_t ShaderVariableTypeSize(uint32_t type);
// Bytes of one element of a reflected type, under constant-buffer packing when `packed`.
uint64_t ShaderVariableByteSize(bool packed, const D3D12_SHADER_TYPE_DESC& type);
// The layout of a whole constant or structured buffer; empty when it cannot be built.
std::string ConstantBufferLayoutText(bool packed, ID3D12ShaderReflectionConstantBuffer* buffer,
                                     const D3D12_SHADER_BUFFER_DESC& desc);
// One value entry for one element of a typed or raw buffer; empty for a return type without a rule.
std::string TypedBufferText(const D3D12_SHADER_INPUT_BIND_DESC& binding);
// One value entry for one vertex-shader input; empty for a system value.
std::string SignatureElementText(const D3D12_SIGNATURE_PARAMETER_DESC& parameter);

// Keys of shader bindings, ordered by register type, register, then space.
struct BindingKey
{
    uint32_t space = 0;
    uint32_t reg = 0;
    uint8_t type = 0;
    bool operator<(const BindingKey& other) const
    {
        if (type != other.type)
            return type < other.type;
        if (reg != other.reg)
            return reg < other.reg;
        return space < other.space;
    }
};

struct InputSignatureEntry
{
    bool systemValue = false;
    uint64_t reg = 0;
    std::string name;
};

// A layout text that every binding with the same text holds once: made once, never changed after. It reads
// as the text itself.
class SharedText
{
public:
    SharedText() = default;
    explicit SharedText(std::string text) : m_text(std::make_shared<const std::string>(std::move(text))) {}

    const std::string& Text() const;
    operator const std::string&() const { return Text(); }
    // Whether both hold the one text object (not only equal texts).
    bool SharesWith(const SharedText& other) const { return m_text && m_text == other.m_text; }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.Text() == b; }

private:
    std::shared_ptr<const std::string> m_text;
};

struct ShaderBindingLayout
{
    // The text of a constant or structured buffer is made once per buffer and shared by its bindings.
    std::map<BindingKey, SharedText> texts;
    std::map<BindingKey, std::string> names;
    std::vector<InputSignatureEntry> inputs;
};

struct InputLayoutEntry
{
    std::map<uint32_t, std::pair<std::string, uint64_t>> slotLayouts;
    std::vector<std::pair<std::string, uint64_t>> elements;
};

// Texts and names of every pipeline state and shader seen during replay; entries are made once per id.
class BindingLayoutCache
{
public:
    void AddInputLayout(uint64_t pipelineId, const D3D12_INPUT_ELEMENT_DESC* elements, uint32_t count);
    void AddShaderBindings(uint64_t shaderId, const std::string& bytecode);
    std::string InputLayoutText(uint64_t pipelineId, uint32_t slot, uint64_t stride) const;
    std::string BindingName(uint64_t shaderId, uint32_t registerType, uint32_t reg, uint32_t space) const;
    // Input slot to the vertex-shader input registers it feeds.
    std::map<uint64_t, std::vector<uint64_t>> MatchInputSlots(uint64_t shaderId, uint64_t pipelineId) const;
    // The shader's entry, or null.
    const ShaderBindingLayout* Shader(uint64_t shaderId) const;

    uint32_t LastShaderVersion() const { return m_lastShaderVersion; }
    uint32_t LastShaderFlags() const { return m_lastShaderFlags; }

private:
    // The texts a shader's buffers have had, by buffer and packing, so that each is made once.
    using BufferTexts = std::map<std::pair<ID3D12ShaderReflectionConstantBuffer*, bool>, SharedText>;
    template <typename Reflection>
    bool _ReadBindings(Reflection* reflection, ShaderBindingLayout& entry, BufferTexts& made);

    std::map<uint64_t, ShaderBindingLayout> m_shaderLayouts;
    uint32_t m_lastShaderVersion = 0;
    uint32_t m_lastShaderFlags = 0;
    std::map<uint64_t, InputLayoutEntry> m_inputLayouts;
};

} // namespace vastel
