// Identity, dynamic type and residency shared by every replayed Direct3D 12 object.
#pragma once

// The WSL adapter must precede the D3D12 headers off Windows: it supplies the COM base types.
#ifndef _WIN32
#include <winadapter.h>
#endif
#include <d3d12.h>

#include <cstdint>

#include "vastel/Export.h"

// Stage of a shader.
enum class ShaderType : uint32_t
{
    Vertex = 1,
    Hull = 3,
    Domain = 4,
    Geometry = 5,
    Pixel = 8,
    Compute = 10,
    Library = 11,
};

// Pipeline a command-list snapshot was resolved for.
enum class ApiGroup : uint32_t
{
    Graphics = 1,
    Compute = 2,
    None = 15,
};

namespace vastel
{

// The handle value the capture recorded for an object; 0 for descriptors.
enum DXObjectID : uint64_t
{
};

class VASTEL_API DXObject
{
public:
    enum class DXObjectType : uint32_t
    {
        CommandList = 2,
        PipelineState = 3,
        RootSignature = 4,
        Pageable = 5,
        CommandSignature = 8,
        GraphicsPipelineState = 10,
        ComputePipelineState = 11,
        StreamPipelineState = 12,
        StateObject = 13,
        DescriptorHeap = 14,
        Resource = 17,
        Descriptor = 18,
    };

    DXObject(DXObjectID id, int64_t creationCallIndex);
    DXObject();
    DXObject(const DXObject& other);
    DXObject& operator=(const DXObject& other);

    virtual ~DXObject();
    virtual DXObjectID ID() const;
    virtual int64_t CreationCallIndex() const;
    virtual DXObjectType Type() const = 0;

private:
    DXObjectID m_id;
    int64_t m_creationCallIndex;
};

class VASTEL_API D3D12Pageable : public DXObject
{
public:
    D3D12Pageable(DXObjectID id, int64_t creationCallIndex);
    D3D12Pageable(const D3D12Pageable& other);
    D3D12Pageable& operator=(const D3D12Pageable& other);
    ~D3D12Pageable() override;

    DXObjectType Type() const override;
    virtual bool IsResident() const;

    void MakeResident();
    void Evict();

private:
    bool m_resident = true;
};

} // namespace vastel
