// The pipeline-state tracker: one block per created description, bindings in the host's list.
#include "statebuilder/PipelineStateTracker.h"

#include <stdexcept>

#include "reflection/Adapters.h"
#include "reflection/Blob.h"
#include "runtime/log/Log.h"

namespace Qor::StateBuilder
{

// Keeps one flattened description per state id at the host and reports which state is bound at
// which slot. AddState flattens a native description, StoreState records its size in m_states and
// uploads it, and BindState uses that size to report the whole block as a usage in m_bindings, so
// a state has to be added before it can be bound. AttachToRecord hangs the same list on a record.
// ResetBindings empties the list but leaves m_states alone, so known states can be bound again
// without another upload.
PipelineStateTracker::PipelineStateTracker(vastel::IUsageGraphBuilder& host,
                                           const Qor::Reflection::StructureInfo* structure,
                                           const std::string& name)
    : m_structure(structure), m_host(&host)
{
    m_bindings = host.CreateNode(vastel::kUsageListBindings);
    m_name = host.DeclareName(name.c_str());
    m_kind = host.DeclareUsageKind(name.c_str())->Derive(vastel::kUsageKindStateDescription);
    m_objectClass = host.DeclareObjectClass(name.c_str())->Derive();
}

void PipelineStateTracker::AddState(uint64_t id, const void* native)
{
    QOR_LOG_FUNCTION_TOKEN();
    if (m_states.count(id))
    {
        // The first description sent for an id stays the one the host has.
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "it == m_states.end(): ");
        return;
    }
    const Qor::Reflection::Structure::NativeAdapter adapter(*m_structure, native);
    const Qor::Reflection::Structure::BlobCopy copy = Qor::Reflection::Structure::MakeBlobCopy(adapter);
    StoreState(id, copy.Blob);
}

void PipelineStateTracker::StoreState(uint64_t id, const Qor::ByteView& block)
{
    m_states[id] = block.Size();
    m_host->AddBufferData(vastel::ObjectKey{m_objectClass, id}, 0, block, 0xFFFFFFFF);
}

void PipelineStateTracker::BindState(uint64_t id, uint64_t slot)
{
    QOR_LOG_FUNCTION_TOKEN();
    const auto it = m_states.find(id);
    if (it == m_states.end())
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "it != m_states.end(): ");
        return;
    }
    const uint64_t at = m_firstSlot + slot;
    // The sum is unsigned and wraps on overflow, so a result below m_firstSlot means that slot was
    // too large to add. The second test holds the upper bound, which is itself a valid slot.
    if (at < m_firstSlot || at > m_lastSlot)
        throw std::out_of_range("Binding slot goes out of the maximum slot.");
    m_bindings->AddBufferUsage(at, m_kind, 0, vastel::ObjectKey{m_objectClass, id},
                               vastel::BufferUsageRange{0, 0, it->second, 0, 0});
}

void PipelineStateTracker::ResetBindings()
{
    m_bindings->Clear();
}

vastel::UsageMember* PipelineStateTracker::AttachToRecord(vastel::UsageRecord* record)
{
    record->SetField(m_name, m_bindings);
    vastel::UsageMember* member = record->AddMember(m_name, false, m_firstSlot, m_lastSlot);
    member->SetStructure(m_structure);
    return member;
}

} // namespace Qor::StateBuilder
