// Construction, the declared vocabulary, frame replay and the versioned object map.
#include "statebuilder/APICallStateBuilder.h"

#include <cstdio>
#include <exception>

#include "reflection/D3D12TypeTable.h"
#include "runtime/log/Log.h"
#include "shadertools/ShaderTools.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/PipelineStateTracker.h"

namespace vastel
{

namespace
{

// FindObject returns by reference, so its "nothing there" answer needs an object that outlives the
// call.
const Qor::CVariantSimpleFlavor& EmptyValue()
{
    static const Qor::CVariantSimpleFlavor empty;
    return empty;
}

constexpr uint64_t kAllSlots = ~uint64_t{0};

// The stage values the usage graph knows, in declaration order.
struct StageName
{
    const char* name;
    uint32_t value;
};
// The position here, not the value, is the index into m_stages: pixel has value 8 but sits at 5.
// Entry 0 must stay "undefined", since StageHandle falls back to it.
constexpr StageName kStages[] = {{"undefined", 0}, {"vertex", 1}, {"hull", 3},     {"domain", 4},
                                 {"geometry", 5},  {"pixel", 8},  {"compute", 10}, {"library", 11}};

// A failing call is logged in full this many times; later ones only count.
constexpr uint64_t kLoggedSkips = 32;

// The longest text is "0x", 16 digits and the terminator, 19 characters, so 24 are enough; 255
// gives 0xff.
std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

// Both caches start with the budget for zero bytes of data; ReplayFrame raises it once the
// loader's size is known. Without a usage graph the constructor stops early, leaving out the type
// table, the trackers and the vocabulary, so code that uses them must test m_usageGraph first.
APICallStateBuilder::APICallStateBuilder(const FrameDataLoader* loader,
                                         std::shared_ptr<IUsageGraphBuilder> usageGraph)
    : m_loader(loader), m_usageGraph(std::move(usageGraph)),
      m_contentsCache(std::make_shared<ResourceContentsCache>(ResourceContentsCache::BudgetFor(0))),
      m_listings(std::make_shared<ListingCache>(ResourceContentsCache::BudgetFor(0)))
{
    // Done before any call is replayed, and ahead of the early return, so shader questions can be
    // put to DXC with or without a usage graph. For later builders it returns at once.
    shadertools::ShaderTools::Instance().LoadDxc();
    if (!m_usageGraph)
        return;
    m_typeTable = std::make_unique<Qor::Reflection::D3D12TypeTable>();
    using Qor::Reflection::D3D12Type;
    const auto tracker = [&](D3D12Type type, const char* name)
    {
        // Each tracker receives a pointer to a structure in m_typeTable, so the table is made
        // first and must stay in place while the trackers use it.
        return std::make_unique<Qor::StateBuilder::PipelineStateTracker>(*m_usageGraph,
                                                                         &m_typeTable->Structure(type), name);
    };
    m_crsTracker = tracker(D3D12Type::D3D12_ROOT_SIGNATURE_DESC, "CRS");
    m_grsTracker = tracker(D3D12Type::D3D12_ROOT_SIGNATURE_DESC, "GRS");
    m_gpsoTracker = tracker(D3D12Type::D3D12_GRAPHICS_PIPELINE_STATE_DESC, "GPSO");
    m_cpsoTracker = tracker(D3D12Type::D3D12_COMPUTE_PIPELINE_STATE_DESC, "CPSO");
    _DeclareVocabulary();
    // From here on the code copies handles that _DeclareVocabulary has just filled in; moved above
    // that call, it would copy unset ones.
    m_currentCallRecord = m_emptyCallRecord;
    // Indexed by the D3D12 root parameter type: 0 descriptor table, 1 32-bit constants, 2 CBV, 3
    // SRV, 4 UAV. A table therefore gets the CBV kind in this array, whatever its ranges hold.
    UsageKind* const byType[5] = {m_kindCBV, m_kindConst, m_kindCBV, m_kindSRV, m_kindUAV};
    std::copy(std::begin(byType), std::end(byType), m_kindByRootParameterType);
}

APICallStateBuilder::~APICallStateBuilder()
{
    m_bundleCommands.clear();
    // Versions a host keeps hold the cache: it must not hold the other versions' contents for them.
    m_contentsCache->Close();
}

// Adds a member that covers all 64 slot bits. The layout text describes its value, such as
// "xint4;" or "ulong QueryData;".
UsageMember* APICallStateBuilder::_AddMember(UsageRecord* record, UsageName* name, bool written,
                                             const char* layout)
{
    UsageMember* member = record->AddMember(name, written, 0, kAllSlots);
    member->SetLayout(layout);
    return member;
}

// Declares every kind, name, record and shared node once, through the host, and keeps the handles
// in fields. It dereferences m_usageGraph, so the constructor calls it only when there is one.
// RegisterClassFor and CreateListUsage build on these handles and may run only afterwards.
void APICallStateBuilder::_DeclareVocabulary()
{
    IUsageGraphBuilder& host = *m_usageGraph;
    // The usage kinds in declaration order; a row with flags or a variant stores the host's flagged or
    // derived kind.
    struct KindRow
    {
        const char* name;
        // A pointer to member lets a row name the field it fills, so a new kind needs one row and
        // no further assignment; the name table below works the same way.
        UsageKind* APICallStateBuilder::*kind;
        uint32_t flags = 0;
        uint8_t variant = 0;
    };
    const KindRow kinds[] = {
        {"SRV", &APICallStateBuilder::m_kindSRV},
        {"UAV", &APICallStateBuilder::m_kindUAV, kUsageKindOutputFlags},
        {"CBV", &APICallStateBuilder::m_kindCBV},
        {"const", &APICallStateBuilder::m_kindConst},
        {"RTV", &APICallStateBuilder::m_kindRTV, kUsageKindOutputFlags | kUsageKindRenderTarget},
        {"DSV", &APICallStateBuilder::m_kindDSV, kUsageKindOutputFlags},
        {"IBV", &APICallStateBuilder::m_kindIBV},
        {"VBV", &APICallStateBuilder::m_kindVBV},
        {"Sampler", &APICallStateBuilder::m_kindSampler},
        {"sync", &APICallStateBuilder::m_kindSync},
        {"copy", &APICallStateBuilder::m_kindCopy, kUsageKindWritten},
        {"args", &APICallStateBuilder::m_kindArgs},
        {"count", &APICallStateBuilder::m_kindCount},
        {"TLAS input", &APICallStateBuilder::m_kindTlasInput},
        {"INVALID TYPE", &APICallStateBuilder::m_kindInvalid},
        {"static", &APICallStateBuilder::m_kindStatic, 0, kUsageKindDataBlock},
        {"heap", &APICallStateBuilder::m_kindHeap, 0, kUsageKindDataBlock},
    };
    for (const KindRow& row : kinds)
    {
        UsageKind* kind = host.DeclareUsageKind(row.name);
        // UAV, for instance, ends as the flagged kind, while SRV with zero flags and variant keeps
        // the very handle the host declared.
        if (row.flags != 0)
            kind = kind->WithFlags(row.flags);
        if (row.variant != 0)
            kind = kind->Derive(row.variant);
        this->*row.kind = kind;
    }
    const char* const codeFormats[] = {"source", "IL", "ISA", "LIR", "MSIL", "binary", "profile ISA"};
    // The position in the array becomes the index in m_codeFormats, so reordering the names
    // changes what an index means.
    for (size_t i = 0; i < std::size(codeFormats); ++i)
        m_codeFormats[i] = host.DeclareCodeFormat(codeFormats[i]);

    m_clear.record = host.CreateRecord(nullptr, 0);
    m_clear.name = host.DeclareName("clear");
    // By the cleared view: render target, depth-stencil, unordered access.
    const UsageListCategory cleared[] = {kUsageListClearRenderTarget, kUsageListClearDepthStencil,
                                         kUsageListClearUnorderedAccess};
    // Code that picks a list by index depends on this order: 0 render target, 1 depth-stencil, 2
    // unordered access.
    for (size_t i = 0; i < std::size(cleared); ++i)
        m_clear.lists[i] = host.CreateNode(cleared[i]);
    _AddMember(m_clear.record, m_clear.name, true, "xint4;");

    // Unlike m_clear, this record carries a separate written member for each view, so one record
    // can tell a render target clear from a depth-stencil clear.
    m_clearViews.record = host.CreateRecord(nullptr, 0);
    m_clearViews.rtvName = host.DeclareName("clear rtv");
    m_clearViews.dsvName = host.DeclareName("clear dsv");
    m_clearViews.lists[0] = host.CreateNode(kUsageListClearRenderTarget);
    m_clearViews.lists[1] = host.CreateNode(kUsageListClearDepthStencil);
    _AddMember(m_clearViews.record, m_clearViews.rtvName, true, "xint4;");
    _AddMember(m_clearViews.record, m_clearViews.dsvName, true, "xint4;");

    m_sync.record = host.CreateRecord(nullptr, 0);
    m_sync.name = host.DeclareName("sync");
    _AddMember(m_sync.record, m_sync.name, false, "xint4;");

    m_queryData.record = host.CreateRecord(nullptr, 0);
    m_queryData.name = host.DeclareName("data");
    _AddMember(m_queryData.record, m_queryData.name, true, "ulong QueryData;");

    m_copy.record = host.CreateRecord(nullptr, 0);
    m_copy.from = host.DeclareName("from");
    m_copy.to = host.DeclareName("to");
    // A second "to": the field that receives back-buffer destinations.
    m_copy.toBackBuffer = host.DeclareName("to");
    // The node is tied to its field once, here, so every use of the copy record shares the same
    // back-buffer list.
    m_copy.backBufferList = host.CreateNode(kUsageListCopyToBackBuffer);
    m_copy.record->SetField(m_copy.toBackBuffer, m_copy.backBufferList);
    _AddMember(m_copy.record, m_copy.from, false, "xint4;");
    _AddMember(m_copy.record, m_copy.to, true, "xint4;");
    _AddMember(m_copy.record, m_copy.toBackBuffer, true, "xint4;");

    m_defaultPipelineNode = host.CreatePipelineNode(0);
    // Two shared placeholders: the first is the starting graphics and compute record of each new
    // list, the second stands for a frame call until its handler sets a record.
    m_emptyListRecord = host.CreateRecord(nullptr, 0);
    m_emptyCallRecord = host.CreateRecord(nullptr, 0);
    // The names of the lists' fields in declaration order; a derived row stores the host's derived name.
    struct NameRow
    {
        const char* name;
        UsageName* APICallStateBuilder::*handle;
        bool derived;
    };
    const NameRow names[] = {
        {"RTVs", &APICallStateBuilder::m_nameRTVs, true},
        {"DSVs", &APICallStateBuilder::m_nameDSVs, false},
        {"IBVs", &APICallStateBuilder::m_nameIBVs, false},
        {"VBVs", &APICallStateBuilder::m_nameVBVs, true},
        {"slots", &APICallStateBuilder::m_nameSlots, true},
        {"static samplers", &APICallStateBuilder::m_nameStaticSamplers, true},
        {"registers", &APICallStateBuilder::m_nameRegisters, true},
        {"heap samplers", &APICallStateBuilder::m_nameHeapSamplers, true},
        {"commands", &APICallStateBuilder::m_nameCommands, false},
    };
    for (const NameRow& row : names)
    {
        UsageName* name = host.DeclareName(row.name);
        // Only the handle of the derived name is kept for such rows, so later code cannot reach
        // the plain one through these fields.
        this->*row.handle = row.derived ? name->Derive() : name;
    }
    m_classResource = host.DeclareObjectClass("R");
    m_classDataBlock = host.DeclareObjectClass("S");
    for (size_t i = 0; i < std::size(kStages); ++i)
        m_stages[i] = host.DeclareShaderStage(kStages[i].name, kStages[i].value);

    m_inputOutput.record = host.CreateRecord(nullptr, 0);
    m_inputOutput.input = host.DeclareName("input");
    m_inputOutput.output = host.DeclareName("output");
    _AddMember(m_inputOutput.record, m_inputOutput.input, false, "xint4;");
    _AddMember(m_inputOutput.record, m_inputOutput.output, true, "xint4;");
    m_nameTlasInput = host.DeclareName("TLAS input");
    // CreateListUsage hands this one node to every list, for both its resource and its sampler
    // heaps.
    m_sharedHeapList = host.CreateNode(kUsageListBindings);
}

ShaderStage* APICallStateBuilder::StageHandle(uint32_t shaderType) const
{
    // Starts at 1 because entry 0 is the fallback: 8 finds "pixel" at position 5, while 2, which
    // no row has, ends at "undefined".
    for (size_t i = 1; i < std::size(kStages); ++i)
        if (kStages[i].value == shaderType)
            return m_stages[i];
    return m_stages[0];
}

// Declares a register class the first time a type and space are asked for together and returns the
// same handle from then on, so the host sees no duplicates. Type 2 in space 3 gives letter "u"
// with the label "space 3".
RegisterClass* APICallStateBuilder::RegisterClassFor(int32_t type, uint64_t space)
{
    const auto key = std::make_pair(type, space);
    if (const auto found = m_registerClasses.find(key); found != m_registerClasses.end())
        return found->second;
    struct Letter
    {
        const char* letter;
        UsageKind* kind;
    };
    const Letter letters[] = {{"t", m_kindSRV}, {"u", m_kindUAV}, {"b", m_kindCBV},    {"o", m_kindRTV},
                              {"d", m_kindDSV}, {"v", m_kindVBV}, {"s", m_kindSampler}};
    // Types count from 1, so 1 is "t" at index 0 and 7 is "s" at index 6. The range test keeps 0,
    // negative and larger values from indexing outside the array.
    const Letter chosen =
        type >= 1 && type <= 7 ? letters[type - 1] : Letter{"INVALID REGISTER", m_kindInvalid};
    RegisterClass* registerClass = m_usageGraph->DeclareRegisterClass(chosen.letter, chosen.kind);
    // Unknown types are remembered under their own key as well, so 9 and 12 get separate "INVALID
    // REGISTER" classes.
    m_registerClasses.emplace(key, registerClass);
    // Space 0 stays without a label, so a labelled class is one outside the default space.
    if (space != 0)
        registerClass->SetLabel(("space " + std::to_string(space)).c_str());
    return registerClass;
}

// Needs a usage graph. Records and heap lists start out shared, while the other nodes are made
// anew for each list so that what one list binds does not show up in another.
ListUsageState APICallStateBuilder::CreateListUsage(uint64_t)
{
    ListUsageState state;
    state.graphicsRecord = m_emptyListRecord;
    state.computeRecord = m_emptyListRecord;
    state.resourceHeaps = m_sharedHeapList;
    state.samplerHeaps = m_sharedHeapList;
    IUsageGraphBuilder& host = *m_usageGraph;
    state.renderTargets = host.CreateNode(kUsageListRenderTargets);
    state.depthStencil = host.CreateNode(kUsageListDepthStencil);
    state.vertexBuffers = host.CreateNode(kUsageListVertexBuffers);
    state.indexBuffer = host.CreateNode(kUsageListIndexBuffer);
    state.commands = host.CreateNode(kUsageListCommands);
    // Graphics and compute get separate nodes of the same category, since D3D12 keeps their root
    // arguments apart.
    state.graphicsRootDescriptors = host.CreateNode(kUsageListBindings);
    state.computeRootDescriptors = host.CreateNode(kUsageListBindings);
    return state;
}

// Gives the object's version for callIndex, or the empty value when the id is unknown or has no
// version for that call. Though const, it writes m_lastFound, so a builder must not be searched
// from two threads at once.
const Qor::CVariantSimpleFlavor& APICallStateBuilder::FindObject(int64_t callIndex, uint64_t id) const
{
    // Replay looks up the same few objects (the list it records into) call after call, and map nodes
    // never move, so the last object found is remembered.
    const VersionMap* found = m_lastFound.id == id && m_lastFound.versions ? m_lastFound.versions : nullptr;
    if (!found)
    {
        const auto object = m_objects.find(id);
        if (object == m_objects.end())
            return EmptyValue();
        found = &object->second;
        // Only hits are remembered. An id that was not found is searched again next time, so an
        // object stored later is seen.
        m_lastFound = {id, found};
    }
    const Qor::CVariantSimpleFlavor* latest = found->Latest(callIndex);
    return latest ? *latest : EmptyValue();
}

namespace
{

// Calls f with the held resource of any of the four kinds; false when the value holds none.
template <typename F> bool VisitResource(const Qor::CVariantSimpleFlavor& value, F&& f)
{
    // The comma drops whatever f returns and yields true. f must accept a shared pointer to each
    // of the four resource types, which is why the callers pass generic lambdas.
    if (Holds<std::shared_ptr<D3D12CommittedResource>>(value))
        return f(value.Get<std::shared_ptr<D3D12CommittedResource>>()), true;
    if (Holds<std::shared_ptr<D3D12PlacedResource>>(value))
        return f(value.Get<std::shared_ptr<D3D12PlacedResource>>()), true;
    if (Holds<std::shared_ptr<D3D12ReservedResource>>(value))
        return f(value.Get<std::shared_ptr<D3D12ReservedResource>>()), true;
    if (Holds<std::shared_ptr<D3D12SwapChainResource>>(value))
        return f(value.Get<std::shared_ptr<D3D12SwapChainResource>>()), true;
    return false;
}

} // namespace

// Copies the resource in found and stores the copy as the version at callIndex. Returns null, and
// stores nothing, when the value holds no resource, so callers must test the result.
std::shared_ptr<D3DResource> APICallStateBuilder::NewResourceVersion(const Qor::CVariantSimpleFlavor& found,
                                                                     int64_t callIndex, uint64_t id)
{
    std::shared_ptr<D3DResource> result;
    VisitResource(found,
                  [&](const auto& resource)
                  {
                      using Kind = typename std::decay_t<decltype(resource)>::element_type;
                      // Copying as the concrete Kind keeps, say, a placed resource a placed one;
                      // through the D3DResource base its own part would be lost.
                      auto copy = MakeVersion<Kind>(*resource);
                      result = copy;
                      // `found` may be the very value this assignment replaces; the copy is already made.
                      StoreObject(id, callIndex, copy);
                  });
    return result;
}

void APICallStateBuilder::MarkResourceDynamic(uint64_t id)
{
    // Every later version is a copy of a marked one, unless a store of a resource that is not dynamic
    // took the id out of the set.
    if (!m_allVersionsDynamic.insert(id).second)
        return;
    // An id with no versions yet gets an empty entry from operator[], and the loop does nothing;
    // FindObject then still answers with the empty value.
    for (auto& [index, value] : m_objects[id])
        VisitResource(value, [](const auto& resource) { resource->SetDynamic(true); });
}

void APICallStateBuilder::DispatchCall(const CaptureCallRecord& record)
{
    DispatchByToken(*this, record);
}

// Replays one call and keeps a std::exception from its handler inside. What the handler had
// already changed before throwing stays changed, as nothing is rolled back.
void APICallStateBuilder::_ReplayContained(const CaptureCallRecord& record)
{
    QOR_LOG_FUNCTION_TOKEN();
    try
    {
        DispatchCall(record);
    }
    catch (const std::exception& error)
    {
        // One call that names a missing object (a capture cut short, an object made before capture
        // started) must not cost the rest of the frame.
        if (++m_skippedCalls <= kLoggedSkips)
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "call " + std::to_string(record.index) + " (token " + Hex(record.token) +
                                   ") skipped: " + error.what());
    }
}

// Used for the calls before the frame, which change the object map but are not reported to the
// usage graph.
void APICallStateBuilder::_ReplayList(const FrameDataLoader::CallList& list)
{
    for (const CaptureCallRecord& record : list)
        _ReplayContained(record);
}

void APICallStateBuilder::LimitListings(uint64_t budgetBytes)
{
    m_listings->SetBudget(budgetBytes);
    // Without this mark ReplayFrame would replace the given budget with one derived from the
    // capture's size.
    m_listingBudgetGiven = true;
}

// Runs in fixed phases: budgets and addresses, the two pre-frame lists, corrected resource states,
// the frame itself, then the deferred compiler calls. Each phase reads objects the earlier ones
// stored, so they cannot be swapped. Without a loader it does nothing.
void APICallStateBuilder::ReplayFrame()
{
    QOR_LOG_FUNCTION_TOKEN();
    if (!m_loader)
        return;
    // The loader is filled by now: the budget grows with the capture's resource data.
    m_contentsCache->SetBudget(ResourceContentsCache::BudgetFor(m_loader->GetResourceDataSize()));
    if (!m_listingBudgetGiven)
        m_listings->SetBudget(ResourceContentsCache::BudgetFor(m_loader->GetResourceDataSize()));
    const auto& states = m_loader->GetInitialResourceStates();
    // States with no address, or with address 0, are left out; if two share an address, the later
    // one wins.
    for (const auto& state : states)
        if (state.has_original_address() && state.original_address() != 0)
            m_resourceByAddress[state.original_address()] = state.resource();

    _ReplayList(m_loader->GetPreFrameCalls1());
    _ReplayList(m_loader->GetPreFrameCalls2());

    const auto& frame = m_loader->GetFrameCalls();
    // The corrected states below are stored under the index of the first frame call, or under 0
    // when the frame is empty.
    const int64_t first = frame.empty() ? 0 : static_cast<int64_t>(frame.front().index);
    for (const auto& state : states)
    {
        // Equal states need no correction, which saves a resource version that would differ in
        // nothing.
        if (state.initial_state() == state.state())
            continue;
        const Qor::CVariantSimpleFlavor& found = FindObject(first, state.resource());
        // A state may name a resource that the pre-frame calls never made; the result is then null
        // and the entry is passed over. The state is set on the new copy, leaving the version it
        // was copied from as it was.
        if (auto resource = NewResourceVersion(found, first, state.resource()))
            Handlers::SetResourceState(*resource, state.state());
    }

    m_metaCommands = std::make_unique<MetaCommandTable>(m_loader->GetPreFrameCalls1());
    // Set only after the pre-frame lists and the state corrections; the deferred compiler calls at
    // the end still run with it set.
    m_inFrame = true;

    for (const CaptureCallRecord& record : frame)
    {
        // Reset for every call, so one whose handler sets no record reports the empty record and
        // not that of the call before.
        m_currentCallRecord = m_emptyCallRecord;
        _ReplayContained(record);
        // A call whose handler threw is reported as well, so the usage graph receives every frame
        // call, in order and under its own index.
        if (m_usageGraph)
        {
            Qor::ByteView out;
            m_usageGraph->OnCallRecorded(static_cast<int64_t>(record.index), m_currentCallRecord, out);
            out.Reset();
        }
    }

    // These are pointers to records, so the records must still be in place when the frame loop is
    // over.
    for (const CaptureCallRecord* record : m_deferredCompilerCalls)
    {
        try
        {
            // Calls the handler directly, past DispatchByToken. The try inside the loop lets the
            // next compiler call run after a failure.
            Handlers::CompilerCall(*this, *record);
        }
        catch (const std::exception& error)
        {
            // Shares the counter with _ReplayContained but not its limit: each compiler call that
            // fails here is logged in full.
            ++m_skippedCalls;
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "compiler call " + std::to_string(record->index) +
                                   " skipped: " + error.what());
        }
    }
    // The total covers pre-frame, frame and compiler calls, and so includes the failures past the
    // first 32 that had no line of their own.
    if (m_skippedCalls > 0)
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           std::to_string(m_skippedCalls) +
                               " calls were skipped because their handler failed");
}

} // namespace vastel
