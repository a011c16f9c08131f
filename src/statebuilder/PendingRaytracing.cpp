// Handlers still to be written: ray-dispatch bindings and acceleration-structure builds.
#include "statebuilder/Handlers.h"

namespace vastel
{

void Handlers::UpdateDispatchRaysBindings(Builder&, const D3D12GraphicsCommandList&, const ::serializer::proto::D3D12::PROTO_D3D12_DISPATCH_RAYS_DESC&) {}
void Handlers::BuildRaytracingAccelerationStructure(Builder&, const Record&, uint64_t) {}

} // namespace vastel
