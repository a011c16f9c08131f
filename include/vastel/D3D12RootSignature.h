// Replayed root signatures with their owned description, and the records of shader binding resolution.
#pragma once

#include <memory>
#include <vector>

#include "vastel/D3DDescriptor.h"
#include "vastel/D3DShader.h"

namespace d3d_utilities
{

// The owned form of a root-signature description. Every descriptor-table entry of the native
// parameters points at the range list of the parameter record of the same index, in this object.
class VASTEL_API RootSignatureDesc
{
public:
    struct Parameter
    {
        D3D12_ROOT_PARAMETER_TYPE ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        std::vector<D3D12_DESCRIPTOR_RANGE> Ranges;
        D3D12_ROOT_CONSTANTS Constants{};
        D3D12_ROOT_DESCRIPTOR Descriptor{};
        D3D12_SHADER_VISIBILITY ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    };

    RootSignatureDesc() = default;
    // Copies a native description; counts without their arrays, or beyond the API's limits, are cut.
    explicit RootSignatureDesc(const D3D12_ROOT_SIGNATURE_DESC& desc);
    RootSignatureDesc(const RootSignatureDesc& other);
    RootSignatureDesc(RootSignatureDesc&& other) noexcept = default;
    RootSignatureDesc& operator=(const RootSignatureDesc& other);
    RootSignatureDesc& operator=(RootSignatureDesc&& other) noexcept = default;

    // Appends a parameter and its native entry.
    void AddParameter(Parameter parameter);

    const std::vector<Parameter>& Parameters() const { return m_parameters; }
    const std::vector<D3D12_STATIC_SAMPLER_DESC>& StaticSamplers() const { return m_staticSamplers; }
    std::vector<D3D12_STATIC_SAMPLER_DESC>& StaticSamplers() { return m_staticSamplers; }
    D3D12_ROOT_SIGNATURE_FLAGS Flags() const { return m_flags; }
    void SetFlags(D3D12_ROOT_SIGNATURE_FLAGS flags) { m_flags = flags; }
    const std::vector<D3D12_ROOT_PARAMETER>& NativeParameters() const { return m_nativeParameters; }

    // The API's limits: a root signature is at most 64 DWORDs, so at most 64 parameters.
    static constexpr uint32_t kMaxParameters = 64;
    static constexpr uint32_t kMaxStaticSamplers = 2032;
    static constexpr uint32_t kMaxRangesPerTable = 4096;

private:
    void _RepointTables();

    std::vector<Parameter> m_parameters;
    std::vector<D3D12_STATIC_SAMPLER_DESC> m_staticSamplers;
    D3D12_ROOT_SIGNATURE_FLAGS m_flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    std::vector<D3D12_ROOT_PARAMETER> m_nativeParameters;
};

} // namespace d3d_utilities

namespace vastel
{

// A register as the bound shaders use it.
struct VASTEL_API ShaderRegisterDesc
{
    // Bits 0-1 register class (D3D12_DESCRIPTOR_RANGE_TYPE), bit 2 first flag, bit 3 second flag.
    uint32_t Bits = 0;
    uint32_t Register = 0;
    uint32_t Space = 0;
    // Constant-buffer size in 16-byte rows.
    uint32_t Size = 1;

    static constexpr uint32_t kClassMask = 0x3;
    static constexpr uint32_t kFirstFlag = 0x4;
    static constexpr uint32_t kSecondFlag = 0x8;
    // The shader register kind that serves each register class (D3D12_DESCRIPTOR_RANGE_TYPE order).
    static constexpr uint32_t kKindOfClass[4] = {1, 2, 3, 7};

    D3D12_DESCRIPTOR_RANGE_TYPE RegisterClass() const
    {
        return D3D12_DESCRIPTOR_RANGE_TYPE(Bits & kClassMask);
    }
    // True when one of the shader's ranges declares this register; carries its flags and size over.
    bool Match(const std::vector<ShaderRegisterDescription>& ranges);
};

struct ShaderDescriptor
{
    ShaderRegisterDesc Register;
    std::shared_ptr<D3DDescriptor> Descriptor;
};

struct ShaderParameter
{
    enum Kind : uint32_t
    {
        Other = 0,
        RootConstants = 1,
        RootCBV = 2,
        RootSRV = 3,
        RootUAV = 4,
        TableCBV = 5,
        TableSRV = 6,
        TableUAV = 7,
        TableSampler = 8,
    };

    uint32_t Register = 0;
    uint32_t Space = 0;
    uint32_t Visibility = 0;
    uint32_t ParameterKind = Other;
    std::vector<uint32_t> Constants;
    DXObjectID Resource{};
    uint32_t RootIndex = 0;
    uint64_t Offset = 0;
};

class VASTEL_API D3D12RootSignature : public DXObject
{
public:
    D3D12RootSignature(DXObjectID id, int64_t creationCallIndex, d3d_utilities::RootSignatureDesc desc,
                       DXObjectID device);
    D3D12RootSignature(const D3D12RootSignature& other);
    D3D12RootSignature& operator=(const D3D12RootSignature&) = delete;
    ~D3D12RootSignature() override;

    DXObjectType Type() const override;
    virtual const d3d_utilities::RootSignatureDesc& Description() const;

    // The id the creating call's record named; kept for the host, unused here.
    DXObjectID Device() const { return m_device; }

private:
    d3d_utilities::RootSignatureDesc m_desc;
    DXObjectID m_device{};
};

} // namespace vastel
