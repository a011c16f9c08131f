// Identity and residency of replayed objects.
#include "vastel/DXObject.h"

namespace vastel
{

// Holds the identity of a replayed object, its id and the index of the call that created it, both
// set at construction and changed afterwards only by assignment. D3D12Pageable adds a residency
// flag that is copied along with them.
DXObject::DXObject(DXObjectID id, int64_t creationCallIndex)
    : m_id(id), m_creationCallIndex(creationCallIndex)
{
}
DXObject::DXObject() : m_id(DXObjectID{}), m_creationCallIndex(-2) {}
DXObject::DXObject(const DXObject& other) = default;
DXObject& DXObject::operator=(const DXObject& other) = default;
DXObject::~DXObject() = default;
DXObjectID DXObject::ID() const
{
    return m_id;
}
int64_t DXObject::CreationCallIndex() const
{
    return m_creationCallIndex;
}

D3D12Pageable::D3D12Pageable(DXObjectID id, int64_t creationCallIndex) : DXObject(id, creationCallIndex) {}
D3D12Pageable::D3D12Pageable(const D3D12Pageable& other) = default;
D3D12Pageable& D3D12Pageable::operator=(const D3D12Pageable& other) = default;
D3D12Pageable::~D3D12Pageable() = default;
DXObject::DXObjectType D3D12Pageable::Type() const
{
    return DXObjectType::Pageable;
}
bool D3D12Pageable::IsResident() const
{
    return m_resident;
}
// Only flips the flag, so repeated calls change nothing more and no count of calls is kept.
void D3D12Pageable::MakeResident()
{
    m_resident = true;
}
void D3D12Pageable::Evict()
{
    m_resident = false;
}

} // namespace vastel
