// The Direct3D 11 shader-reflection interface, declared from its published form: the Direct3D 12 methods in
// the same slots, with the binding description that has no register space.
#pragma once

#ifndef _WIN32
#include <winadapter.h>
#endif
#include <d3d12shader.h>

#include <span>

namespace vastel::dxbc
{

struct D3D11ShaderInputBindDesc
{
    LPCSTR Name;
    D3D_SHADER_INPUT_TYPE Type;
    UINT BindPoint;
    UINT BindCount;
    UINT uFlags;
    D3D_RESOURCE_RETURN_TYPE ReturnType;
    D3D_SRV_DIMENSION Dimension;
    UINT NumSamples;
};

// The buffer, variable and type interfaces of Direct3D 11 have the Direct3D 12 layout; their descriptions
// too.
struct ID3D11ShaderReflectionLike : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_DESC* desc) = 0;
    virtual ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetConstantBufferByIndex(UINT index) = 0;
    virtual ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetConstantBufferByName(LPCSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResourceBindingDesc(UINT index, D3D11ShaderInputBindDesc* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputParameterDesc(UINT index,
                                                            D3D12_SIGNATURE_PARAMETER_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputParameterDesc(UINT index,
                                                             D3D12_SIGNATURE_PARAMETER_DESC* desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPatchConstantParameterDesc(UINT index,
                                                                    D3D12_SIGNATURE_PARAMETER_DESC* desc) = 0;
    virtual ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByName(LPCSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResourceBindingDescByName(LPCSTR name,
                                                                   D3D11ShaderInputBindDesc* desc) = 0;
    virtual UINT STDMETHODCALLTYPE GetMovInstructionCount() = 0;
    virtual UINT STDMETHODCALLTYPE GetMovcInstructionCount() = 0;
    virtual UINT STDMETHODCALLTYPE GetConversionInstructionCount() = 0;
    virtual UINT STDMETHODCALLTYPE GetBitwiseInstructionCount() = 0;
    virtual D3D_PRIMITIVE STDMETHODCALLTYPE GetGSInputPrimitive() = 0;
    virtual BOOL STDMETHODCALLTYPE IsSampleFrequencyShader() = 0;
    virtual UINT STDMETHODCALLTYPE GetNumInterfaceSlots() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMinFeatureLevel(D3D_FEATURE_LEVEL* level) = 0;
    virtual UINT STDMETHODCALLTYPE GetThreadGroupSize(UINT* x, UINT* y, UINT* z) = 0;
    virtual UINT64 STDMETHODCALLTYPE GetRequiresFlags() = 0;
};

// The Direct3D 11 view of a new reflection object (one reference), or a failing HRESULT.
HRESULT CreateShaderReflection11(std::span<const uint8_t> bytes, ID3D11ShaderReflectionLike** out);

} // namespace vastel::dxbc
