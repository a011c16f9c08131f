// The frame file: open, describe context preparation, the region walk, call objects and descriptor lookups.
#include "framefile/DXFrameFile.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "capture/CallInfo.h"
#include "describe/Describe.h"
#include "describe/DescribeContext.h"
#include "describe/hand/D3D12Calls.h"
#include "framefile/APIRegion.h"
#include "capture/calls/CallTokens.h"
#include "framefile/CallCategories.h"
#include "framefile/DX12APICall.h"
#include "framefile/StateInstance.h"
#include "runtime/log/Log.h"

namespace vastel
{
namespace
{

constexpr uint64_t kUnset = 0xFFFFFFFF;

uint64_t SelfOf(const CallInfo& info, const CaptureCallRecord& record)
{
    return info.self_of && record.message ? info.self_of(*record.message) : 0;
}

void LogException(const std::string& operation, const std::exception& error)
{
    QOR_LOG_ERROR(operation + " failed: " + error.what());
}

// Binds the frame file's descriptor resolver in its context, and empties it however BuildAPIRegions ends.
struct ResolverBinding
{
    ResolverBinding(DescribeContext& context, const DXFrameFile* frame) : m_context(context)
    {
        m_context.ResolveCpuDescriptor = [frame](uint64_t call, uint64_t heap, uint64_t offset)
        { return frame->GetResourceIdByCpuDescriptor(call, heap, offset); };
    }
    ~ResolverBinding() { m_context.ResolveCpuDescriptor = nullptr; }
    ResolverBinding(const ResolverBinding&) = delete;
    ResolverBinding& operator=(const ResolverBinding&) = delete;

private:
    DescribeContext& m_context;
};

// Describes the call if it is SetName (in whichever API it belongs to), the one call whose describer changes
// the context: it names the object. The tree is not kept.
void DescribeIfNaming(const CaptureCallRecord& record, uint64_t index, CallParam& root,
                      CallParamWriter& writer, DescribeContext& context)
{
    constexpr uint64_t kSetName = tokens::D3D12_ID3D12Object_SetName;
    if (!record.message || InterfaceIndex(record.token) != tokens::GroupOf(kSetName) ||
        MethodIndex(record.token) != tokens::MethodOf(kSetName))
        return;
    context.CurrentCallIndex = index;
    root = CallParam{};
    writer.Restart(root);
    DescribeCallByToken(record.token, *record.message, writer, context);
}

// A run of frame calls described on one thread, from the context as it stands at the run's first call.
struct DescribeChunk
{
    uint64_t begin = 0;
    uint64_t end = 0;
    DescribeContext start;
    // Why the run failed where it was to be described; it is then described again on the calling thread.
    std::exception_ptr error;
};

} // namespace

const std::vector<std::shared_ptr<IAPIRegion>>& NoAPIRegions()
{
    static const std::vector<std::shared_ptr<IAPIRegion>> empty;
    return empty;
}

DXFrameFile::DXFrameFile(std::shared_ptr<IUsageGraphBuilder> host)
    : m_replay(std::make_shared<FrameReplay>(std::move(host))), m_loader(m_replay->loader),
      m_builder(m_replay->builder), m_describeWorkers(std::clamp(std::thread::hardware_concurrency(), 1u, 8u))
{
}

void DXFrameFile::SetDescribeWorkers(unsigned workers, uint64_t minCallsPerWorker)
{
    m_describeWorkers = std::max(workers, 1u);
    m_minCallsPerWorker = std::max<uint64_t>(minCallsPerWorker, 1);
}

DXFrameFile::~DXFrameFile()
{
    m_listBCalls.clear();
    m_listACalls.clear();
    m_frameCalls.clear();
    _api_regions_by_type.clear();
}

int DXFrameFile::Open(const std::string& path, bool buildRegions, bool splitBarriers)
{
    try
    {
        const DescribeContextScope scope(m_context);
        return _Open(path, buildRegions, splitBarriers);
    }
    catch (const std::exception& error)
    {
        LogException("Open", error);
        return kFrameFailed;
    }
}

int DXFrameFile::_Open(const std::string& path, bool buildRegions, bool splitBarriers)
{
    // The loader and the call-object vectors take one capture in a frame file's life.
    if (m_openAttempted)
    {
        QOR_LOG_ERROR("a frame file opens one capture: " + path);
        return kFrameAlreadyOpened;
    }
    m_openAttempted = true;
    const int loaded = m_loader.Load(path, splitBarriers);
    switch (loaded)
    {
    case kLoadOk:
    case kLoadBadToken:
    case kLoadCutShort:
    case kLoadDamagedRecords:
        break;
    case kLoadOpenFailed:
        return kFrameCannotOpen;
    case kLoadVersionTooOld:
        return kFrameVersionTooOld;
    default:
        return kFrameFailed;
    }
    m_captureLoaded = true;
    m_preFrameCallCount = m_loader.GetPreFrameCalls1().size() + m_loader.GetPreFrameCalls2().size();
    m_context.Reset();
    // A call without a message (its token has no known message type) is passed over by the naming pass,
    // the replay and the regions, and everything else is still built: the host hears of it through the
    // status, and its call object is a stand-in.
    const int listA = _DescribePreFrameCalls(m_loader.GetPreFrameCalls1());
    const int listB = _DescribePreFrameCalls(m_loader.GetPreFrameCalls2());
    _PrepareDescribeContext();
    const int regions = buildRegions ? BuildAPIRegions() : kFrameOk;
    if (regions != kFrameOk && regions != kFrameMissingMessage)
        return regions;
    // What was read before a broken record or the end of a cut file is usable, but the host hears that
    // the capture is incomplete; so it does of records damaged or lost on the way (GetFrameFileCounts
    // says which).
    if (loaded == kLoadBadToken || loaded == kLoadCutShort)
        return kFrameIncomplete;
    if (loaded == kLoadDamagedRecords || listA != kFrameOk || listB != kFrameOk || regions != kFrameOk)
        return kFrameMissingMessage;
    return kFrameOk;
}

int DXFrameFile::_DescribePreFrameCalls(const FrameDataLoader::CallList& list)
{
    CallParam root;
    CallParamWriter writer(root);
    int status = kFrameOk;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (!list[i].message)
        {
            status = kFrameMissingMessage;
            continue;
        }
        DescribeIfNaming(list[i], i, root, writer, m_context);
    }
    return status;
}

void DXFrameFile::_PrepareDescribeContext()
{
    DescribeContext& context = m_context;
    for (const auto* list : {&m_loader.GetPreFrameCalls1(), &m_loader.GetFrameCalls()})
        for (const CaptureCallRecord& record : *list)
            if (record.message)
                describe::CollectCommandSignatureCall(record.token, *record.message, context);
    for (const auto& state : m_loader.GetInitialResourceStates())
        if (state.has_original_address() && state.original_address() != 0)
            context.ResourceId2Address[state.original_address()] = state.resource();
}

int DXFrameFile::BuildAPIRegions()
{
    try
    {
        const DescribeContextScope scope(m_context);
        return _BuildAPIRegions();
    }
    catch (const std::exception& error)
    {
        LogException("BuildAPIRegions", error);
        return kFrameFailed;
    }
}

int DXFrameFile::_BuildAPIRegions()
{
    // Regions of nothing would count as built and leave the capture opened later without its regions.
    if (!m_captureLoaded)
    {
        QOR_LOG_ERROR("no capture is open in this frame file: its regions are built when one is");
        return kFrameNotOpen;
    }
    // A second replay would stack object versions and call objects on the first ones.
    if (m_regionsBuilt)
    {
        QOR_LOG_ERROR("regions of this frame file are built already");
        return kFrameAlreadyOpened;
    }
    m_regionsBuilt = true;
    _api_regions_by_type.clear();
    for (const int type :
         {kRegionErg, kRegionPipelineSpan, kRegionCommandListRun, kRegionSubmission, kRegionRenderTargetSpan})
        _api_regions_by_type[type];

    // Cutting the frame into regions reads only the records, so it runs beside the replay, which stays on
    // the calling thread (it reports to the host).
    std::vector<const CallInfo*> infos;
    std::vector<std::pair<APIRegion*, const CaptureCallRecord*>> awaitingReplay;
    int walked = kFrameOk;
    std::exception_ptr walkError;
    const auto walk = [&]() noexcept
    {
        try
        {
            walked = _WalkRegions(infos, awaitingReplay);
        }
        catch (...)
        {
            walkError = std::current_exception();
        }
    };
    {
        std::thread cutter;
        try
        {
            cutter = std::thread(walk);
        }
        catch (const std::system_error& error)
        {
            LogException("starting the region walk's thread", error);
        }
        struct Join
        {
            std::thread& thread;
            ~Join()
            {
                if (thread.joinable())
                    thread.join();
            }
        } join{cutter};
        m_builder.ReplayFrame();
        if (!cutter.joinable())
            walk();
    }
    if (walkError)
        std::rethrow_exception(walkError);
    for (const auto& [region, record] : awaitingReplay)
        region->DecodeReplayed(*record);
    // Calls of unknown tokens were passed over: everything else is still built, and the status says so.
    if (walked != kFrameOk && walked != kFrameMissingMessage)
        return walked;
    ResolverBinding binding(m_context, this);
    _MakeFrameCalls(infos);
    return walked;
}

int DXFrameFile::_WalkRegions(std::vector<const CallInfo*>& infos,
                              std::vector<std::pair<APIRegion*, const CaptureCallRecord*>>& awaitingReplay)
{
    const FrameDataLoader::CallList& frame = m_loader.GetFrameCalls();
    auto& ergs = _api_regions_by_type[kRegionErg];
    auto& splits = _api_regions_by_type[kRegionRenderTargetSpan];
    auto& runs = _api_regions_by_type[kRegionCommandListRun];
    auto& pipelines = _api_regions_by_type[kRegionPipelineSpan];
    auto& submissions = _api_regions_by_type[kRegionSubmission];

    uint64_t ergStart = kUnset, pipelineStart = kUnset, lastErg = kUnset, runStart = kUnset,
             submissionStart = kUnset;
    uint64_t lastListCall = 0, splitStart = 0, previousOwner = 0;
    const char* name = nullptr;
    // Regions hold the builder weakly, through the shared block it lives in.
    const std::shared_ptr<const APICallStateBuilder> builder(m_replay, &m_builder);

    auto closeSpan = [&](std::vector<std::shared_ptr<IAPIRegion>>& regions, uint64_t& start, uint64_t end)
    {
        if (start == kUnset || end == kUnset)
            return;
        regions.push_back(std::make_shared<APIRegion>(regions.size(), start, end, name, nullptr, 0, nullptr,
                                                      kCategoryCommandList, 0));
        start = kUnset;
    };
    auto makeRegion = [&](std::vector<std::shared_ptr<IAPIRegion>>& regions, uint64_t first, uint64_t last,
                          const CaptureCallRecord& record, int kind, uint64_t owner)
    {
        auto region = std::make_shared<APIRegion>(regions.size(), first, last, name, &record,
                                                  m_preFrameCallCount, builder, kind, owner, false);
        if (APIRegion::NeedsReplay(record))
            awaitingReplay.emplace_back(region.get(), &record);
        if (&regions == &ergs)
            region->MarkErg();
        regions.push_back(std::move(region));
    };

    // The walk's catalogue lookups serve the call objects too.
    infos.assign(frame.size(), nullptr);
    bool missingMessage = false;
    for (uint64_t d = 0; d < frame.size(); ++d)
    {
        const CaptureCallRecord& record = frame[d];
        // Passed over like a call outside command lists; it keeps its index and a stand-in call object.
        if (!record.message)
        {
            missingMessage = true;
            continue;
        }
        if (!IsCommandListCall(record.token))
            continue;
        const CallInfo& info = FindCallInfo(record.token);
        infos[d] = &info;
        if (IsSplitCall(record.token))
        {
            makeRegion(splits, splitStart, d - 1, record, kCategoryCommandList, SelfOf(info, record));
            splitStart = d;
        }
        if (record.token == tokens::D3D12_ID3D12GraphicsCommandList_Close ||
            record.token == tokens::D3D12_ID3D12GraphicsCommandList_Reset)
        {
            closeSpan(pipelines, pipelineStart, lastListCall);
            continue;
        }
        // Before any erg, last erg is unset and so greater: the span stays open, its start moves.
        if (FallbackCategory(record.token) == kCategoryPipelineChange && lastErg > pipelineStart)
        {
            closeSpan(pipelines, pipelineStart, lastErg);
            pipelineStart = ergStart;
        }
        name = info.method;
        const uint64_t owner = SelfOf(info, record);
        const bool submit = record.token == tokens::D3D12_ID3D12CommandQueue_ExecuteCommandLists;
        if (owner != previousOwner || submit)
        {
            closeSpan(pipelines, pipelineStart, lastListCall);
            closeSpan(runs, runStart, lastListCall);
            ergStart = kUnset;
            if (submit)
            {
                closeSpan(submissions, submissionStart, lastListCall);
                continue;
            }
        }
        previousOwner = owner;
        for (uint64_t* start : {&ergStart, &pipelineStart, &runStart, &submissionStart})
            if (*start == kUnset)
                *start = d;
        lastListCall = d;
        if (const auto primary = PrimaryCategory(record.token))
        {
            makeRegion(ergs, ergStart, d, record, *primary, owner);
            ergStart = kUnset;
            lastErg = d;
        }
    }

    closeSpan(runs, runStart, lastListCall);
    closeSpan(submissions, submissionStart, lastListCall);
    return missingMessage ? kFrameMissingMessage : kFrameOk;
}

void DXFrameFile::_MakeFrameCalls(const std::vector<const CallInfo*>& infos)
{
    const FrameDataLoader::CallList& frame = m_loader.GetFrameCalls();
    const auto& ergs = _api_regions_by_type[kRegionErg];
    const MetaCommandTable* metaCommands = m_builder.MetaCommandNames();
    std::vector<std::shared_ptr<IAPICall>> calls(frame.size());
    // Each thread writes only its own run's slots; regions, records and tables are only read.
    const auto describe = [&](uint64_t begin, uint64_t end)
    {
        // Calls and ergs are both in frame order, so the enclosing erg only moves forward.
        auto erg = std::partition_point(ergs.begin(), ergs.end(),
                                        [begin](const auto& region) { return region->LastCall() < begin; });
        for (uint64_t i = begin; i < end; ++i)
        {
            while (erg != ergs.end() && (*erg)->LastCall() < i)
                ++erg;
            // A call whose token no message type decodes keeps its place with a stand-in call object.
            if (!frame[i].message)
            {
                calls[i] = DX12APICall::Unknown(frame[i].token);
                continue;
            }
            const IAPIRegion* region = erg == ergs.end() ? nullptr : erg->get();
            const CallInfo& info = infos[i] ? *infos[i] : FindCallInfo(frame[i].token);
            calls[i] = std::make_shared<DX12APICall>(frame[i], i, region, metaCommands, info);
        }
    };

    const uint64_t runs = std::min<uint64_t>(m_describeWorkers, frame.size() / m_minCallsPerWorker);
    if (runs < 2)
    {
        describe(0, frame.size());
        m_frameCalls = std::move(calls);
        return;
    }

    // Only SetName changes the context during the frame, so a sequential pass over those calls gives each
    // run the names as they stand at its first call, and leaves the frame file's context as one sequential
    // walk would.
    std::vector<DescribeChunk> chunks(runs);
    std::mutex resolving;
    const CpuDescriptorResolver resolve = m_context.ResolveCpuDescriptor;
    CallParam root;
    CallParamWriter writer(root);
    uint64_t named = 0;
    for (uint64_t c = 0; c < runs; ++c)
    {
        DescribeChunk& chunk = chunks[c];
        chunk.begin = frame.size() * c / runs;
        chunk.end = frame.size() * (c + 1) / runs;
        for (; named < chunk.begin; ++named)
            DescribeIfNaming(frame[named], named, root, writer, m_context);
        chunk.start = m_context;
        // The resolver reads the state builder, whose lookups remember their last answer.
        if (resolve)
            chunk.start.ResolveCpuDescriptor =
                [&resolving, &resolve](uint64_t call, uint64_t heap, uint64_t offset)
            {
                const std::lock_guard<std::mutex> lock(resolving);
                return resolve(call, heap, offset);
            };
    }
    for (; named < frame.size(); ++named)
        DescribeIfNaming(frame[named], named, root, writer, m_context);
    m_context.CurrentCallIndex = frame.size() - 1;

    const auto work = [&describe](DescribeChunk& chunk) noexcept
    {
        try
        {
            DescribeContext context = chunk.start;
            const DescribeContextScope scope(context);
            describe(chunk.begin, chunk.end);
        }
        catch (...)
        {
            // Logged by the calling thread, so that nothing thrown while logging leaves the worker.
            chunk.error = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(runs - 1);
    for (uint64_t c = 1; c < runs; ++c)
    {
        try
        {
            threads.emplace_back(work, std::ref(chunks[c]));
        }
        catch (const std::system_error&)
        {
            chunks[c].error = std::current_exception();
        }
    }
    work(chunks[0]);
    for (std::thread& thread : threads)
        thread.join();
    // A run that failed on its own is described again here; what fails again fails the walk.
    for (DescribeChunk& chunk : chunks)
    {
        if (!chunk.error)
            continue;
        const std::string what = "describing frame calls " + std::to_string(chunk.begin) + " to " +
                                 std::to_string(chunk.end - 1) + " on a worker";
        try
        {
            std::rethrow_exception(chunk.error);
        }
        catch (const std::exception& error)
        {
            LogException(what, error);
        }
        catch (...)
        {
            QOR_LOG_ERROR(what + " failed");
        }
        DescribeContext context = chunk.start;
        context.ResolveCpuDescriptor = resolve;
        const DescribeContextScope scope(context);
        describe(chunk.begin, chunk.end);
    }
    m_frameCalls = std::move(calls);
}

// The first erg region whose last call is not before the call: erg regions are made in frame order.
const IAPIRegion* DXFrameFile::_EnclosingErg(uint64_t callIndex) const
{
    const auto found = _api_regions_by_type.find(kRegionErg);
    if (found == _api_regions_by_type.end())
        return nullptr;
    const auto& ergs = found->second;
    const auto it = std::partition_point(
        ergs.begin(), ergs.end(), [callIndex](const auto& region) { return region->LastCall() < callIndex; });
    return it == ergs.end() ? nullptr : it->get();
}

const std::vector<std::shared_ptr<IAPIRegion>>& DXFrameFile::GetAPIRegions(int type) const
{
    const auto it = _api_regions_by_type.find(type);
    if (it == _api_regions_by_type.end())
    {
        QOR_LOG_ERROR("api_regions_by_type_it != _api_regions_by_type.end(): ");
        return NoAPIRegions();
    }
    return it->second;
}

const std::vector<std::shared_ptr<IAPICall>>& DXFrameFile::GetAPICalls(int list)
{
    const FrameDataLoader::CallList& records = list == kPreFrameListA   ? m_loader.GetPreFrameCalls1()
                                               : list == kPreFrameListB ? m_loader.GetPreFrameCalls2()
                                                                        : m_loader.GetFrameCalls();
    std::vector<std::shared_ptr<IAPICall>>& calls = list == kPreFrameListA   ? m_listACalls
                                                    : list == kPreFrameListB ? m_listBCalls
                                                                             : m_frameCalls;
    if (!calls.empty() || records.empty())
        return calls;
    try
    {
        const DescribeContextScope scope(m_context);
        std::vector<std::shared_ptr<IAPICall>> made;
        made.reserve(records.size());
        // Position equals index: a record without a message has a stand-in object in its place.
        for (size_t i = 0; i < records.size(); ++i)
            made.push_back(records[i].message ? std::make_shared<DX12APICall>(records[i], i, nullptr, nullptr)
                                              : DX12APICall::Unknown(records[i].token));
        calls = std::move(made);
    }
    catch (const std::exception& error)
    {
        LogException("GetAPICalls", error);
    }
    return calls;
}

const std::string& DXFrameFile::GetObjectName(uint64_t handle) const
{
    return m_context.LookupObjectName(handle);
}

std::string DXFrameFile::GetSystemInformation() const
{
    try
    {
        return m_loader.GetSystemInformation();
    }
    catch (const std::exception& error)
    {
        LogException("GetSystemInformation", error);
        return {};
    }
}

std::shared_ptr<np::IStateInstance>
DXFrameFile::CreateStateInstance(const std::vector<np::StateSourceEntry>& entries,
                                 const np::StateSchema& schema)
{
    try
    {
        return std::make_shared<playback::StateInstance>(entries, schema, m_preFrameCallCount);
    }
    catch (const std::exception& error)
    {
        LogException("CreateStateInstance", error);
        return {};
    }
}

std::vector<uint8_t> DXFrameFile::SerializeStateInstance(np::IStateInstance* instance, uint64_t tag)
{
    if (!instance)
    {
        QOR_LOG_ERROR("SerializeStateInstance: no instance");
        return {};
    }
    try
    {
        return instance->Serialize(tag);
    }
    catch (const std::exception& error)
    {
        LogException("SerializeStateInstance", error);
        return {};
    }
}

uint64_t DXFrameFile::GetResourceIdByCpuDescriptor(uint64_t callIndex, uint64_t heap, uint64_t offset) const
{
    QOR_LOG_FUNCTION_TOKEN();
    const FrameDataLoader::CallList& frame = m_loader.GetFrameCalls();
    if (callIndex >= frame.size())
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "call_index < payload_section.size(): ");
        return kNoResource;
    }
    if (!IsGraphicsCommandListToken(frame[callIndex].token) || heap == 0)
        return kNoResource;
    if (_api_regions_by_type.find(kRegionErg) == _api_regions_by_type.end())
        return kNoResource;
    const IAPIRegion* region = _EnclosingErg(callIndex);
    if (!region || region->FirstCall() > callIndex)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "api_call_region_it != erg_regions.end(): ");
        return kNoResource;
    }
    const Qor::CVariantSimpleFlavor& value = region->FindObject(heap);
    if (value.IsEmpty())
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "!state_var.IsEmpty(): ");
        return kNoResource;
    }
    if (!Holds<std::shared_ptr<D3D12DescriptorHeap>>(value))
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "descriptor heap expected: " + value.HeldTypeName());
        return kNoResource;
    }
    const auto descriptorHeap = value.Get<std::shared_ptr<D3D12DescriptorHeap>>();
    if (!descriptorHeap)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "!!sp_descriptor_heap: ");
        return kNoResource;
    }
    const auto* found = descriptorHeap->FindDescriptor(descriptorHeap->CPUStartAddress() + offset);
    if (!found)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "cpu_descriptor_it != cpu_descriptor_map.end(): ");
        return kNoResource;
    }
    if (!*found)
    {
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "!!sp_descriptor: ");
        return kNoResource;
    }
    return (*found)->Resource();
}

} // namespace vastel
