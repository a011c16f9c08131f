// Descriptor creation: constant-buffer, shader-resource, unordered-access, sampler, render-target and
// depth-stencil views, each registered in the heap that holds its handle.
#include "capture/convert/Converters.h"
#include "statebuilder/Handlers.h"

#include "d3d12/id3d12device_args.pb.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;
namespace dev = ::serializer::proto::D3D12::ID3D12Device;
namespace na = ::serializer::D3D12::ID3D12Device;

namespace
{

ID3D12Resource* ResourceField(uint64_t id)
{
    // The record's resource field carries the resource's id: nothing is live here.
    return reinterpret_cast<ID3D12Resource*>(static_cast<uintptr_t>(id));
}

} // namespace

void Handlers::_NewHeapVersionInFrame(Builder& builder, int64_t index, uint64_t heapId)
{
    // During the frame a view goes into a new version of its heap, so earlier versions keep their views.
    if (!builder.m_inFrame)
        return;
    auto heap = builder.FindObject(index, heapId).Get<std::shared_ptr<D3D12DescriptorHeap>>();
    auto copy = std::make_shared<D3D12DescriptorHeap>(*heap);
    builder.StoreObject(heapId, index, copy);
    builder.m_descriptorTracker.AddHeap(copy);
}

void Handlers::CreateConstantBufferView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateConstantBufferView>(record);
    auto args = std::make_unique<na::CreateConstantBufferViewArgs>();
    serializer::ConvertCreateConstantBufferViewArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                    *args);
    args->DestDescriptor.ptr = message._destdescriptor()._absolute();
    const auto& location = message._pdesc()._bufferlocation();
    auto view =
        std::make_shared<D3D12DescriptorCBV>(DXObjectID{}, static_cast<DXObjectID>(location._resource()),
                                             location._offset(), Index(record), args.release());
    builder.m_descriptorTracker.AddDescriptor(view);
}

void Handlers::CreateShaderResourceView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateShaderResourceView>(record);
    auto args = std::make_unique<na::CreateShaderResourceViewArgs>();
    serializer::ConvertCreateShaderResourceViewArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                    *args);
    args->pResource = ResourceField(message._presource());
    args->DestDescriptor.ptr = message._destdescriptor()._absolute();
    builder.m_descriptorTracker.AddDescriptor(
        std::make_shared<D3D12DescriptorSRV>(DXObjectID{}, Index(record), args.release()));
}

void Handlers::CreateUnorderedAccessView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateUnorderedAccessView>(record);
    builder.MarkResourceDynamic(message._presource());
    auto args = std::make_unique<na::CreateUnorderedAccessViewArgs>();
    serializer::ConvertCreateUnorderedAccessViewArgs(builder.m_converterContext, builder.m_nativeArgs,
                                                     message, *args);
    args->pResource = ResourceField(message._presource());
    args->DestDescriptor.ptr = message._destdescriptor()._absolute();
    builder.m_descriptorTracker.AddDescriptor(
        std::make_shared<D3D12DescriptorUAV>(DXObjectID{}, Index(record), args.release()));
}

void Handlers::CreateSampler(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateSampler>(record);
    auto args = std::make_unique<na::CreateSamplerArgs>();
    serializer::ConvertCreateSamplerArgs(builder.m_converterContext, builder.m_nativeArgs, message, *args);
    args->DestDescriptor.ptr = message._destdescriptor()._absolute();
    builder.m_descriptorTracker.AddDescriptor(
        std::make_shared<D3D12DescriptorSampler>(DXObjectID{}, Index(record), args.release()));
}

void Handlers::CreateRenderTargetView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateRenderTargetView>(record);
    na::CreateRenderTargetViewArgs args;
    serializer::ConvertCreateRenderTargetViewArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                  args);
    builder.MarkResourceDynamic(message._presource());
    args.DestDescriptor.ptr = message._destdescriptor()._absolute();
    _NewHeapVersionInFrame(builder, Index(record), message._destdescriptor()._resource());
    builder.m_descriptorTracker.AddDescriptor(std::make_shared<D3DDescriptorRTV>(
        DXObjectID{}, Index(record), static_cast<DXObjectID>(message._presource()), &args));
}

void Handlers::CreateDepthStencilView(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<dev::CreateDepthStencilView>(record);
    na::CreateDepthStencilViewArgs args;
    serializer::ConvertCreateDepthStencilViewArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                  args);
    args.DestDescriptor.ptr = message._destdescriptor()._absolute();
    _NewHeapVersionInFrame(builder, Index(record), message._destdescriptor()._resource());
    builder.m_descriptorTracker.AddDescriptor(std::make_shared<D3DDescriptorDSV>(
        DXObjectID{}, Index(record), ResourceAt(builder, Index(record), message._presource()), &args));
}

} // namespace vastel
