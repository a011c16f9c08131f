// The describers written by hand, for renderings no row of the describer model expresses.
#pragma once

#include "describe/DescribeContext.h"
#include "describe/hand/D3D12Structures.h"
#include "describe/hand/D3D12Calls.h"
#include "vastel/CallParam.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace serializer::proto::windows
{
class PROTO_GUID;
}
namespace serializer::proto::D3D12
{
class PROTO_D3D12_CPU_DESCRIPTOR_HANDLE;
}

namespace vastel::describe
{

// Data1 to Data3, then Data4 with one child per captured byte.
void DescribeGUID(const serializer::proto::windows::PROTO_GUID& m, CallParamWriter& w, DescribeContext& ctx);

// Heap and offset, then the resource the descriptor holds at this call when the resolver knows it.
void DescribeD3D12_CPU_DESCRIPTOR_HANDLE(const serializer::proto::D3D12::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE& m,
                                         CallParamWriter& w, DescribeContext& ctx);

// The name of a marker or event from its captured data and metadata; "{raw data}" when no name results.
// Reads only the captured bytes (and no more than `size` of them).
std::string DecodeEventName(uint32_t metadata, std::string_view data, uint64_t size);

} // namespace vastel::describe
