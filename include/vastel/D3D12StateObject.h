// A replayed raytracing state object: its creating message and the library shader made for it.
#pragma once

#include "vastel/DXObject.h"
#include "vastel/D3DShader.h"

namespace serializer::proto::D3D12::ID3D12Device5
{
class CreateStateObject;
}

namespace vastel
{

class VASTEL_API D3D12StateObject : public D3D12Pageable
{
public:
    // The message lives in the frame data loader's storage for the life of the frame file.
    D3D12StateObject(DXObjectID id, int64_t creationCallIndex,
                     const serializer::proto::D3D12::ID3D12Device5::CreateStateObject* message);
    D3D12StateObject(const D3D12StateObject& other);
    D3D12StateObject& operator=(const D3D12StateObject& other);
    ~D3D12StateObject() override;

    DXObjectType Type() const override;

    // Both belong to the replay (the message to the loader, the library shader to the shader cache): they
    // live as long as the frame file, not as long as this object.
    const serializer::proto::D3D12::ID3D12Device5::CreateStateObject* GetProto() const;
    const D3DShader* DxilLibrary() const;
    const D3DShader*& DxilLibrary();

private:
    const D3DShader* m_dxilLibrary = nullptr;
    const serializer::proto::D3D12::ID3D12Device5::CreateStateObject* m_message = nullptr;
};

} // namespace vastel
