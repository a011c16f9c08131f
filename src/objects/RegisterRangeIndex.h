// A shader's declared register ranges indexed by register kind, space and register.
#pragma once

#include <cstdint>
#include <vector>

#include "vastel/D3D12RootSignature.h"
#include "vastel/D3DShader.h"

namespace vastel
{

// The ranges as disjoint spans of registers per kind and space, each carrying what the first range in
// declaration order that holds its registers carries: a register finds by a binary search the range that
// ShaderRegisterDesc::Match's scan of the whole list finds.
class RegisterRangeIndex
{
public:
    RegisterRangeIndex() = default;
    explicit RegisterRangeIndex(const std::vector<ShaderRegisterDescription>& ranges);

    // The same answer and the same changes to desc as desc.Match(ranges) on the ranges indexed.
    bool Match(ShaderRegisterDesc& desc) const;

private:
    struct Span
    {
        uint32_t Kind;
        uint32_t Space;
        uint64_t First;
        uint64_t End; // registers are 32-bit: an unbounded range ends at 2^32
        uint32_t ConstantBufferSize;
        uint8_t FirstFlag;
        uint8_t SecondFlag;
    };
    std::vector<Span> m_spans; // sorted by kind, space and first register
};

} // namespace vastel
