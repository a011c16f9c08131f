// Render passes (their begin clears and end resolves) and meta commands (their descriptor parameters).
#include <algorithm>
#include <cstring>

#include "capture/convert/Converters.h"
#include "runtime/log/Log.h"
#include "runtime/platform/Utf.h"
#include "statebuilder/Handlers.h"

#include "d3d12/id3d12graphicscommandlist4_args.pb.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;
namespace cl4 = ::serializer::proto::D3D12::ID3D12GraphicsCommandList4;

namespace
{

// Reports what render passes clear and resolve and which views meta commands read and write.
// BeginRenderPass looks up the attachments' descriptors, puts them on a snapshot of the command
// list and keeps a pointer to its own record. EndRenderPass goes back to that record for the
// resolves, since the ending accesses are given at the beginning of a pass. ExecuteMetaCommand is
// independent of both and finds descriptor handles inside raw parameter data. Each handler makes
// the record it filled the builder's current call record.
template <typename Access> bool AccessIs(const Access& access, int32_t type)
{
    return serializer::EnumValue(access._type()) == type;
}

// The descriptor of the wanted kind stored at a handle of a heap of the given type, or null.
template <typename View>
std::shared_ptr<const View> ViewAt(const DescriptorTracker& tracker, uint32_t heapType, uint64_t handle,
                                   bool& heapFound)
{
    D3D12DescriptorHeap* heap = tracker.FindHeap(heapType, handle);
    // Lets the caller tell a handle outside the known heaps from a heap that holds no view of the
    // wanted kind; both return null.
    heapFound = heap != nullptr;
    if (!heap)
        return nullptr;
    const auto* found = heap->FindDescriptor(handle);
    return found ? std::dynamic_pointer_cast<const View>(*found) : nullptr;
}

// A native wide name (code points) as UTF-8.
std::string NarrowName(const wchar_t* name)
{
    std::u16string units;
    for (; name && *name; ++name)
    {
        const uint32_t c = static_cast<uint32_t>(*name);
        // Code points above 0xFFFF become a surrogate pair: for 0x1F600 the remainder is 0xF600,
        // which gives 0xD83D and 0xDE00. Values above 0x10FFFF match neither branch and are
        // dropped.
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        else if (c < 0x10000)
        {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return Qor::Platform::Utf16ToUtf8(units);
}

} // namespace

// Empties the list's target usages along with taking the snapshot, so the attachments reported
// next replace the earlier ones instead of adding to them. A list without usage state just gets
// the snapshot.
std::shared_ptr<D3D12GraphicsCommandList> Handlers::SnapshotForTargets(Builder& builder, int64_t index,
                                                                       uint64_t listId)
{
    auto list = SnapshotList(builder, index, index, listId);
    if (ListUsageState* usage = UsageOf(builder, listId))
    {
        usage->renderTargets->Clear();
        usage->depthStencil->Clear();
    }
    return list;
}

void Handlers::BeginRenderPass(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl4::BeginRenderPass>(record);
    // The address is kept, not a copy, so the record has to stay alive until EndRenderPass reads
    // it. It is set even without a usage graph.
    builder.m_currentRenderPass = &record;
    const int64_t index = Index(record);
    auto list = SnapshotForTargets(builder, index, message._self());
    ListUsageState* usage = UsageOf(builder, message._self());
    UsageList* clearTargets = nullptr;
    UsageList* clearDepth = nullptr;
    if (builder.m_usageGraph)
    {
        auto& views = builder.m_clearViews;
        // These two lists belong to the builder and are used again by each pass, so they are
        // emptied below before this pass's clears go in.
        clearTargets = views.lists[0];
        clearDepth = views.lists[1];
        views.record->SetField(views.rtvName, clearTargets);
        clearTargets->Clear();
        views.record->SetField(views.dsvName, clearDepth);
        clearDepth->Clear();
        builder.m_currentCallRecord = views.record;
    }

    const auto& tracker = builder.m_descriptorTracker;
    D3D12GraphicsCommandList::RenderTargetList targets;
    // The declared count and the number of captured entries can differ, and the smaller one keeps
    // the index in range: 4 declared with 2 captured gives 2.
    const int count = static_cast<int>(std::min<uint64_t>(
        message._numrendertargets(), static_cast<uint64_t>(message._prendertargets_size())));
    for (int i = 0; i < count; ++i)
    {
        const auto& target = message._prendertargets(i);
        bool heapFound = false;
        auto view = ViewAt<D3DDescriptorRTV>(tracker, D3D12_DESCRIPTOR_HEAP_TYPE_RTV,
                                             target._cpudescriptor()._absolute(), heapFound);
        if (!view)
            continue;
        targets.push_back(view);
        // The usage is filed at the target's own position i, so a skipped target before it does
        // not shift it.
        if (usage)
            ReportRenderTargetViewUsage(builder, index, usage->renderTargets, i, *view);
        if (clearTargets &&
            AccessIs(target._beginningaccess(), D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR))
            ReportRenderTargetViewUsage(builder, index, clearTargets, i, *view);
    }
    list->SetRenderTargetViews(targets);

    if (message.has__pdepthstencil())
    {
        const auto& depth = message._pdepthstencil();
        bool heapFound = false;
        auto view = ViewAt<D3DDescriptorDSV>(tracker, D3D12_DESCRIPTOR_HEAP_TYPE_DSV,
                                             depth._cpudescriptor()._absolute(), heapFound);
        // When no heap covers the handle, the snapshot keeps the depth view it had and the layout
        // report at the end is left out. A heap without a matching view also keeps the old depth
        // view but still reaches that report.
        if (!heapFound)
            return;
        if (view)
        {
            list->SetDepthStencilView(view);
            if (usage)
                ReportDepthStencilViewUsage(builder, index, usage->depthStencil, 0, *view);
            // Depth and stencil share one view, so a clear of either is enough and the view is
            // reported once.
            if (clearDepth &&
                (AccessIs(depth._depthbeginningaccess(), D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR) ||
                 AccessIs(depth._stencilbeginningaccess(), D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR)))
                ReportDepthStencilViewUsage(builder, index, clearDepth, 0, *view);
        }
    }
    else
    {
        // A pass without a depth attachment must not inherit the depth view that the snapshot
        // carried over.
        list->SetDepthStencilView(nullptr);
    }
    // Comes last because the layout is taken from the list, whose target and depth views have to
    // be set by then.
    if (usage)
        ReportRenderTargetLayout(builder, usage->graphicsRecord, *list);
}

// Writes one source and destination pair per subresource, starting at the given element, and
// returns the next free one: starting at 2 with three subresources fills 2, 3 and 4 and returns 5.
// The caller must have checked that the usage graph exists.
uint64_t Handlers::ResolveReport(Builder& builder, int64_t index, const CopyLists& lists, uint64_t element,
                                 const pd::PROTO_D3D12_RENDER_PASS_ENDING_ACCESS_RESOLVE_PARAMETERS& resolve)
{
    const bool backBuffer = IsSwapChainBuffer(builder, index, resolve._pdstresource());
    const uint32_t format = static_cast<uint32_t>(serializer::EnumValue(resolve._format()));
    const int count = static_cast<int>(std::min<uint64_t>(
        resolve._subresourcecount(), static_cast<uint64_t>(resolve._psubresourceparameters_size())));
    for (int i = 0; i < count; ++i, ++element)
    {
        const auto& subresource = resolve._psubresourceparameters(i);
        ReportResolvedPair(builder, index, lists, element, backBuffer, resolve._psrcresource(),
                           subresource._srcsubresource(), resolve._pdstresource(),
                           subresource._dstsubresource(), format);
    }
    if (backBuffer)
        builder.m_usageGraph->MarkBackBufferWritten(
            ObjectKey{builder.m_classResource, resolve._pdstresource()});
    return element;
}

void Handlers::EndRenderPass(Builder& builder, const Record& record, uint64_t)
{
    if (!builder.m_currentRenderPass)
        return;
    const Record& begin = *builder.m_currentRenderPass;
    // Reset before the usage graph is checked, so a pass is closed in either case and a second end
    // without a begin does nothing.
    builder.m_currentRenderPass = nullptr;
    const auto& message = Message<cl4::BeginRenderPass>(begin);
    if (!builder.m_usageGraph)
        return;
    // The resolves are evaluated at the index of the end call, although their parameters come from
    // the begin call.
    const int64_t index = Index(record);
    const CopyLists lists = ClearCopyLists(builder);
    uint64_t element = 0;
    // Captures element by reference, so color, depth and stencil resolves continue one numbering
    // and do not overwrite each other's pairs.
    const auto resolveEnding = [&](const pd::PROTO_D3D12_RENDER_PASS_ENDING_ACCESS& ending)
    {
        if (AccessIs(ending, D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_RESOLVE))
            element = ResolveReport(builder, index, lists, element, ending._resolve());
    };
    const int count = static_cast<int>(std::min<uint64_t>(
        message._numrendertargets(), static_cast<uint64_t>(message._prendertargets_size())));
    for (int i = 0; i < count; ++i)
        resolveEnding(message._prendertargets(i)._endingaccess());
    if (message.has__pdepthstencil())
    {
        resolveEnding(message._pdepthstencil()._depthendingaccess());
        resolveEnding(message._pdepthstencil()._stencilendingaccess());
    }
    builder.m_currentCallRecord = builder.m_copy.record;
}

void Handlers::ExecuteMetaCommand(Builder& builder, const Record& record, uint64_t)
{
    QOR_LOG_FUNCTION_TOKEN();
    const auto& message = Message<cl4::ExecuteMetaCommand>(record);
    if (!builder.m_usageGraph || !builder.m_metaCommands)
        return;
    const MetaCommandTable& table = *builder.m_metaCommands;
    const MetaCommandTable::ParameterList* parameters = table.ParameterDescs(message._pmetacommand(), 2);
    if (!parameters)
        return;
    auto& io = builder.m_inputOutput;
    UsageList* input = io.record->FieldList(io.input);
    UsageList* output = io.record->FieldList(io.output);
    input->Clear();
    output->Clear();
    const std::string& data = message._pexecutionparametersdata();
    const int64_t index = Index(record);
    // One counter serves both lists: a first parameter flagged as input and output is element 0 of
    // the input list and element 1 of the output list.
    uint64_t element = 0;
    for (const D3D12_META_COMMAND_PARAMETER_DESC& parameter : *parameters)
    {
        if (parameter.Type != D3D12_META_COMMAND_PARAMETER_TYPE_GPU_DESCRIPTOR_HANDLE_HEAP_TYPE_CBV_SRV_UAV)
            continue;
        // The offset is the driver's; the handle must lie whole inside the captured parameter data.
        if (parameter.StructureOffset > data.size() ||
            data.size() - parameter.StructureOffset < sizeof(uint64_t))
        {
            // The offset is compared with the size first so that the subtraction cannot wrap. With
            // 20 bytes of data, offset 12 leaves the eight bytes needed, while offset 16 leaves
            // four and ends up here.
            QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                               "meta-command parameter at offset " +
                                   std::to_string(parameter.StructureOffset) + " of call " +
                                   std::to_string(record.index) + " lies outside its " +
                                   std::to_string(data.size()) + " bytes of data; skipped");
            continue;
        }
        uint64_t handle = 0;
        // Copied bytewise because the offset into the string need not be aligned for a 64-bit
        // read.
        std::memcpy(&handle, data.data() + parameter.StructureOffset, sizeof handle);
        if (handle == 0)
            continue;
        const auto& heaps = table.Heaps();
        // Picks the heap with the greatest GPU start not above the handle; a handle below all
        // starts belongs to none.
        auto after = heaps.upper_bound(handle);
        if (after == heaps.begin())
            continue;
        const auto [gpuStart, heapId] = *std::prev(after);
        const auto heap = builder.FindObject(index, heapId).Get<std::shared_ptr<D3D12DescriptorHeap>>();
        // Descriptors are looked up by CPU address, so the distance from the GPU start is moved
        // onto the CPU start: handle 0x5040 in a heap at GPU 0x5000 and CPU 0x9000 becomes 0x9040.
        const auto* found = heap->FindDescriptor(handle - gpuStart + heap->CPUStartAddress());
        if (!found)
            continue;
        const auto view = std::dynamic_pointer_cast<const D3D12DescriptorUAV>(*found);
        if (!view)
            continue;
        const std::string name = NarrowName(parameter.Name);
        // A usage kind is declared once per parameter name and then reused by later calls.
        auto kind = builder.m_metaCommandKinds.find(name);
        if (kind == builder.m_metaCommandKinds.end())
            kind =
                builder.m_metaCommandKinds.emplace(name, builder.m_usageGraph->DeclareUsageKind(name.c_str()))
                    .first;
        if (parameter.Flags & D3D12_META_COMMAND_PARAMETER_FLAG_INPUT)
            ReportUnorderedAccessViewUsage(builder, index, input, element++, *view, kind->second);
        if (parameter.Flags & D3D12_META_COMMAND_PARAMETER_FLAG_OUTPUT)
            ReportUnorderedAccessViewUsage(builder, index, output, element++, *view, kind->second);
    }
    builder.m_currentCallRecord = io.record;
}

} // namespace vastel
