// Regions: parameter decoding of the erg call, object lookups at the region's last call, and the
// resolution of resource ids and made-up views that the erg queries share.
#include "framefile/APIRegion.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>

#include "capture/CallInfo.h"
#include "capture/calls/CallTokens.h"
#include "framefile/CallCategories.h"
#include "runtime/log/Log.h"
#include "statebuilder/APICallStateBuilder.h"

#include "d3d12/id3d12graphicscommandlist_args.pb.h"
#include "d3d12/id3d12graphicscommandlist_args_manual.pb.h"

namespace vastel
{
namespace proto = serializer::proto::D3D12;
namespace list = serializer::proto::D3D12::ID3D12GraphicsCommandList;

namespace
{

// These are the numbers of D3D12_RESOURCE_BARRIER_TYPE_UAV and
// D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX. They are compared with values read from the capture,
// so they must keep matching the D3D12 headers.
constexpr int kBarrierTypeUav = 2;
constexpr int kCopyTypeSubresourceIndex = 0;

// The message as its class, or null when the capture put another class under the token.
template <typename T> const T* As(const google::protobuf::Message& message)
{
    // Each generated protobuf class has one descriptor, so comparing the pointers is an exact
    // class test and makes the static_cast valid. The result points into the message and must not
    // outlive it.
    return message.GetDescriptor() == T::descriptor() ? static_cast<const T*>(&message) : nullptr;
}

// A location's subresource counts unless its type is given as an enumerator other than the index form.
uint32_t SubresourceOf(const proto::PROTO_D3D12_TEXTURE_COPY_LOCATION& location)
{
    // A placed footprint (1 in the `safe` case) gives 0 and the index form (0) gives its stored
    // index. A type outside the `safe` case is read as the index form too.
    const auto& type = location._type();
    if (type.has_safe() && type.safe() != kCopyTypeSubresourceIndex)
        return 0;
    return location._subresourceindex();
}

} // namespace

const Qor::CVariantSimpleFlavor& EmptyObjectValue()
{
    // A function-local static, so lookups that find nothing can still return a reference that
    // outlives them.
    static const Qor::CVariantSimpleFlavor empty;
    return empty;
}

APIRegion::APIRegion(uint64_t index, uint64_t firstCall, uint64_t lastCall, const char* name,
                     const CaptureCallRecord* record, uint64_t preFrameCallCount,
                     const std::shared_ptr<const APICallStateBuilder>& builder, int kind, uint64_t owner,
                     bool replayed)
    : m_builder(builder), m_hasBuilder(builder != nullptr), m_preFrameCallCount(preFrameCallCount),
      m_index(index), m_kind(kind), m_owner(owner), m_firstCall(firstCall), m_lastCall(lastCall), m_name(name)
{
    // Decoding an indirect execution builds an ErgLookup on this object, which reads m_builder,
    // m_owner, m_lastCall and m_preFrameCallCount, so it has to run in the body, after the
    // initializers. With `replayed` false, a DrawInstanced is still decoded here; only the calls
    // NeedsReplay names are put off.
    if (record && record->message && (replayed || !NeedsReplay(*record)))
        _DecodeParameters(*record);
}

bool APIRegion::NeedsReplay(const CaptureCallRecord& record)
{
    // The other calls decoded below carry all they need in their own message. An indirect
    // execution's kind and draw arguments are read from the command list object instead, which has
    // them only after the replay.
    return record.token == tokens::D3D12_ID3D12GraphicsCommandList_ExecuteIndirect;
}

void APIRegion::DecodeReplayed(const CaptureCallRecord& record)
{
    // Other calls were decoded by the constructor and are skipped here. Run it once per region:
    // the indirect decoding appends to Resources, so a second run would list the buffers twice.
    if (record.message && NeedsReplay(record))
        _DecodeParameters(record);
}

std::shared_ptr<const APICallStateBuilder> APIRegion::Pin() const
{
    // An expired weak pointer and one that never had an object both lock to null. The flag tells
    // them apart, so only a region that has lost its builder logs.
    if (!m_hasBuilder)
        return {};
    auto builder = m_builder.lock();
    if (!builder)
        QOR_LOG_ERROR("the region's frame file is closed: its objects are gone");
    return builder;
}

const Qor::CVariantSimpleFlavor& APIRegion::FindObject(uint64_t objectId) const
{
    // The frame file, or a query's pin, keeps the builder alive past this call's answer.
    const auto builder = Pin();
    if (!builder)
        return EmptyObjectValue();
    // The object map numbers calls from the first pre-frame call: with 100 pre-frame calls, a
    // region ending at frame call 20 is looked up at 120.
    return builder->FindObject(ObjectMapCall(), objectId);
}

// The token picks the case and As confirms the message class; on a mismatch nothing is written, so
// m_parameters keeps its initial state. The meaning of a slot in Ids and Values depends on Kind,
// so readers must check Kind first.
void APIRegion::_DecodeParameters(const CaptureCallRecord& record)
{
    const google::protobuf::Message& message = *record.message;
    APIRegionParameters& p = m_parameters;
    switch (record.token)
    {
    case tokens::D3D12_ID3D12GraphicsCommandList_DrawInstanced:
        if (const auto* m = As<list::DrawInstanced>(message))
        {
            p.Kind = kParametersDraw;
            p.Values[0] = m->_vertexcountperinstance();
            p.Values[1] = m->_instancecount();
            p.Values[2] = m->_startvertexlocation();
            p.Values[3] = m->_startinstancelocation();
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_DrawIndexedInstanced:
        if (const auto* m = As<list::DrawIndexedInstanced>(message))
        {
            p.Kind = kParametersIndexedDraw;
            p.Values[0] = m->_indexcountperinstance();
            p.Values[1] = m->_instancecount();
            p.Values[2] = m->_startindexlocation();
            // The base vertex may be negative, but the slots are treated as unsigned: -1 is stored
            // as 4294967295, and a reader gets the sign back by casting to a signed 32-bit
            // integer.
            p.Values[3] = static_cast<uint32_t>(m->_basevertexlocation());
            p.Values[4] = m->_startinstancelocation();
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_CopyBufferRegion:
        if (const auto* m = As<list::CopyBufferRegion>(message))
        {
            p.Kind = kParametersCopy;
            // In each copy case the source goes to slot 0 and the destination to slot 1, the
            // reverse of the D3D12 argument order.
            p.Ids[0] = m->_psrcbuffer();
            p.Ids[1] = m->_pdstbuffer();
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_CopyTextureRegion:
        if (const auto* m = As<list::CopyTextureRegion>(message))
        {
            p.Kind = kParametersCopy;
            p.Ids[0] = m->_psrc()._presource();
            p.Ids[1] = m->_pdst()._presource();
            // Slots 4 and 5 hold the source and destination subresource. Only texture region
            // copies and resolves set them; whole-resource and buffer copies leave them untouched.
            p.Values[4] = SubresourceOf(m->_psrc());
            p.Values[5] = SubresourceOf(m->_pdst());
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_CopyResource:
        if (const auto* m = As<list::CopyResource>(message))
        {
            p.Kind = kParametersCopy;
            p.Ids[0] = m->_psrcresource();
            p.Ids[1] = m->_pdstresource();
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_ResolveSubresource:
        if (const auto* m = As<list::ResolveSubresource>(message))
        {
            p.Kind = kParametersCopy;
            p.Ids[0] = m->_psrcresource();
            p.Ids[1] = m->_pdstresource();
            p.Values[4] = m->_srcsubresource();
            p.Values[5] = m->_dstsubresource();
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_ResourceBarrier:
        if (const auto* m = As<list::ResourceBarrier>(message))
        {
            p.Kind = kParametersBarriers;
            for (const auto& barrier : m->_pbarriers())
            {
                // One id is added per UAV or transition barrier, in call order and with duplicates
                // kept. Type 2 reads the UAV member; type 0, or a type outside the `safe` case,
                // reads the transition member. Other types, such as aliasing (1), add nothing, so
                // positions in Resources need not match positions in the barrier array.
                const auto& type = barrier._type();
                if (type.has_safe() && type.safe() == kBarrierTypeUav)
                    p.Resources.push_back(barrier._uav()._presource());
                else if (!(type.has_safe() && type.safe() != 0))
                    p.Resources.push_back(barrier._transition()._presource());
            }
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_ClearDepthStencilView:
        if (const auto* m = As<list::ClearDepthStencilView>(message))
        {
            p.Kind = kParametersClear;
            // A clear keeps the two captured parts of its CPU descriptor handle in slots 0 and 1;
            // the view itself is not resolved here.
            p.Ids[0] = m->_depthstencilview()._resource();
            p.Ids[1] = m->_depthstencilview()._offset();
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_ClearRenderTargetView:
        if (const auto* m = As<list::ClearRenderTargetView>(message))
        {
            p.Kind = kParametersClear;
            p.Ids[0] = m->_rendertargetview()._resource();
            p.Ids[1] = m->_rendertargetview()._offset();
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_ClearUnorderedAccessViewUint:
        if (const auto* m = As<list::ClearUnorderedAccessViewUint>(message))
        {
            p.Kind = kParametersClear;
            p.Ids[0] = m->_viewcpuhandle()._resource();
            p.Ids[1] = m->_viewcpuhandle()._offset();
            // Unordered-access clears name their resource in the call as well, so it gets slot 2,
            // which the depth and render target clears leave alone.
            p.Ids[2] = m->_presource();
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_ClearUnorderedAccessViewFloat:
        if (const auto* m = As<list::ClearUnorderedAccessViewFloat>(message))
        {
            p.Kind = kParametersClear;
            p.Ids[0] = m->_viewcpuhandle()._resource();
            p.Ids[1] = m->_viewcpuhandle()._offset();
            p.Ids[2] = m->_presource();
        }
        break;
    case tokens::D3D12_ID3D12GraphicsCommandList_ExecuteIndirect:
        _DecodeExecuteIndirect(message);
        break;
    default:
        break;
    }
}

void APIRegion::_DecodeExecuteIndirect(const google::protobuf::Message& message)
{
    const auto* m = As<list::ExecuteIndirect>(message);
    if (!m)
        return;
    // The lookup is built directly because ForQuery refuses a region that is not marked as an erg,
    // and during construction MarkErg cannot have been called yet.
    const D3D12GraphicsCommandList* commandList = ErgLookup(*this).CommandList();
    // The kind passed to the constructor is replaced by the list's group at the region's last
    // call, or by ApiGroup::None when no list is found.
    m_kind = static_cast<int32_t>(commandList ? commandList->GetApiGroup() : ApiGroup::None);
    APIRegionParameters& p = m_parameters;
    p.Resources.push_back(m->_pargumentbuffer());
    // The count buffer is optional, and is left out when its id is 0 or when it is the argument
    // buffer itself, so one buffer is not listed twice.
    if (m->_pcountbuffer() != 0 && m->_pcountbuffer() != m->_pargumentbuffer())
        p.Resources.push_back(m->_pcountbuffer());
    if (!commandList)
    {
        // The buffers collected above stay listed even though the arguments are unknown.
        p.Kind = kParametersOtherIndirect;
        return;
    }
    const IndirectArgument& argument = commandList->GetIndirectArgument();
    if (argument.ArgumentType == 0)
    {
        p.Kind = kParametersDraw;
        // Type 0 fills the same four slots as DrawInstanced and type 1 below the same five as
        // DrawIndexedInstanced, so readers of Values need no special case for indirect draws.
        std::copy_n(argument.Arguments, 4, p.Values);
    }
    else if (argument.ArgumentType == 1)
    {
        p.Kind = kParametersIndexedDraw;
        std::copy_n(argument.Arguments, 5, p.Values);
    }
    else
    {
        p.Kind = kParametersOtherIndirect;
    }
}

namespace
{

template <typename T>
bool TakeResource(const Qor::CVariantSimpleFlavor& value, std::shared_ptr<D3DResource>& out)
{
    // The variant is tested for one concrete pointer type at a time; `out` is written only on a
    // match, where the assignment converts to the base class and shares ownership.
    if (!Holds<std::shared_ptr<T>>(value))
        return false;
    out = value.Get<std::shared_ptr<T>>();
    return true;
}

} // namespace

ErgLookup::ErgLookup(const APIRegion& region) : m_region(&region), m_objects(region.Pin()) {}

ErgLookup ErgLookup::ForQuery(const std::shared_ptr<IAPIRegion>& erg, const char* query)
{
    // dynamic_cast turns a null pointer into null, so an absent region and a foreign one both end
    // in the branch below, and the message tells them apart.
    const auto* region = dynamic_cast<const APIRegion*>(erg.get());
    if (!region || !region->IsErg())
    {
        QOR_LOG_ERROR(std::string(query) + ": " +
                      (!erg      ? "no region"
                       : !region ? "not a region of this library"
                                 : "not an erg region"));
        return {};
    }
    // The lookup keeps a plain pointer to the region, so the caller's `erg` must outlive it. It
    // can still be false here if the frame file is gone.
    return ErgLookup(*region);
}

const Qor::CVariantSimpleFlavor& ErgLookup::Find(uint64_t objectId) const
{
    if (!m_objects)
        return EmptyObjectValue();
    return m_objects->FindObject(m_region->ObjectMapCall(), objectId);
}

std::shared_ptr<D3DResource> ErgLookup::Resource(uint64_t id) const
{
    // Id 0 means no resource and is not logged. Missing objects were already reported by Pin if
    // the frame file had closed.
    if (id == 0 || !m_objects)
        return {};
    const Qor::CVariantSimpleFlavor& value = Find(id);
    std::shared_ptr<D3DResource> resource;
    // The evaluation stops at the first concrete type that matches, so a new resource class must
    // be added to this chain or its objects end up in the error below.
    if (TakeResource<D3D12CommittedResource>(value, resource) ||
        TakeResource<D3D12ReservedResource>(value, resource) ||
        TakeResource<D3D12PlacedResource>(value, resource) ||
        TakeResource<D3D12SwapChainResource>(value, resource))
        return resource;
    QOR_LOG_ERROR("::internal::unconditional_alert(): Unknown resource type: " + value.HeldTypeName());
    return {};
}

const D3D12GraphicsCommandList* ErgLookup::CommandList() const
{
    if (m_listFound)
        return m_list;
    // Set before the search, so a failed lookup is remembered as well: later calls return null
    // without searching or logging again.
    m_listFound = true;
    const Qor::CVariantSimpleFlavor& value = Find(m_region->ObjectId());
    if (!Holds<std::shared_ptr<D3D12GraphicsCommandList>>(value))
    {
        QOR_LOG_ERROR("region object is a graphics command list: " + value.HeldTypeName());
        return nullptr;
    }
    // Only the raw pointer is kept; m_objects holds the owner, so the pointer must not be used
    // after this lookup is gone.
    m_list = value.Get<std::shared_ptr<D3D12GraphicsCommandList>>().get();
    return m_list;
}

void FillFakeViewDescription(D3D12_UNORDERED_ACCESS_VIEW_DESC& view, const D3DResourceDesc& desc,
                             uint32_t subresource)
{
    view.Format = static_cast<DXGI_FORMAT>(desc.Format);
    uint32_t mips = desc.MipLevels;
    // Zero mip levels stands for a full chain, whose length is the bit width of the larger side:
    // 1024 by 512 gives 11. An empty size gives 1, because the divisions below need a nonzero
    // count.
    if (mips == 0)
    {
        const uint64_t largest = std::max<uint64_t>(desc.Width, desc.Height);
        mips = largest == 0 ? 1 : static_cast<uint32_t>(std::bit_width(largest));
    }
    switch (desc.Dimension)
    {
    case 1:
        // No element range is written for a buffer, so those members keep the caller's zeros.
        view.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        break;
    case 2:
    case 3:
    {
        const bool array = desc.DepthOrArraySize > 1;
        if (desc.Dimension == 2)
            view.ViewDimension = array ? D3D12_UAV_DIMENSION_TEXTURE1DARRAY : D3D12_UAV_DIMENSION_TEXTURE1D;
        else
            view.ViewDimension = array ? D3D12_UAV_DIMENSION_TEXTURE2DARRAY : D3D12_UAV_DIMENSION_TEXTURE2D;
        // The array members start with MipSlice in every texture form of the union.
        if (array)
        {
            // Subresources run through all mips of one slice before the next slice: with 11 mips,
            // subresource 13 is mip 2 of slice 1.
            view.Texture2DArray.MipSlice = subresource % mips;
            view.Texture2DArray.FirstArraySlice = subresource / mips;
            view.Texture2DArray.ArraySize = 1;
        }
        else
        {
            view.Texture2D.MipSlice = subresource % mips;
        }
        break;
    }
    case 4:
    {
        view.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
        // A volume has no array slices, so the subresource number is the mip itself.
        view.Texture3D.MipSlice = subresource;
        // Depth halves with each mip and stops at 1: a depth of 16 gives 4 at mip 2 and 1 at mip
        // 5. The bound avoids a shift by 32 or more, which is undefined for a 32-bit operand.
        const uint32_t depth = subresource < 32 ? desc.DepthOrArraySize >> subresource : 0;
        view.Texture3D.WSize = depth == 0 ? 1 : depth;
        break;
    }
    default:
        QOR_LOG_ERROR("::internal::unconditional_alert(): Unsupported case");
        break;
    }
}

} // namespace vastel
