// vastel::DXFrameFile: one opened capture: loader, state builder, regions, call objects and state instances.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/FrameDataLoader.h"
#include "describe/DescribeContext.h"
#include "playback/FrameSource.h"
#include "statebuilder/APICallStateBuilder.h"
#include "vastel/IDXFrameFile.h"
#include "vastel/IUsageGraphBuilder.h"

namespace vastel
{

class APIRegion;
struct CallInfo;

// What regions read at their calls: one shared block, so that a region kept after its frame file is gone
// finds it expired instead of reading freed memory.
struct FrameReplay
{
    explicit FrameReplay(std::shared_ptr<IUsageGraphBuilder> host) : builder(&loader, std::move(host)) {}

    FrameDataLoader loader;
    APICallStateBuilder builder;
};

class DXFrameFile final : public IDXFrameFile, public IPlaybackFrameSource
{
public:
    explicit DXFrameFile(std::shared_ptr<IUsageGraphBuilder> host);
    ~DXFrameFile() override;
    DXFrameFile(const DXFrameFile&) = delete;
    DXFrameFile& operator=(const DXFrameFile&) = delete;

    int Open(const std::string& path, bool buildRegions, bool splitBarriers) override;
    int BuildAPIRegions() override;
    const std::vector<uint8_t>& GetEmbeddedData() const override { return m_loader.GetEmbeddedBlock(); }
    const uint8_t* GetHeader() const override { return m_loader.GetHeader(); }
    const std::vector<std::shared_ptr<IAPIRegion>>& GetAPIRegions(int type) const override;
    std::shared_ptr<np::IStateInstance> CreateStateInstance(const std::vector<np::StateSourceEntry>& entries,
                                                            const np::StateSchema& schema) override;
    std::vector<uint8_t> SerializeStateInstance(np::IStateInstance* instance, uint64_t tag) override;
    const std::vector<std::shared_ptr<IAPICall>>& GetAPICalls(int list) override;
    const std::string& GetObjectName(uint64_t handle) const override;
    std::string GetSystemInformation() const override;

    // IPlaybackFrameSource.
    uint64_t PreFrameCallCount() const override { return m_preFrameCallCount; }
    std::string CapturePath() const override { return m_loader.GetPath(); }

    // The resource viewed by the descriptor at (heap, offset) as the frame call at callIndex saw it;
    // kNoResource when that cannot be resolved.
    uint64_t GetResourceIdByCpuDescriptor(uint64_t callIndex, uint64_t heap, uint64_t offset) const;

    const FrameDataLoader& Loader() const { return m_loader; }
    const APICallStateBuilder& Builder() const { return m_builder; }
    // The context this frame file's calls are described with.
    const DescribeContext& Context() const { return m_context; }

    // How BuildAPIRegions spreads describing the frame's calls: at most `workers` threads, each given at
    // least `minCallsPerWorker` calls; fewer calls than twice that are described on the calling thread.
    // The defaults suit real frames; tests shrink them to cut small frames into many chunks.
    void SetDescribeWorkers(unsigned workers, uint64_t minCallsPerWorker);

private:
    int _Open(const std::string& path, bool buildRegions, bool splitBarriers);
    int _BuildAPIRegions();
    int _WalkRegions(std::vector<const CallInfo*>& infos,
                     std::vector<std::pair<APIRegion*, const CaptureCallRecord*>>& awaitingReplay);
    void _MakeFrameCalls(const std::vector<const CallInfo*>& infos);
    int _DescribePreFrameCalls(const FrameDataLoader::CallList& list);
    void _PrepareDescribeContext();
    const IAPIRegion* _EnclosingErg(uint64_t callIndex) const;

    std::shared_ptr<FrameReplay> m_replay;
    FrameDataLoader& m_loader;
    APICallStateBuilder& m_builder;
    // Points into the loader's messages, so it is declared after the replay and destroyed before it.
    DescribeContext m_context;
    std::unordered_map<int, std::vector<std::shared_ptr<IAPIRegion>>> _api_regions_by_type;
    std::vector<std::shared_ptr<IAPICall>> m_frameCalls;
    std::vector<std::shared_ptr<IAPICall>> m_listACalls;
    std::vector<std::shared_ptr<IAPICall>> m_listBCalls;
    uint64_t m_preFrameCallCount = 0;
    bool m_openAttempted = false;
    bool m_captureLoaded = false; // Open read a capture (all of it or part): regions can be built
    bool m_regionsBuilt = false;
    unsigned m_describeWorkers = 8;
    uint64_t m_minCallsPerWorker = 16384;
};

// The process-wide empty region list that GetAPIRegions answers for a type it does not hold.
const std::vector<std::shared_ptr<IAPIRegion>>& NoAPIRegions();

} // namespace vastel
