// Hand-written renderings of D3D12 structures, instantiated by the generated describers: the DRED linked
// lists and the build inputs' two-member choice.
#pragma once

#include "describe/Conventions.h"
#include "describe/DescribeContext.h"
#include "describe/StructureDescribers.h"
#include "runtime/log/Log.h"
#include "vastel/CallParam.h"

#include <cstddef>
#include <unordered_set>

namespace vastel::describe
{

// A linked list is shown as a nesting of "pNext" nodes, followed at most this many steps.
inline constexpr size_t kMaxChainLength = 4096;

// The head's members, then the node `next` holding the rest of the chain while one is captured. Written
// iteratively (the tree writer's stack holds the nesting, the C++ stack stays flat) and cut at the length
// limit or at a node met before, so no capture makes description loop or overflow.
template <class NodeMessage>
void Chain(const NodeMessage& head, CallParamWriter& w, DescribeContext& ctx,
           void (*members)(const NodeMessage&, CallParamWriter&, DescribeContext&), const char* next,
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
        w.current->name = next;
        w.current->type = nextType;
        ++depth;
        if (!node->has__pnext())
            break;
        const NodeMessage* following = &node->_pnext();
        if (depth >= kMaxChainLength || seen.count(following) != 0)
        {
            QOR_LOG_ERROR(depth >= kMaxChainLength ? "linked list longer than the describe limit: cut"
                                                   : "linked list returns to an earlier node: cut");
            break;
        }
        node = following;
    }
    while (depth-- > 0)
        w.Pop();
}

// The union of the build inputs: instance descriptions unless `Type` holds bottom level (1) in its `safe`
// case; then the geometries, or "NULL" for the array-of-pointers layout (1, `safe` case only).
template <class Inputs> void BuildInputsMember(const Inputs& m, CallParamWriter& w, DescribeContext& ctx)
{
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
        Elements(w, m._pgeometrydescs(), 1,
                 [&](const auto& geometry)
                 {
                     Node element(w, "*pGeometryDescs", "D3D12_RAYTRACING_GEOMETRY_DESC");
                     DescribeD3D12_RAYTRACING_GEOMETRY_DESC(geometry, w, ctx);
                 });
    }
}

} // namespace vastel::describe
