// Qor::StateBuilder::PipelineStateTracker: sends each created description to the host once and reports binds.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vastel/IUsageGraphBuilder.h"

namespace Qor::Reflection
{
class StructureInfo;
}

namespace Qor::StateBuilder
{

class PipelineStateTracker
{
public:
    // Makes the tracker's six host calls: its binding list, name, usage kind and object class.
    PipelineStateTracker(vastel::IUsageGraphBuilder& host, const Qor::Reflection::StructureInfo* structure,
                         const std::string& name);
    PipelineStateTracker(const PipelineStateTracker&) = delete;
    PipelineStateTracker& operator=(const PipelineStateTracker&) = delete;

    // Sends the state's flattened description (its bytes and everything its pointers reach) once per id.
    void AddState(uint64_t id, const void* native);
    // Remembers the block's size under the id and sends the block.
    void StoreState(uint64_t id, const Qor::ByteView& block);
    void BindState(uint64_t id, uint64_t slot);
    void ResetBindings();
    vastel::UsageMember* AttachToRecord(vastel::UsageRecord* record);

    const std::map<uint64_t, uint64_t>& States() const { return m_states; }

private:
    const Qor::Reflection::StructureInfo* m_structure;
    vastel::IUsageGraphBuilder* m_host;
    vastel::UsageKind* m_kind = nullptr;
    vastel::UsageName* m_objectClass = nullptr;
    vastel::UsageName* m_name = nullptr;
    vastel::UsageList* m_bindings = nullptr;
    uint64_t m_firstSlot = 0;
    uint64_t m_lastSlot = ~uint64_t{0};
    std::map<uint64_t, uint64_t> m_states;
};

} // namespace Qor::StateBuilder
