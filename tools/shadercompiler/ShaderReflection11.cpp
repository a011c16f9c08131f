// The Direct3D 11 reflection interface: every call goes to the Direct3D 12 object it holds.
#include "shadercompiler/ShaderReflection11.h"

#include "shadercompiler/ComObject.h"
#include "shadercompiler/ShaderReflection.h"

namespace vastel::dxbc
{
namespace
{

// Presents a Direct3D 12 reflection object through the Direct3D 11 interface. The factory at the
// end builds the inner object first and then hands its one reference to a wrapper, which keeps it
// until the wrapper is destroyed. Most calls forward their arguments and results unchanged,
// because both interfaces share those structures. The two resource-binding queries differ: they
// fill a local Direct3D 12 description, and Narrow copies over the eight fields that the smaller
// one has. Register space and uID are dropped, so register 3 in space 0 and register 3 in space 1
// both report BindPoint 3. Name is copied as a pointer, not as a string.
void Narrow(const D3D12_SHADER_INPUT_BIND_DESC& from, D3D11ShaderInputBindDesc* to)
{
    *to = {from.Name,   from.Type,       from.BindPoint, from.BindCount,
           from.uFlags, from.ReturnType, from.Dimension, from.NumSamples};
}

class ShaderReflection11 final : public RefCounted<ID3D11ShaderReflectionLike>
{
public:
    // Takes over the caller's reference without AddRef, so the caller must not release inner after
    // a successful construction. It must not be null, since neither the destructor nor the
    // forwarding methods check it.
    explicit ShaderReflection11(ID3D12ShaderReflection* inner) : m_inner(inner) {}
    ~ShaderReflection11() override { m_inner->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Query(iid, shadertools::kIID_ID3D11ShaderReflection, out);
    }
    HRESULT STDMETHODCALLTYPE GetDesc(D3D12_SHADER_DESC* desc) override { return m_inner->GetDesc(desc); }
    // The returned interface has no reference count of its own; it belongs to the inner
    // reflection, so callers must keep this wrapper alive while they use it.
    ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetConstantBufferByIndex(UINT index) override
    {
        return m_inner->GetConstantBufferByIndex(index);
    }
    ID3D12ShaderReflectionConstantBuffer* STDMETHODCALLTYPE GetConstantBufferByName(LPCSTR name) override
    {
        return m_inner->GetConstantBufferByName(name);
    }
    HRESULT STDMETHODCALLTYPE GetResourceBindingDesc(UINT index, D3D11ShaderInputBindDesc* desc) override
    {
        // The inner call needs a full-size target: in a 64-bit build its structure takes 48 bytes
        // and the caller's 40, so passing desc straight through would write past its end.
        D3D12_SHADER_INPUT_BIND_DESC full{};
        if (!desc)
            return kInvalidArg;
        const HRESULT hr = m_inner->GetResourceBindingDesc(index, &full);
        // On failure the caller's structure keeps its previous contents.
        if (hr >= 0)
            Narrow(full, desc);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetInputParameterDesc(UINT index, D3D12_SIGNATURE_PARAMETER_DESC* desc) override
    {
        return m_inner->GetInputParameterDesc(index, desc);
    }
    HRESULT STDMETHODCALLTYPE GetOutputParameterDesc(UINT index,
                                                     D3D12_SIGNATURE_PARAMETER_DESC* desc) override
    {
        return m_inner->GetOutputParameterDesc(index, desc);
    }
    HRESULT STDMETHODCALLTYPE GetPatchConstantParameterDesc(UINT index,
                                                            D3D12_SIGNATURE_PARAMETER_DESC* desc) override
    {
        return m_inner->GetPatchConstantParameterDesc(index, desc);
    }
    ID3D12ShaderReflectionVariable* STDMETHODCALLTYPE GetVariableByName(LPCSTR name) override
    {
        return m_inner->GetVariableByName(name);
    }
    HRESULT STDMETHODCALLTYPE GetResourceBindingDescByName(LPCSTR name,
                                                           D3D11ShaderInputBindDesc* desc) override
    {
        D3D12_SHADER_INPUT_BIND_DESC full{};
        if (!desc)
            return kInvalidArg;
        const HRESULT hr = m_inner->GetResourceBindingDescByName(name, &full);
        if (hr >= 0)
            Narrow(full, desc);
        return hr;
    }
    UINT STDMETHODCALLTYPE GetMovInstructionCount() override { return m_inner->GetMovInstructionCount(); }
    UINT STDMETHODCALLTYPE GetMovcInstructionCount() override { return m_inner->GetMovcInstructionCount(); }
    UINT STDMETHODCALLTYPE GetConversionInstructionCount() override
    {
        return m_inner->GetConversionInstructionCount();
    }
    UINT STDMETHODCALLTYPE GetBitwiseInstructionCount() override
    {
        return m_inner->GetBitwiseInstructionCount();
    }
    D3D_PRIMITIVE STDMETHODCALLTYPE GetGSInputPrimitive() override { return m_inner->GetGSInputPrimitive(); }
    BOOL STDMETHODCALLTYPE IsSampleFrequencyShader() override { return m_inner->IsSampleFrequencyShader(); }
    UINT STDMETHODCALLTYPE GetNumInterfaceSlots() override { return m_inner->GetNumInterfaceSlots(); }
    HRESULT STDMETHODCALLTYPE GetMinFeatureLevel(D3D_FEATURE_LEVEL* level) override
    {
        return m_inner->GetMinFeatureLevel(level);
    }
    UINT STDMETHODCALLTYPE GetThreadGroupSize(UINT* x, UINT* y, UINT* z) override
    {
        return m_inner->GetThreadGroupSize(x, y, z);
    }
    UINT64 STDMETHODCALLTYPE GetRequiresFlags() override { return m_inner->GetRequiresFlags(); }

private:
    // Owned: holds exactly one reference, given up in the destructor.
    ID3D12ShaderReflection* m_inner;
};

} // namespace

HRESULT CreateShaderReflection11(std::span<const uint8_t> bytes, ID3D11ShaderReflectionLike** out)
{
    if (!out)
        return kInvalidArg;
    *out = nullptr;
    // Until the wrapper exists, this function is responsible for the reference that arrives here.
    ID3D12ShaderReflection* inner = nullptr;
    const HRESULT hr = CreateShaderReflection(bytes, &inner);
    if (hr < 0)
        return hr;
    // An exception must not cross the HRESULT boundary, so a failed allocation becomes an error
    // code.
    try
    {
        *out = new ShaderReflection11(inner);
        return kOk;
    }
    catch (const std::bad_alloc&)
    {
        // No wrapper was built to take the reference, so without this release the inner object
        // would leak. The caller's pointer is still null here, because the assignment follows a
        // successful new.
        inner->Release();
        return kOutOfMemory;
    }
}

} // namespace vastel::dxbc
