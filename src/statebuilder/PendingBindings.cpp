// Reports still to be written: binding records of draws and dispatches.
#include "statebuilder/Handlers.h"

namespace vastel
{

// The functions here leave the builder and the usage records as they were, and none of them reads
// its arguments. The two that return a value give the same one for every input, so a caller's
// result does not depend on the list, signature or shaders it passes.
void Handlers::ReportComputeBindings(Builder&, const D3D12GraphicsCommandList&) {}
void Handlers::ReportGraphicsBindings(Builder&, const D3D12GraphicsCommandList&) {}
void Handlers::AddRootSignatureMembers(Builder&, UsageRecord*, UsageName*, const d3d_utilities::RootSignatureDesc&, const RootBindings&) {}
void Handlers::AddRegistersToMember(Builder&, UsageMember*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void Handlers::ReportRootDescriptors(Builder&, const d3d_utilities::RootSignatureDesc&, const RootBindings&, UsageList*, const std::vector<uint64_t>&) {}
// The vector is empty whatever the signature holds, so check its size before indexing it.
std::vector<uint64_t> Handlers::RootConstantBufferSizes(const d3d_utilities::RootSignatureDesc&, const std::vector<const D3DShader*>&) { return {}; }
void Handlers::SetGraphicsInputLayout(Builder&, UsageRecord*, const D3D12GraphicsPipelineState*) {}
void Handlers::ReportRenderTargetLayout(Builder&, UsageRecord*, const D3D12GraphicsCommandList&) {}
uint32_t Handlers::PrimitiveCode(uint32_t) { return 0; }
void Handlers::SetPipelineState1(Builder&, const Record&, uint64_t) {}

} // namespace vastel
