// Hand-written D3D12 describers: the CPU descriptor handle with its resolved resource.
#include "describe/Conventions.h"
#include "describe/hand/HandWritten.h"

#include "d3d12/d3d12_structs_manual.pb.h"

namespace vastel::describe
{

// Writes the captured heap and offset, then, when a resolver is set and finds a resource, that
// resource's handle and name rows.
void DescribeD3D12_CPU_DESCRIPTOR_HANDLE(const serializer::proto::D3D12::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE& m,
                                         CallParamWriter& w, DescribeContext& ctx)
{
    // Room for the longest case; both early returns leave two nodes.
    Reserve(w, 4);
    Unsigned(w, "DescriptorHeap", "ID3D12DescriptorHeap*", m._resource());
    Unsigned(w, "Offset", "UINT64", m._offset());
    if (!ctx.ResolveCpuDescriptor)
        return;
    // CurrentCallIndex must already be that of the call being described.
    const uint64_t resource = ctx.ResolveCpuDescriptor(ctx.CurrentCallIndex, m._resource(), m._offset());
    if (resource == kNoResource)
        return;
    Unsigned(w, "pResource", "ID3D12Resource*", resource);
    NameRow(w, "pResource (Name)", "ID3D12Resource*", resource, ctx);
}

} // namespace vastel::describe
