// A replayed command signature: the description of indirect executions and its root signature.
#pragma once

#include <concepts>
#include <vector>

#include "vastel/DXObject.h"

namespace vastel
{

class VASTEL_API D3D12CommandSignature : public D3D12Pageable
{
public:
    // From a CreateCommandSignature record; only its description is read (and copied).
    template <typename Args>
    requires requires(const Args& a)
    {
        {
            a.pDesc
            } -> std::convertible_to<const D3D12_COMMAND_SIGNATURE_DESC*>;
    }
    D3D12CommandSignature(DXObjectID id, int64_t creationCallIndex, DXObjectID rootSignature,
                          const Args& args)
        : D3D12CommandSignature(id, creationCallIndex, rootSignature, args.pDesc)
    {
    }
    // A null description reads as all zero. The argument descriptions are copied: pArgumentDescs points
    // into this object, so the description answers the same for as long as the object lives.
    D3D12CommandSignature(DXObjectID id, int64_t creationCallIndex, DXObjectID rootSignature,
                          const D3D12_COMMAND_SIGNATURE_DESC* desc);
    D3D12CommandSignature(const D3D12CommandSignature& other);
    D3D12CommandSignature& operator=(const D3D12CommandSignature&) = delete;
    ~D3D12CommandSignature() override;

    DXObjectType Type() const override;

    const D3D12_COMMAND_SIGNATURE_DESC& GetDesc() const;
    DXObjectID GetRootSignature() const;

private:
    D3D12_COMMAND_SIGNATURE_DESC m_desc{};
    std::vector<D3D12_INDIRECT_ARGUMENT_DESC> m_arguments;
    DXObjectID m_rootSignature{};
};

} // namespace vastel
