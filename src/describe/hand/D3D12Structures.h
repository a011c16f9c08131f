// Hand-written D3D12 structure describers: the DRED linked lists and the build inputs' two-member choice.
#pragma once

#include "describe/DescribeContext.h"
#include "vastel/CallParam.h"

#include <cstddef>

namespace serializer::proto::D3D12
{
class PROTO_D3D12_AUTO_BREADCRUMB_NODE;
class PROTO_D3D12_DRED_ALLOCATION_NODE;
class PROTO_D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS;
} // namespace serializer::proto::D3D12

namespace vastel::describe
{

// A linked list is shown as a nesting of "pNext" nodes, followed at most this many steps.
inline constexpr size_t kMaxChainLength = 4096;

// The node's members, then "pNext" holding the rest of the chain while one is captured.
void DescribeD3D12_AUTO_BREADCRUMB_NODE(const serializer::proto::D3D12::PROTO_D3D12_AUTO_BREADCRUMB_NODE& m,
                                        CallParamWriter& w, DescribeContext& ctx);
void DescribeD3D12_DRED_ALLOCATION_NODE(const serializer::proto::D3D12::PROTO_D3D12_DRED_ALLOCATION_NODE& m,
                                        CallParamWriter& w, DescribeContext& ctx);

// The plain members, then instance descriptions or geometries by the type and layout's `safe` values.
void DescribeD3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS(
    const serializer::proto::D3D12::PROTO_D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS& m,
    CallParamWriter& w, DescribeContext& ctx);

} // namespace vastel::describe
