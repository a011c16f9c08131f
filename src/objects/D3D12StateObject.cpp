// State objects and command signatures: thin holders of what their creating calls named.
#include "vastel/D3D12CommandSignature.h"
#include "vastel/D3D12StateObject.h"

namespace vastel
{

// The message is kept as a bare pointer and not copied, and the destructor does not free it, so it
// must outlive this object and every copy of it.
D3D12StateObject::D3D12StateObject(DXObjectID id, int64_t creationCallIndex,
                                   const serializer::proto::D3D12::ID3D12Device5::CreateStateObject* message)
    : D3D12Pageable(id, creationCallIndex), m_message(message)
{
}
D3D12StateObject::D3D12StateObject(const D3D12StateObject& other) = default;
D3D12StateObject& D3D12StateObject::operator=(const D3D12StateObject& other) = default;
D3D12StateObject::~D3D12StateObject() = default;
DXObject::DXObjectType D3D12StateObject::Type() const
{
    return DXObjectType::StateObject;
}
const serializer::proto::D3D12::ID3D12Device5::CreateStateObject* D3D12StateObject::GetProto() const
{
    return m_message;
}
const D3DShader* D3D12StateObject::DxilLibrary() const
{
    return m_dxilLibrary;
}
// Returned by reference so that a caller can attach the library after construction, which leaves
// it unset; it is not owned either.
const D3DShader*& D3D12StateObject::DxilLibrary()
{
    return m_dxilLibrary;
}

D3D12CommandSignature::D3D12CommandSignature(DXObjectID id, int64_t creationCallIndex,
                                             DXObjectID rootSignature,
                                             const D3D12_COMMAND_SIGNATURE_DESC* desc)
    : D3D12Pageable(id, creationCallIndex), m_rootSignature(rootSignature)
{
    if (!desc)
        return;
    // This copies the argument pointer as well, so at this point the description still refers to
    // the caller's array.
    m_desc = *desc;
    // Without its array (or with none in it) the description stays as given: its readers check the count
    // against it.
    if (desc->pArgumentDescs && desc->NumArgumentDescs != 0)
    {
        // The arguments are copied first and the description is then pointed at the copy, so it no
        // longer depends on the caller's array.
        m_arguments.assign(desc->pArgumentDescs, desc->pArgumentDescs + desc->NumArgumentDescs);
        m_desc.pArgumentDescs = m_arguments.data();
    }
}
// Written out because a default copy would leave the new description pointing at the other
// object's m_arguments.
D3D12CommandSignature::D3D12CommandSignature(const D3D12CommandSignature& other)
    : D3D12Pageable(other), m_desc(other.m_desc), m_arguments(other.m_arguments),
      m_rootSignature(other.m_rootSignature)
{
    // With no owned arguments the pointer stays as copied, which matches what the constructor
    // does.
    if (!m_arguments.empty())
        m_desc.pArgumentDescs = m_arguments.data();
}
D3D12CommandSignature::~D3D12CommandSignature() = default;
DXObject::DXObjectType D3D12CommandSignature::Type() const
{
    return DXObjectType::CommandSignature;
}
const D3D12_COMMAND_SIGNATURE_DESC& D3D12CommandSignature::GetDesc() const
{
    return m_desc;
}
DXObjectID D3D12CommandSignature::GetRootSignature() const
{
    return m_rootSignature;
}

} // namespace vastel
