// Replayed graphics and compute pipeline states in their version-0 native description form.
#pragma once

#include <concepts>
#include <memory>

#include "vastel/DXObject.h"
#include "vastel/D3DShader.h"

namespace vastel
{

// A graphics or compute description reached through an argument record.
template <typename Args, typename Desc>
concept PipelineRecord = requires(const Args& a)
{
    {
        a.pDesc
        } -> std::convertible_to<const Desc*>;
};

class VASTEL_API D3D12PipelineState : public D3D12Pageable
{
public:
    D3D12PipelineState(DXObjectID id, int64_t creationCallIndex);
    D3D12PipelineState(const D3D12PipelineState& other);
    D3D12PipelineState& operator=(const D3D12PipelineState& other);
    ~D3D12PipelineState() override;

    DXObjectType Type() const override;
};

class VASTEL_API D3D12GraphicsPipelineState : public D3D12PipelineState
{
public:
    // From any record whose pDesc is a graphics description (type 10) or a stream (type 12).
    template <typename Args>
    requires PipelineRecord<Args, D3D12_GRAPHICS_PIPELINE_STATE_DESC> ||
        PipelineRecord<Args, D3D12_PIPELINE_STATE_STREAM_DESC>
        D3D12GraphicsPipelineState(DXObjectID id, int64_t creationCallIndex, const Args& args)
        : D3D12GraphicsPipelineState(id, creationCallIndex, args.pDesc)
    {
        if constexpr (requires { args.self; })
            m_object = args.self;
    }
    // From the driver extension's record, whose description leads with the standard one (type 10).
    template <typename Args>
    requires requires(const Args& a)
    {
        {
            a.pDesc->pD3D12Desc
            } -> std::convertible_to<const D3D12_GRAPHICS_PIPELINE_STATE_DESC*>;
        a.pExtensionContext;
    }
    D3D12GraphicsPipelineState(DXObjectID id, int64_t creationCallIndex, const Args& args)
        : D3D12GraphicsPipelineState(id, creationCallIndex, args.pDesc ? args.pDesc->pD3D12Desc : nullptr)
    {
        m_object = args.pExtensionContext;
    }
    // A null description leaves the description zero.
    D3D12GraphicsPipelineState(DXObjectID id, int64_t creationCallIndex,
                               const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc);
    D3D12GraphicsPipelineState(DXObjectID id, int64_t creationCallIndex,
                               const D3D12_PIPELINE_STATE_STREAM_DESC* stream);
    D3D12GraphicsPipelineState(const D3D12GraphicsPipelineState& other);
    D3D12GraphicsPipelineState& operator=(const D3D12GraphicsPipelineState& other);
    ~D3D12GraphicsPipelineState() override;

    DXObjectType Type() const override;
    // The description is the object's own, and so are the input layout's elements, the stream-output
    // declarations and strides (their semantic names too) and ViewInstancingDesc's locations, copied at
    // construction (copies of the object share them); but each shader's bytecode, the cached blob and the
    // shaders VS() to GS() belong to the replay: they live as long as the frame file, not as long as this
    // object.
    virtual const D3D12_GRAPHICS_PIPELINE_STATE_DESC& Desc() const;
    virtual bool DepthBoundTestEnabled() const;
    virtual const D3D12_VIEW_INSTANCING_DESC& ViewInstancingDesc() const;
    virtual const D3DShader* VS() const;
    virtual const D3DShader* PS() const;
    virtual const D3DShader* DS() const;
    virtual const D3DShader* HS() const;
    virtual const D3DShader* GS() const;

    const D3DShader*& VS();
    const D3DShader*& PS();
    const D3DShader*& DS();
    const D3DShader*& HS();
    const D3DShader*& GS();

private:
    struct OwnedParts;
    void ParseDesc(const D3D12_PIPELINE_STATE_STREAM_DESC* stream);
    // Copies what the description's layout, stream output and view instancing point to, and points them
    // at the copies.
    void _OwnPointedParts();

    uint32_t m_type;
    std::shared_ptr<const OwnedParts> m_parts;
    const D3DShader* m_vs = nullptr;
    const D3DShader* m_ps = nullptr;
    const D3DShader* m_ds = nullptr;
    const D3DShader* m_hs = nullptr;
    const D3DShader* m_gs = nullptr;
    const void* m_object = nullptr;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC m_desc{};
    D3D12_VIEW_INSTANCING_DESC m_viewInstancing{};
    bool m_depthBoundsTest = false;
};

class VASTEL_API D3D12ComputePipelineState : public D3D12PipelineState
{
public:
    // From any record whose pDesc is a compute description (type 11) or a stream (type 12).
    template <typename Args>
    requires PipelineRecord<Args, D3D12_COMPUTE_PIPELINE_STATE_DESC> ||
        PipelineRecord<Args, D3D12_PIPELINE_STATE_STREAM_DESC>
        D3D12ComputePipelineState(DXObjectID id, int64_t creationCallIndex, const Args& args)
        : D3D12ComputePipelineState(id, creationCallIndex, args.pDesc)
    {
        if constexpr (requires { args.self; })
            m_object = args.self;
    }
    D3D12ComputePipelineState(DXObjectID id, int64_t creationCallIndex,
                              const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc);
    D3D12ComputePipelineState(DXObjectID id, int64_t creationCallIndex,
                              const D3D12_PIPELINE_STATE_STREAM_DESC* stream);
    D3D12ComputePipelineState(const D3D12ComputePipelineState& other);
    D3D12ComputePipelineState& operator=(const D3D12ComputePipelineState& other);
    ~D3D12ComputePipelineState() override;

    DXObjectType Type() const override;
    // Its shader's bytecode and CS() live as long as the frame file, like a graphics state's.
    virtual const D3D12_COMPUTE_PIPELINE_STATE_DESC& Desc() const;
    virtual const D3DShader* CS() const;

    const D3DShader*& CS();

private:
    void ParseDesc(const D3D12_PIPELINE_STATE_STREAM_DESC* stream);

    uint32_t m_type;
    const D3DShader* m_cs = nullptr;
    const void* m_object = nullptr;
    D3D12_COMPUTE_PIPELINE_STATE_DESC m_desc{};
};

} // namespace vastel
