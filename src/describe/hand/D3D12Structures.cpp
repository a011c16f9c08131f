// Hand-written D3D12 structure describers: the DRED linked lists and the build inputs' two-member choice.
#include "describe/hand/D3D12Structures.h"

#include "describe/Conventions.h"
#include "describe/StructureDescribers.h"
#include "describe/ValueText.h"
#include "runtime/log/Log.h"

#include "d3d12/d3d12_structs.pb.h"
#include "d3d12/d3d12_structs_manual1.pb.h"

#include <unordered_set>

namespace vastel::describe
{

namespace
{

// Writes the chain iteratively (the tree writer's stack holds the nesting, the C++ stack stays flat) and
// stops at the length limit or at a node met before, so no capture makes description loop or overflow.
template <class NodeMessage>
void DescribeChain(const NodeMessage& head, CallParamWriter& w, DescribeContext& ctx,
                   void (*members)(const NodeMessage&, CallParamWriter&, DescribeContext&),
                   const char* nextType)
{
    std::unordered_set<const NodeMessage*> seen;
    const NodeMessage* node = &head;
    size_t depth = 0;
    for (;;)
    {
        seen.insert(node);
        members(*node, w, ctx);
        w.PushChild();
        w.current->name = "pNext";
        w.current->type = nextType;
        ++depth;
        if (!node->has__pnext())
            break;
        const NodeMessage* next = &node->_pnext();
        if (depth >= kMaxChainLength || seen.count(next) != 0)
        {
            QOR_LOG_ERROR(depth >= kMaxChainLength ? "linked list longer than the describe limit: cut"
                                                   : "linked list returns to an earlier node: cut");
            break;
        }
        node = next;
    }
    while (depth-- > 0)
        w.Pop();
}

} // namespace

void DescribeD3D12_AUTO_BREADCRUMB_NODE(const serializer::proto::D3D12::PROTO_D3D12_AUTO_BREADCRUMB_NODE& m,
                                        CallParamWriter& w, DescribeContext& ctx)
{
    DescribeChain(m, w, ctx, &DescribeD3D12_AUTO_BREADCRUMB_NODE_Members,
                  "const D3D12_AUTO_BREADCRUMB_NODE*");
}

void DescribeD3D12_DRED_ALLOCATION_NODE(const serializer::proto::D3D12::PROTO_D3D12_DRED_ALLOCATION_NODE& m,
                                        CallParamWriter& w, DescribeContext& ctx)
{
    DescribeChain(m, w, ctx, &DescribeD3D12_DRED_ALLOCATION_NODE_Members,
                  "const D3D12_DRED_ALLOCATION_NODE*");
}

void DescribeD3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS(
    const serializer::proto::D3D12::PROTO_D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS& m,
    CallParamWriter& w, DescribeContext& ctx)
{
    DescribeD3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS_Members(m, w, ctx);
    // Only a value in the wrappers' `safe` case chooses: bottom level 1, array of pointers 1.
    const bool bottomLevel = m._type().has_safe() && m._type().safe() == 1;
    const bool arrayOfPointers = m._descslayout().has_safe() && m._descslayout().safe() == 1;
    if (!bottomLevel)
    {
        Node node(w, "InstanceDescs", "D3D12_GPU_VIRTUAL_ADDRESS");
        DescribeD3D12_GPU_VIRTUAL_ADDRESS(m._instancedescs(), w, ctx);
    }
    else if (arrayOfPointers)
    {
        Node node(w, "ppGeometryDescs", "const D3D12_RAYTRACING_GEOMETRY_DESC* const*");
        w.SetText("NULL");
    }
    else
    {
        Node node(w, "pGeometryDescs", "const D3D12_RAYTRACING_GEOMETRY_DESC*");
        Reserve(w, static_cast<size_t>(m._pgeometrydescs_size()));
        for (const auto& geometry : m._pgeometrydescs())
        {
            Node element(w, "*pGeometryDescs", "D3D12_RAYTRACING_GEOMETRY_DESC");
            DescribeD3D12_RAYTRACING_GEOMETRY_DESC(geometry, w, ctx);
        }
    }
}

} // namespace vastel::describe
