// Handlers still to be written: shader objects, state objects, the layout cache.
#include "statebuilder/Handlers.h"

namespace vastel
{

// The functions here store nothing and give back null, empty text or an empty container.
// GetOrCreateShader returns null for every stage, so its result must be tested before use, as
// _LinkShaders does.
D3DShader* Handlers::GetOrCreateShader(Builder&, uint64_t, uint32_t, const std::string&) { return nullptr; }
void Handlers::CreateStateObject(Builder&, const Record&, uint64_t) {}
void Handlers::ExtCreateGraphicsPipelineState(Builder&, const Record&, uint64_t) {}

std::string ElementText(uint32_t, const std::string&) { return {}; }
std::string PaddingText(uint64_t) { return {}; }
std::string OpaqueText(const std::string&, uint64_t) { return {}; }
std::string BindingLabel(uint32_t) { return {}; }
std::string CommandSignatureLayoutText(const D3D12_COMMAND_SIGNATURE_DESC&) { return {}; }
// Neither the pointer nor the count is read, so a null layout is accepted. The two Add methods
// keep nothing, and the lookups below answer the same before and after them.
void BindingLayoutCache::AddInputLayout(uint64_t, const D3D12_INPUT_ELEMENT_DESC*, uint32_t) {}
void BindingLayoutCache::AddShaderBindings(uint64_t, const std::string&) {}
std::string BindingLayoutCache::InputLayoutText(uint64_t, uint32_t, uint64_t) const { return {}; }
std::string BindingLayoutCache::BindingName(uint64_t, uint32_t, uint32_t, uint32_t) const { return {}; }
std::map<uint64_t, std::vector<uint64_t>> BindingLayoutCache::MatchInputSlots(uint64_t, uint64_t) const { return {}; }
const ShaderBindingLayout* BindingLayoutCache::Shader(uint64_t) const { return nullptr; }

} // namespace vastel
