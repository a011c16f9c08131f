// Command-list state: fixed-function setters, root signatures and arguments, descriptor heaps, pipeline
// states.
#include <algorithm>
#include <cstring>
#include <limits>

#include "capture/calls/CallTokens.h"
#include "objects/RawValue.h"
#include "statebuilder/BoundBufferBytes.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/PipelineStateTracker.h"

#include "d3d12/id3d12graphicscommandlist4_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args.pb.h"
#include "vastel/PixelFormat.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;
namespace cl = ::serializer::proto::D3D12::ID3D12GraphicsCommandList;

namespace
{

// The value of an enumeration stored as a known enumerator; `other` when stored as a plain number.
template <typename Wrapper> uint32_t KnownOr(const Wrapper& wrapper, uint32_t other)
{
    // A value stored as a plain number is not passed on; the caller gets its own fallback, so it
    // must choose one that suits the field being read.
    return wrapper.union_case() == Wrapper::kSafe ? static_cast<uint32_t>(wrapper.safe()) : other;
}

// Bytes of the root-constant pseudo buffer that one root parameter owns.
constexpr uint64_t kRootConstantBytes = 256;

// A root parameter index from a capture; a signature holds at most 64 parameters.
uint32_t RootIndex(uint32_t index)
{
    // Indices 0 to 63 pass and 64 throws. Callers use the result to index the list's bindings, so
    // this check has to come before that access.
    if (index >= d3d_utilities::RootSignatureDesc::kMaxParameters)
        throw std::out_of_range("root parameter index " + std::to_string(index) +
                                " is beyond the 64 a signature holds");
    return index;
}

} // namespace

// The list a command-list handler changes in place, with the bundle command recorded.
std::shared_ptr<D3D12GraphicsCommandList> Handlers::ListFor(Builder& builder, const Record& record,
                                                            uint64_t self, uint64_t listOverride)
{
    // A non-zero override names the list to change instead of the one in the message. The bundle
    // command is recorded before the caller applies its change, whereas the root signature and
    // root argument setters record theirs after it.
    auto list = CurrentList(builder, Index(record), listOverride ? listOverride : self);
    RecordBundleCommand(builder, *list, record, listOverride);
    return list;
}

ListUsageState* Handlers::UsageOf(Builder& builder, uint64_t listId)
{
    // Null means that no usage is tracked for this list. Callers then still change the list itself
    // and leave out only the usage reporting. The pointer refers to an entry inside the builder's
    // map and is not owned by the caller.
    const auto found = builder.m_listUsage.find(listId);
    return found == builder.m_listUsage.end() ? nullptr : &found->second;
}

void Handlers::IASetIndexBuffer(Builder& builder, const Record& record, uint64_t listOverride)
{
    const auto& message = Message<cl::IASetIndexBuffer>(record);
    auto list = ListFor(builder, record, message._self(), listOverride);
    const auto& view = message._pview();
    D3D12IndexBufferView native;
    native.Resource = static_cast<DXObjectID>(view._bufferlocation()._resource());
    native.Offset = view._bufferlocation()._offset();
    native.SizeInBytes = view._sizeinbytes();
    // A format stored as a plain number becomes 0xFFFFFFFF rather than 0, because 0 is itself a
    // DXGI format, the unknown one.
    native.Format = static_cast<DXGI_FORMAT>(KnownOr(view._format(), 0xFFFFFFFF));
    list->SetIndexBuffer(native);
    if (ListUsageState* usage = UsageOf(builder, message._self()))
    {
        const uint32_t format = static_cast<uint32_t>(native.Format);
        // A list has one index buffer, so the former usage is cleared and the new one goes in at
        // slot 0. Without the clearing, the old buffer's usage would not be dropped here.
        usage->indexBuffer->Clear();
        usage->indexBuffer->AddBufferUsage(0, builder.m_kindIBV, 0,
                                           ObjectKey{builder.m_classResource, native.Resource},
                                           BufferUsageRange{Qor::FindPixelFormatForDxgi(format)->Key(),
                                                            native.Offset, native.SizeInBytes, 0, 0});
        // The member may be absent, and then only its layout text is left out; the usage above is
        // reported either way.
        if (usage->indexBufferMember)
            usage->indexBufferMember->SetLayout(ElementText(format, "").c_str());
    }
}

void Handlers::IASetPrimitiveTopology(Builder& builder, const Record& record, uint64_t listOverride)
{
    const auto& message = Message<cl::IASetPrimitiveTopology>(record);
    auto list = ListFor(builder, record, message._self(), listOverride);
    // A topology stored as a plain number falls back to 0, which Direct3D defines as the undefined
    // topology.
    const uint32_t topology = KnownOr(message._primitivetopology(), 0);
    list->SetPrimitiveTopology(static_cast<D3D_PRIMITIVE_TOPOLOGY>(topology));
    if (ListUsageState* usage = UsageOf(builder, listOverride ? listOverride : message._self()))
        usage->graphicsRecord->GetInputLayoutHolder()->SetTopology(PrimitiveCode(topology));
}

void Handlers::IASetVertexBuffers(Builder& builder, const Record& record, uint64_t listOverride)
{
    const auto& message = Message<cl::IASetVertexBuffers>(record);
    auto list = ListFor(builder, record, message._self(), listOverride);
    ListUsageState* usage = UsageOf(builder, message._self());
    // The slot is held in 64 bits, so adding the number of views to a large start slot from the
    // capture does not wrap round to a small one and slip past the slot limit.
    uint64_t slot = message._startslot();
    if (usage)
    {
        // One member per slot up to the last one named, never beyond the input assembler's slots.
        const uint64_t end = std::min<uint64_t>(slot + static_cast<uint64_t>(message._pviews_size()),
                                                D3D12GraphicsCommandList::kMaxVertexBufferSlots);
        // The position in this vector is the slot number, so gaps are filled as well. With two
        // members present, a call for three views from slot 2 adds members 2, 3 and 4; a call for
        // slots already covered adds none.
        for (uint64_t j = usage->vertexBufferMembers.size(); j < end; ++j)
            usage->vertexBufferMembers.push_back(
                usage->graphicsRecord->AddMember(builder.m_nameVBVs, false, j, j));
    }
    for (const auto& view : message._pviews())
    {
        // Slots beyond the input assembler's are refused by the list; nothing is reported for them.
        if (slot >= D3D12GraphicsCommandList::kMaxVertexBufferSlots)
            break;
        D3D12VertexBufferView native;
        native.Resource = static_cast<DXObjectID>(view._bufferlocation()._resource());
        native.Offset = view._bufferlocation()._offset();
        native.SizeInBytes = view._sizeinbytes();
        native.StrideInBytes = view._strideinbytes();
        // A view with resource 0 is passed to the list too, so the list sees the slot being
        // unbound and not only the usage.
        list->SetVertexBufferBySlot(slot, native);
        if (usage)
        {
            // Resource 0 unbinds the slot: its usage is removed instead of being replaced by one
            // that names no buffer.
            if (native.Resource != 0)
            {
                usage->vertexBuffers->AddBufferUsage(
                    slot, builder.m_kindVBV, 0, ObjectKey{builder.m_classResource, native.Resource},
                    BufferUsageRange{0, native.Offset, native.SizeInBytes, native.StrideInBytes, 0});
                UsageMember* member =
                    slot < usage->vertexBufferMembers.size() ? usage->vertexBufferMembers[slot] : nullptr;
                // The layout text depends on the graphics pipeline bound at this moment, together
                // with the slot and the stride. With no pipeline on the list there is no input
                // layout to describe, so the member's text is left as it was.
                if (member && list->GraphicsPipelineState())
                    member->SetLayout(builder.m_layouts
                                          .InputLayoutText(list->GraphicsPipelineState()->ID(),
                                                           static_cast<uint32_t>(slot), native.StrideInBytes)
                                          .c_str());
            }
            else
                usage->vertexBuffers->RemoveUsage(slot);
        }
        // The slot advances for null views as well, because a view's position in the array decides
        // its slot. Starting at slot 1, the third view belongs to slot 3 even if the second is
        // null.
        ++slot;
    }
}

void Handlers::OMSetBlendFactor(Builder& builder, const Record& record, uint64_t listOverride)
{
    const auto& message = Message<cl::OMSetBlendFactor>(record);
    auto list = ListFor(builder, record, message._self(), listOverride);
    // The factor starts at zero, so a message with two values gives those two followed by 0 and 0.
    // Values after the fourth are ignored.
    std::array<float, 4> factor{};
    for (int i = 0; i < 4 && i < message._blendfactor_size(); ++i)
        factor[static_cast<size_t>(i)] = message._blendfactor(i);
    list->SetBlendFactor(factor);
}

void Handlers::OMSetStencilRef(Builder& builder, const Record& record, uint64_t listOverride)
{
    const auto& message = Message<cl::OMSetStencilRef>(record);
    ListFor(builder, record, message._self(), listOverride)->SetStencilRef(message._stencilref());
}

// The override is not used here or in RSSetScissorRects, and no bundle command is recorded:
// Direct3D 12 does not allow viewports or scissor rectangles to be set in a bundle.
void Handlers::RSSetViewports(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::RSSetViewports>(record);
    auto list = CurrentList(builder, Index(record), message._self());
    std::vector<D3D12_VIEWPORT> viewports;
    viewports.reserve(static_cast<size_t>(message._pviewports_size()));
    for (const auto& v : message._pviewports())
        viewports.push_back(
            {v._topleftx(), v._toplefty(), v._width(), v._height(), v._mindepth(), v._maxdepth()});
    // The rectangles go to the list as one complete array, so a message without viewports passes
    // an empty one.
    list->SetViewports(viewports);
}

void Handlers::RSSetScissorRects(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::RSSetScissorRects>(record);
    auto list = CurrentList(builder, Index(record), message._self());
    std::vector<RECT> rects;
    rects.reserve(static_cast<size_t>(message._prects_size()));
    for (const auto& r : message._prects())
        rects.push_back({r._left(), r._top(), r._right(), r._bottom()});
    list->SetScissorRects(rects);
}

void Handlers::SetPipelineState(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::SetPipelineState>(record);
    auto list = CurrentList(builder, Index(record), message._self());
    ListUsageState* usage = UsageOf(builder, message._self());
    // The kind of object found decides which pipeline slot of the list is set, since one call
    // serves both compute and graphics. An object of neither kind leaves the list unchanged.
    const auto& found = builder.FindObject(Index(record), message._ppipelinestate());
    if (Holds<std::shared_ptr<D3D12ComputePipelineState>>(found))
    {
        auto state = found.Get<std::shared_ptr<D3D12ComputePipelineState>>();
        // Binding the state that is already bound ends here, so neither the tracker nor the
        // changed flag is touched by a redundant call. The test compares object identity, not
        // contents.
        if (state.get() == list->ComputePipelineState())
            return;
        list->SetComputePipelineState(state);
        if (usage)
        {
            // The tracker is told only when the list has usage state. The flag then marks the
            // compute bindings as changed; the graphics branch below does the same with its own
            // tracker and flag.
            builder.m_cpsoTracker->BindState(message._ppipelinestate(), 0);
            usage->computeBindingsChanged = 1;
        }
    }
    else if (Holds<std::shared_ptr<D3D12GraphicsPipelineState>>(found))
    {
        auto state = found.Get<std::shared_ptr<D3D12GraphicsPipelineState>>();
        if (state.get() == list->GraphicsPipelineState())
            return;
        list->SetGraphicsPipelineState(state);
        if (usage)
        {
            builder.m_gpsoTracker->BindState(message._ppipelinestate(), 0);
            usage->graphicsBindingsChanged = 1;
        }
    }
}

void Handlers::SetPipelineState1(Builder& builder, const Record& record, uint64_t)
{
    const auto& message =
        Message<::serializer::proto::D3D12::ID3D12GraphicsCommandList4::SetPipelineState1>(record);
    auto list = CurrentList(builder, Index(record), message._self());
    // State objects are made only for a host, so without one the id names nothing: that binds no state
    // object rather than failing the call. A value of another kind is still the typed query's error.
    const auto& found = builder.FindObject(Index(record), message._pstateobject());
    auto stateObject = found.Held() ? found.Get<std::shared_ptr<D3D12StateObject>>() : nullptr;
    // Two null pointers compare equal, so an id that names nothing changes nothing on a list
    // without a state object. On a list that has one, it goes on and unbinds it.
    if (stateObject.get() == list->StateObject())
        return;
    list->SetStateObject(stateObject);
    // Only the compute flag is set, because ray dispatches take their root arguments from the
    // compute side.
    if (ListUsageState* usage = UsageOf(builder, message._self()))
        usage->computeBindingsChanged = 1;
}

template <typename M>
void Handlers::_SetRootSignature(Builder& builder, const Record& record, uint64_t listOverride, bool compute)
{
    const auto& message = Message<M>(record);
    // This one id selects both the list and, at the end, its usage state, so the two stay matched
    // when an override is given.
    const uint64_t id = listOverride ? listOverride : message._self();
    auto list = CurrentList(builder, Index(record), id);
    auto signature = builder.FindObject(Index(record), message._prootsignature())
                         .template Get<std::shared_ptr<D3D12RootSignature>>();
    const D3D12RootSignature* bound = compute ? list->ComputeRootSignature() : list->GraphicsRootSignature();
    // Setting the signature that is already bound must stop here: going on would write zeros over
    // the root constants in the pseudo buffer, although the binding did not change.
    if (bound == signature.get())
        return;
    if (compute)
        list->SetComputeRootSignature(signature);
    else
        list->SetGraphicsRootSignature(signature);
    RecordBundleCommand(builder, *list, record, listOverride);
    // From here on the work serves only usage tracking. The list has its signature and the bundle
    // command is recorded, so a builder without a usage graph is finished.
    if (!builder.m_usageGraph)
        return;
    (compute ? builder.m_crsTracker : builder.m_grsTracker)->BindState(message._prootsignature(), 0);
    // The pipeline state on the list is reported again, after the new root signature.
    // SetPipelineState would not do this later, since it returns early for a state that is already
    // bound.
    if (compute && list->ComputePipelineState())
        builder.m_cpsoTracker->BindState(list->ComputePipelineState()->ID(), 0);
    if (!compute && list->GraphicsPipelineState())
        builder.m_gpsoTracker->BindState(list->GraphicsPipelineState()->ID(), 0);
    // Every root parameter's constants start at zero in the pseudo buffer.
    const uint64_t bytes = signature->Description().Parameters().size() * kRootConstantBytes;
    auto zeros = std::make_shared<std::vector<uint8_t>>(bytes, 0);
    // The address is taken before the shared pointer is moved in the call below. Arguments have no
    // fixed order of evaluation, so reading it there could find the pointer already empty. Moving
    // the pointer does not move the bytes.
    const uint8_t* data = zeros->data();
    builder.m_usageGraph->AddBufferData(ObjectKey{builder.m_classResource, 0}, 0,
                                        Qor::ByteView(std::move(zeros), data, bytes), 0xFFFFFFFF);
    if (ListUsageState* usage = UsageOf(builder, id))
        (compute ? usage->computeBindingsChanged : usage->graphicsBindingsChanged) = 1;
}

void Handlers::SetGraphicsRootSignature(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetRootSignature<cl::SetGraphicsRootSignature>(builder, record, listOverride, false);
}

void Handlers::SetComputeRootSignature(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetRootSignature<cl::SetComputeRootSignature>(builder, record, listOverride, true);
}

template <typename M>
void Handlers::_SetDescriptorTable(Builder& builder, const Record& record, uint64_t listOverride,
                                   bool compute)
{
    const auto& message = Message<M>(record);
    const uint64_t id = listOverride ? listOverride : message._self();
    auto list = CurrentList(builder, Index(record), id);
    // An index out of range throws here, before a binding is written or a bundle command recorded.
    const uint32_t index = RootIndex(message._rootparameterindex());
    // The entry keeps the heap next to the handle, so the binding still refers to the heap that
    // was current when the table was set, even if the list's heaps change afterwards.
    D3D12GraphicsCommandList::RootParameter entry;
    entry.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    entry.TableHandle = message._basedescriptor()._absolute();
    const D3D12RootSignature* signature =
        compute ? list->ComputeRootSignature() : list->GraphicsRootSignature();
    // The signature tells which kind of heap the handle belongs to, so it has to be set before the
    // table. Without one the handle is still stored, but the entry gets no heap.
    if (signature)
    {
        const auto& parameters = signature->Description().Parameters();
        // Looking at the first range is enough, since Direct3D 12 does not allow samplers to share
        // a table with other range types. An index beyond the signature's parameters, or a table
        // without ranges, counts as not a sampler.
        const bool sampler =
            index < parameters.size() && !parameters[index].Ranges.empty() &&
            RawValue(parameters[index].Ranges.front().RangeType) == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
        const auto& heap = list->GetDescriptorHeaps()[sampler ? D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER
                                                              : D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV];
        entry.Heap = heap;
    }
    (compute ? list->ComputeRootSignatureBindings() : list->GraphicsRootSignatureBindings())[index] = entry;
    RecordBundleCommand(builder, *list, record, listOverride);
    if (ListUsageState* usage = UsageOf(builder, id))
        (compute ? usage->computeBindingsChanged : usage->graphicsBindingsChanged) = 1;
}

void Handlers::SetGraphicsRootDescriptorTable(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetDescriptorTable<cl::SetGraphicsRootDescriptorTable>(builder, record, listOverride, false);
}

void Handlers::SetComputeRootDescriptorTable(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetDescriptorTable<cl::SetComputeRootDescriptorTable>(builder, record, listOverride, true);
}

template <typename M>
void Handlers::_SetRootView(Builder& builder, const Record& record, uint64_t listOverride, bool compute,
                            uint32_t type)
{
    const auto& message = Message<M>(record);
    const uint64_t id = listOverride ? listOverride : message._self();
    auto list = CurrentList(builder, Index(record), id);
    const uint32_t index = RootIndex(message._rootparameterindex());
    // One routine serves CBV, SRV and UAV; the type passed in is stored with the address and later
    // selects the kind of usage reported.
    D3D12GraphicsCommandList::RootParameter entry;
    entry.Type = type;
    entry.BoundView.Resource = static_cast<DXObjectID>(message._bufferlocation()._resource());
    entry.BoundView.Offset = message._bufferlocation()._offset();
    (compute ? list->ComputeRootSignatureBindings() : list->GraphicsRootSignatureBindings())[index] = entry;
    RecordBundleCommand(builder, *list, record, listOverride);
    ListUsageState* usage = UsageOf(builder, message._self());
    if (!usage)
        return;
    // Graphics arguments may name a buffer created later in the frame; compute ones must exist now.
    const D3DResource* resource = ResourceAt(
        builder, compute ? Index(record) : std::numeric_limits<int64_t>::max(), entry.BoundView.Resource);
    // A resource that cannot be found ends only the reporting. The binding and the bundle command
    // are already in place.
    if (!resource)
        return;
    // A root descriptor is just an address with no size of its own, so an SRV or UAV is reported
    // as reaching over all the bytes that remain after its offset.
    const uint64_t remaining = BytesAfter(resource->Desc(), entry.BoundView.Offset);
    uint64_t size = remaining;
    if (type == D3D12_ROOT_PARAMETER_TYPE_CBV)
    {
        const auto& sizes =
            compute ? usage->computeRootConstantBufferSizes : usage->graphicsRootConstantBufferSizes;
        // A constant buffer is reported only as far as the size kept for its parameter. With 512
        // kept, 65536 bytes remaining give 512 and 256 remaining give 256. A parameter with no
        // size kept is reported with 0 bytes.
        size = index < sizes.size() ? std::min(remaining, sizes[index]) : 0;
    }
    (compute ? usage->computeRootDescriptors : usage->graphicsRootDescriptors)
        ->AddBufferUsage(index, builder.m_kindByRootParameterType[type], 0,
                         ObjectKey{builder.m_classResource, entry.BoundView.Resource},
                         BufferUsageRange{0, entry.BoundView.Offset, size, 0, 0});
}

void Handlers::SetGraphicsRootConstantBufferView(Builder& builder, const Record& record,
                                                 uint64_t listOverride)
{
    _SetRootView<cl::SetGraphicsRootConstantBufferView>(builder, record, listOverride, false,
                                                        D3D12_ROOT_PARAMETER_TYPE_CBV);
}

void Handlers::SetComputeRootConstantBufferView(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetRootView<cl::SetComputeRootConstantBufferView>(builder, record, listOverride, true,
                                                       D3D12_ROOT_PARAMETER_TYPE_CBV);
}

void Handlers::SetGraphicsRootShaderResourceView(Builder& builder, const Record& record,
                                                 uint64_t listOverride)
{
    _SetRootView<cl::SetGraphicsRootShaderResourceView>(builder, record, listOverride, false,
                                                        D3D12_ROOT_PARAMETER_TYPE_SRV);
}

void Handlers::SetComputeRootShaderResourceView(Builder& builder, const Record& record, uint64_t listOverride)
{
    _SetRootView<cl::SetComputeRootShaderResourceView>(builder, record, listOverride, true,
                                                       D3D12_ROOT_PARAMETER_TYPE_SRV);
}

void Handlers::SetGraphicsRootUnorderedAccessView(Builder& builder, const Record& record,
                                                  uint64_t listOverride)
{
    _SetRootView<cl::SetGraphicsRootUnorderedAccessView>(builder, record, listOverride, false,
                                                         D3D12_ROOT_PARAMETER_TYPE_UAV);
}

void Handlers::SetComputeRootUnorderedAccessView(Builder& builder, const Record& record,
                                                 uint64_t listOverride)
{
    _SetRootView<cl::SetComputeRootUnorderedAccessView>(builder, record, listOverride, true,
                                                        D3D12_ROOT_PARAMETER_TYPE_UAV);
}

void Handlers::SetDescriptorHeaps(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<cl::SetDescriptorHeaps>(record);
    const int64_t index = Index(record);
    auto list = CurrentList(builder, index, message._self());
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
    bool changed = false;
    uint64_t resourceHeap = 0;
    uint64_t samplerHeap = 0;
    // The declared count and the number of stored ids may differ, and the smaller one is used: a
    // count of 2 with one stored id reads one heap and does not run past the end of the field.
    const int count = static_cast<int>(std::min<uint64_t>(
        message._numdescriptorheaps(), static_cast<uint64_t>(message._ppdescriptorheaps_size())));
    for (int i = 0; i < count; ++i)
    {
        const uint64_t heapId = message._ppdescriptorheaps(i);
        auto heap = builder.FindObject(index, heapId).Get<std::shared_ptr<D3D12DescriptorHeap>>();
        const uint32_t type = heap->HeapTypeValue();
        // The type is checked against the tracked range before it is used as an index. One heap
        // that differs from the one bound for its type is enough to mark the whole call as a
        // change.
        if (type < DescriptorTracker::kHeapTypeCount && list->GetDescriptorHeaps()[type] != heap)
            changed = true;
        // The ids are kept because the usage nodes further down are looked up by id, not by heap
        // object. An id still at 0 means that the call named no heap of that type.
        if (type == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV)
            resourceHeap = heapId;
        else if (type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER)
            samplerHeap = heapId;
        // The pointer is moved away here, so the type and the comparison above have to be read
        // first.
        heaps.push_back(std::move(heap));
    }
    // When each heap named is already bound, no snapshot is made and the bindings are not marked
    // as changed.
    if (!changed)
        return;
    // Unlike the setters that change the current list in place, this one puts the heaps on a new
    // snapshot. The list fetched above serves only for the comparison.
    auto snapshot = SnapshotList(builder, index, index, message._self());
    snapshot->SetDescriptorHeaps(heaps);
    if (ListUsageState* usage = UsageOf(builder, message._self()))
    {
        // Compute and graphics records get the same node, since both read from the one set of
        // heaps on the list. If no heap of this type was named, or it has no node, the fields keep
        // their former values.
        if (const auto found = builder.m_heapNodes.find(resourceHeap);
            resourceHeap && found != builder.m_heapNodes.end())
        {
            usage->computeRecord->SetField(builder.m_nameRegisters, found->second);
            usage->graphicsRecord->SetField(builder.m_nameRegisters, found->second);
            usage->resourceHeaps = found->second;
        }
        if (const auto found = builder.m_heapNodes.find(samplerHeap);
            samplerHeap && found != builder.m_heapNodes.end())
        {
            usage->computeRecord->SetField(builder.m_nameHeapSamplers, found->second);
            usage->graphicsRecord->SetField(builder.m_nameHeapSamplers, found->second);
            usage->samplerHeaps = found->second;
        }
        // Both sides are marked because a change of heaps affects the descriptor tables of
        // graphics and compute alike.
        usage->graphicsBindingsChanged = 1;
        usage->computeBindingsChanged = 1;
    }
}

} // namespace vastel
