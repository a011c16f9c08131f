// vastel::APIRegion: one region of the frame's calls, with the erg call's decoded parameters.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/FrameDataLoader.h"
#include "vastel/D3D12CommandList.h"
#include "vastel/D3DResource.h"
#include "vastel/IAPIRegion.h"

namespace vastel
{

class APICallStateBuilder;

class APIRegion final : public IAPIRegion
{
public:
    // record is the call that made the region (null for spans closed without one); builder is null for those
    // too, and then FindObject answers the empty value. The region holds the builder weakly: once its frame
    // file is gone, every lookup answers the empty value with a log line.
    // Without `replayed`, what only the replayed command list tells (an indirect execution's kind and
    // arguments) waits for DecodeReplayed, so that regions can be cut while the frame replays.
    APIRegion(uint64_t index, uint64_t firstCall, uint64_t lastCall, const char* name,
              const CaptureCallRecord* record, uint64_t preFrameCallCount,
              const std::shared_ptr<const APICallStateBuilder>& builder, int kind, uint64_t owner,
              bool replayed = true);

    // Whether the region waits for DecodeReplayed; and that decoding, once the frame is replayed.
    static bool NeedsReplay(const CaptureCallRecord& record);
    void DecodeReplayed(const CaptureCallRecord& record);

    uint64_t Index() const override { return m_index; }
    uint64_t ObjectId() const override { return m_owner; }
    uint64_t FirstCall() const override { return m_firstCall; }
    uint64_t LastCall() const override { return m_lastCall; }
    const Qor::CVariantSimpleFlavor& FindObject(uint64_t objectId) const override;
    int Kind() const override { return m_kind; }
    const char* Name() const override { return m_name; }
    const APIRegionParameters* Parameters() const override { return &m_parameters; }

    // Erg regions (type 2) are the only ones the erg queries answer for.
    void MarkErg() { m_erg = true; }
    bool IsErg() const { return m_erg; }

    // The builder held for the length of a query, so that what FindObject answers stays alive through it;
    // null (with a log line) once the frame file is gone, and for regions made without a builder.
    std::shared_ptr<const APICallStateBuilder> Pin() const;
    // The region's last call as the object map counts calls (the pre-frame calls first).
    int64_t ObjectMapCall() const { return static_cast<int64_t>(m_lastCall + m_preFrameCallCount); }

private:
    void _DecodeParameters(const CaptureCallRecord& record);
    void _DecodeExecuteIndirect(const google::protobuf::Message& message);

    std::weak_ptr<const APICallStateBuilder> m_builder;
    bool m_hasBuilder;
    uint64_t m_preFrameCallCount;
    uint64_t m_index;
    int32_t m_kind;
    uint64_t m_owner;
    uint64_t m_firstCall;
    uint64_t m_lastCall;
    const char* m_name;
    APIRegionParameters m_parameters;
    bool m_erg = false;
};

// One erg's lookups for the length of a query: the frame's objects pinned once, every object found as it
// stood at the region's last call, and the region's command list looked up once.
class ErgLookup
{
public:
    // Finds nothing (with a log line) once the region's frame file is gone or for a region made without
    // objects.
    explicit ErgLookup(const APIRegion& region);
    // The host's region as an erg of this library; a lookup that finds nothing, with a log line naming the
    // query, for a null, foreign or non-erg region.
    static ErgLookup ForQuery(const std::shared_ptr<IAPIRegion>& erg, const char* query);

    explicit operator bool() const { return m_objects != nullptr; }
    // Only for a lookup that holds its objects.
    const APIRegion& Region() const { return *m_region; }

    const Qor::CVariantSimpleFlavor& Find(uint64_t objectId) const;
    // The resource with that id; empty for id 0, and (logged) for anything else that is not a resource.
    std::shared_ptr<D3DResource> Resource(uint64_t id) const;
    // The command list the region's calls were recorded on; null (with a log line) when the region's object
    // is not a graphics command list. The pinned objects keep it alive.
    const D3D12GraphicsCommandList* CommandList() const;

private:
    ErgLookup() = default;

    const APIRegion* m_region = nullptr;
    std::shared_ptr<const APICallStateBuilder> m_objects;
    mutable bool m_listFound = false;
    mutable const D3D12GraphicsCommandList* m_list = nullptr;
};

// A made-up unordered-access layout for one subresource of a resource used without a view. The caller
// zero-fills the view; only the members the dimension needs are written.
void FillFakeViewDescription(D3D12_UNORDERED_ACCESS_VIEW_DESC& view, const D3DResourceDesc& desc,
                             uint32_t subresource);

// The shared empty value of an object map lookup.
const Qor::CVariantSimpleFlavor& EmptyObjectValue();

} // namespace vastel
