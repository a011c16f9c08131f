// The builder's shader-table handler: each recognised record's local root arguments as root-parameter
// bindings.
#pragma once

#include <map>
#include <memory>

#include "statebuilder/Handlers.h"
#include "statebuilder/ShaderTableWalk.h"

namespace vastel
{

class DispatchRaysHandler final : public utilities::DispatchRaysHandler
{
public:
    using RootBindings = Handlers::RootBindings;
    struct Result
    {
        const d3d_utilities::RootSignatureDesc* local = nullptr;
        RootBindings bindings;
    };
    using Results = std::map<utilities::ShaderIdentifier, Result>;

    // `resourceClass` is the host's object class of resources; the address map is the builder's, unchanged
    // for the walk's life.
    DispatchRaysHandler(const APICallStateBuilder& builder, const RootSignatureDescs* rootSignatures,
                        const D3D12GraphicsCommandList& list, std::shared_ptr<IUsageGraphBuilder> host,
                        UsageName* resourceClass);

    Qor::ByteView GetTableData(uint64_t resource, uint64_t offset, uint64_t size) override;
    void OnDescriptorTable(uint32_t index, const Parameter& parameter,
                           const Qor::ByteView& argument) override;
    void OnRootDescriptor(uint32_t index, const Parameter& parameter, const Qor::ByteView& argument) override;
    void OnRootConstants(uint32_t index, const Parameter& parameter, const Qor::ByteView& argument) override;
    void OnRecordEnd(const utilities::ShaderIdentifier& identifier,
                     const d3d_utilities::RootSignatureDesc* local) override;

    // One entry per identifier, with the bindings of its first decoded record.
    const Results& GetResults() const { return m_results; }

private:
    Results m_results;
    const APICallStateBuilder& m_builder;
    const D3D12GraphicsCommandList& m_list;
    std::shared_ptr<IUsageGraphBuilder> m_host;
    const std::map<uint64_t, uint64_t>& m_resourceByAddress;
    UsageName* m_resourceClass;
    RootBindings m_record;
};

} // namespace vastel
