// The state builder's call handlers and the helpers they share; private to the state builder.
#pragma once

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "statebuilder/APICallStateBuilder.h"
#include "vastel/D3D12PipelineState.h"
#include "vastel/D3D12RootSignature.h"
#include "vastel/D3DDescriptor.h"
#include "vastel/D3DShader.h"

#include "windows/windows_enums.pb.h"

namespace vastel
{

// One row of the generated dispatch table.
struct DispatchRow
{
    uint64_t token;
    const char* handler;
    bool bundle;
};
extern const DispatchRow kDispatchRows[];
extern const size_t kDispatchRowCount;

bool DispatchByToken(APICallStateBuilder& builder, const CaptureCallRecord& record);
// Runs a bundle-capable handler with `list` as the command list; false for any other token.
bool DispatchBundleCommand(APICallStateBuilder& builder, const CaptureCallRecord& record, uint64_t list);

struct DescriptorRanges;

} // namespace vastel
namespace serializer::proto::D3D12
{
class PROTO_D3D12_DISPATCH_RAYS_DESC;
class PROTO_D3D12_RENDER_PASS_ENDING_ACCESS_RESOLVE_PARAMETERS;
using ResolveParameters = PROTO_D3D12_RENDER_PASS_ENDING_ACCESS_RESOLVE_PARAMETERS;
} // namespace serializer::proto::D3D12
namespace vastel
{

// Every handler takes the builder, the call and, for list handlers a bundle may hold, the list that
// replays the bundle (0 outside bundle replay).
struct Handlers
{
    using Builder = APICallStateBuilder;
    using Record = CaptureCallRecord;

    // The call's message as the type its token names; a message of another type is refused.
    template <typename T> static const T& Message(const Record& record)
    {
        if (!record.message || typeid(*record.message) != typeid(T))
            throw std::invalid_argument("message of the call is not a " + T::descriptor()->full_name());
        return static_cast<const T&>(*record.message);
    }

    static int64_t Index(const Record& record) { return static_cast<int64_t>(record.index); }

    // The list version current at the call; the typed query's error when the id holds no list.
    static std::shared_ptr<D3D12GraphicsCommandList> CurrentList(Builder& builder, int64_t index,
                                                                 uint64_t id);
    // A copy of the list version current at `index`, stored at `at` and returned.
    static std::shared_ptr<D3D12GraphicsCommandList> SnapshotList(Builder& builder, int64_t index, int64_t at,
                                                                  uint64_t id);
    // A handler a bundle may hold: remembers the call when the list is a bundle and this is not a replay.
    static void RecordBundleCommand(Builder& builder, const D3D12GraphicsCommandList& list,
                                    const Record& record, uint64_t listOverride);
    // Binds a found pipeline state to the list as its graphics or compute state; any other value is ignored.
    static void BindPipelineState(D3D12GraphicsCommandList& list, const Qor::CVariantSimpleFlavor& found);
    static void ResetTrackerBindings(Builder& builder, uint64_t listId);
    // The output tables shader creation fills, writable, for code that records outputs of its own.
    static std::map<uint64_t, std::vector<uint32_t>>& ShaderRenderTargetTable(Builder& builder)
    {
        return builder.m_shaderRenderTargets;
    }
    static std::map<uint64_t, std::pair<bool, bool>>& ShaderDepthOutputTable(Builder& builder)
    {
        return builder.m_shaderDepthOutputs;
    }

    // Compiler calls, command signatures and calls that need nothing.
    static void DeferCompilerCall(Builder&, const Record&, uint64_t);
    static void CreateCommandSignature(Builder&, const Record&, uint64_t);
    static void Recognised(Builder&, const Record&, uint64_t) {}

    static const FrameDataLoader* Loader(const Builder& builder) { return builder.m_loader; }
    // Sets a captured state on a resource version; bits above every state the API defines are dropped.
    static void SetResourceState(D3DResource& resource, uint32_t state);

    // Resources, swap-chain buffers and descriptor heaps.
    static void CreateCommittedResource(Builder&, const Record&, uint64_t);
    static void CreateCommittedResource1(Builder&, const Record&, uint64_t);
    static void CreatePlacedResource(Builder&, const Record&, uint64_t);
    static void CreateReservedResource(Builder&, const Record&, uint64_t);
    static void CreateSwapChainBuffer(Builder&, const Record&, uint64_t);
    static void CreateDescriptorHeap(Builder&, const Record&, uint64_t);

    // Descriptors.
    static void CreateConstantBufferView(Builder&, const Record&, uint64_t);
    static void CreateShaderResourceView(Builder&, const Record&, uint64_t);
    static void CreateUnorderedAccessView(Builder&, const Record&, uint64_t);
    static void CreateSampler(Builder&, const Record&, uint64_t);
    static void CreateRenderTargetView(Builder&, const Record&, uint64_t);
    static void CreateDepthStencilView(Builder&, const Record&, uint64_t);
    static void CopyDescriptors(Builder&, const Record&, uint64_t);
    static void CopyDescriptorsSimple(Builder&, const Record&, uint64_t);

    // Command-list lifecycle and submission.
    static void CreateCommandList(Builder&, const Record&, uint64_t);
    static void CreateCommandList1(Builder&, const Record&, uint64_t);
    static void Close(Builder&, const Record&, uint64_t);
    static void ClearState(Builder&, const Record&, uint64_t);
    static void Reset(Builder&, const Record&, uint64_t);
    static void ExecuteCommandLists(Builder&, const Record&, uint64_t);

    // Pipeline-state creation through the two creators (also for pipeline-library loads); the shader
    // bytecodes are read from the captured description.
    template <typename Desc, typename Args>
    static void CreateComputeState(Builder&, uint64_t id, int64_t index, const Desc& desc, const Args& args);
    template <typename Desc, typename Args>
    static void CreateGraphicsState(Builder&, uint64_t id, int64_t index, const Desc& desc, const Args& args);
    static void CreateGraphicsPipelineState(Builder&, const Record&, uint64_t);
    static void CreateComputePipelineState(Builder&, const Record&, uint64_t);
    static void CreatePipelineStateFromStream(Builder&, const Record&, uint64_t);
    static void LoadGraphicsPipeline(Builder&, const Record&, uint64_t);
    static void LoadComputePipeline(Builder&, const Record&, uint64_t);
    static void LoadPipeline(Builder&, const Record&, uint64_t);

    // Fixed-function state, root signatures and arguments, descriptor heaps and pipeline states.
    static std::shared_ptr<D3D12GraphicsCommandList> ListFor(Builder& builder, const Record& record,
                                                             uint64_t self, uint64_t listOverride);
    static ListUsageState* UsageOf(Builder& builder, uint64_t listId);
    static void IASetIndexBuffer(Builder&, const Record&, uint64_t);
    static void IASetPrimitiveTopology(Builder&, const Record&, uint64_t);
    static void IASetVertexBuffers(Builder&, const Record&, uint64_t);
    static void OMSetBlendFactor(Builder&, const Record&, uint64_t);
    static void OMSetStencilRef(Builder&, const Record&, uint64_t);
    static void OMSetRenderTargets(Builder&, const Record&, uint64_t);
    static void RSSetViewports(Builder&, const Record&, uint64_t);
    static void RSSetScissorRects(Builder&, const Record&, uint64_t);
    static void SetPipelineState(Builder&, const Record&, uint64_t);
    static void SetGraphicsRootSignature(Builder&, const Record&, uint64_t);
    static void SetComputeRootSignature(Builder&, const Record&, uint64_t);
    static void SetGraphicsRootDescriptorTable(Builder&, const Record&, uint64_t);
    static void SetComputeRootDescriptorTable(Builder&, const Record&, uint64_t);
    static void SetGraphicsRootConstantBufferView(Builder&, const Record&, uint64_t);
    static void SetComputeRootConstantBufferView(Builder&, const Record&, uint64_t);
    static void SetGraphicsRootShaderResourceView(Builder&, const Record&, uint64_t);
    static void SetComputeRootShaderResourceView(Builder&, const Record&, uint64_t);
    static void SetGraphicsRootUnorderedAccessView(Builder&, const Record&, uint64_t);
    static void SetComputeRootUnorderedAccessView(Builder&, const Record&, uint64_t);
    static void SetDescriptorHeaps(Builder&, const Record&, uint64_t);
    static void OMSetDepthBounds(Builder&, const Record&, uint64_t);
    static void SetViewInstanceMask(Builder&, const Record&, uint64_t);
    static void SetSamplePositions(Builder&, const Record&, uint64_t);
    static void RSSetShadingRate(Builder&, const Record&, uint64_t);
    static void SOSetTargets(Builder&, const Record&, uint64_t);
    static void SetGraphicsRoot32BitConstant(Builder&, const Record&, uint64_t);
    static void SetComputeRoot32BitConstant(Builder&, const Record&, uint64_t);
    static void SetGraphicsRoot32BitConstants(Builder&, const Record&, uint64_t);
    static void SetComputeRoot32BitConstants(Builder&, const Record&, uint64_t);
    static void SetPrivateData(Builder&, const Record&, uint64_t);

    // Work, contents and bundles.
    static void DrawInstanced(Builder&, const Record&, uint64_t);
    static void DrawIndexedInstanced(Builder&, const Record&, uint64_t);
    static void Dispatch(Builder&, const Record&, uint64_t);
    static void CopyResource(Builder&, const Record&, uint64_t);
    static void CopyBufferRegion(Builder&, const Record&, uint64_t);
    static void ResourceBarrier(Builder&, const Record&, uint64_t);
    static void Map(Builder&, const Record&, uint64_t);
    static void Unmap(Builder&, const Record&, uint64_t);
    static void ExecuteBundle(Builder&, const Record&, uint64_t);

    // Names, root signatures.
    static void SetName(Builder&, const Record&, uint64_t);
    static const D3DResource* ResourceAt(const Builder& builder, int64_t index, uint64_t id);
    static void CreateRootSignature(Builder&, const Record&, uint64_t);

    // The deferred compiler calls, run after the frame.
    static void CompilerCall(Builder&, const Record&);

    // View, whole-resource, data-block and atomic-copy usage reports to the host.
    static uint32_t ViewMipCount(uint32_t viewMips, uint32_t resourceMips, uint32_t mostDetailedMip,
                                 uint64_t width, uint32_t height);
    static void ReportWholeResourceUsage(Builder&, int64_t index, UsageList* list, uint64_t element,
                                         UsageKind* kind, uint64_t id, uint64_t subresource, uint32_t format);
    static void ReportDepthStencilViewUsage(Builder&, int64_t index, UsageList* list, uint64_t element,
                                            const D3DDescriptorDSV& view);
    static void ReportRenderTargetViewUsage(Builder&, int64_t index, UsageList* list, uint64_t element,
                                            const D3DDescriptorRTV& view);
    static void ReportShaderResourceViewUsage(Builder&, int64_t index, UsageList* list, uint64_t element,
                                              const D3D12DescriptorSRV& view);
    static void ReportUnorderedAccessViewUsage(Builder&, int64_t index, UsageList* list, uint64_t element,
                                               const D3D12DescriptorUAV& view, UsageKind* kind);
    static void ReportDataBlock(Builder&, UsageList* list, UsageKind* kind, uint64_t element,
                                const Qor::ByteView& bytes);
    // A new resource's structure, and with sendContents its captured contents, to the host.
    static void ReportResourceContents(Builder&, const D3DResource& resource, bool sendContents);
    static void AtomicCopyBufferUINT64(Builder&, const Record&, uint64_t);
    static void AtomicCopyBufferUINT(Builder&, const Record&, uint64_t);
    // A buffer-to-buffer copy of `size` bytes on the copy record, made the call's record.
    static void ReportBufferCopy(Builder&, uint64_t source, uint64_t sourceOffset, uint64_t destination,
                                 uint64_t destinationOffset, uint64_t size);

    // Resource contents written or resolved by a list or the CPU.
    static void WriteToSubresource(Builder&, const Record&, uint64_t);
    static void WriteBufferImmediate(Builder&, const Record&, uint64_t);
    static void ResolveSubresource(Builder&, const Record&, uint64_t);
    static void ResolveSubresourceRegion(Builder&, const Record&, uint64_t);
    static void ResolveQueryData(Builder&, const Record&, uint64_t);
    static void ReportResolve(Builder&, int64_t index, uint64_t source, uint64_t sourceSubresource,
                              uint64_t destination, uint64_t destinationSubresource, uint32_t format);

    // Shader objects, state objects and the driver extension's pipeline states.
    // The shader made from these bytes (one per distinct bytecode); null for empty bytecode.
    static D3DShader* GetOrCreateShader(Builder&, uint64_t creatorId, uint32_t shaderType,
                                        const std::string& bytecode);
    static void CreateStateObject(Builder&, const Record&, uint64_t);
    static void ExtCreateGraphicsPipelineState(Builder&, const Record&, uint64_t);

    // Binding records of draws and dispatches.
    using RootBindings = D3D12GraphicsCommandList::D3D12RootSignatureBindings;
    static void ReportComputeBindings(Builder&, const D3D12GraphicsCommandList& list);
    static void ReportGraphicsBindings(Builder&, const D3D12GraphicsCommandList& list);
    static void AddRootSignatureMembers(Builder&, UsageRecord* record, UsageName* name,
                                        const d3d_utilities::RootSignatureDesc& desc,
                                        const RootBindings& bindings);
    static void AddRegistersToMember(Builder&, UsageMember* member, uint32_t rangeType, uint32_t visibility,
                                     uint32_t shaderRegister, uint32_t space);
    static void ReportRootDescriptors(Builder&, const d3d_utilities::RootSignatureDesc& desc,
                                      const RootBindings& bindings, UsageList* list,
                                      const std::vector<uint64_t>& sizes);
    static std::vector<uint64_t> RootConstantBufferSizes(const d3d_utilities::RootSignatureDesc& desc,
                                                         const std::vector<const D3DShader*>& shaders);
    static void SetGraphicsInputLayout(Builder&, UsageRecord* record,
                                       const D3D12GraphicsPipelineState* state);
    static void ReportRenderTargetLayout(Builder&, UsageRecord* record, const D3D12GraphicsCommandList& list);
    // The host's code of a primitive topology; 0 for a value without one.
    static uint32_t PrimitiveCode(uint32_t topology);
    static void SetPipelineState1(Builder&, const Record&, uint64_t);
    // A new record under the pipeline's node with the root-signature fields and members; null without one.
    static UsageRecord* _NewBindingRecord(Builder&, const ListUsageState& usage, UsageList* rootDescriptors,
                                          const D3D12RootSignature& signature, uint64_t pipelineId,
                                          const RootBindings& bindings);

    // Clears, texture copies, indirect execution, render passes, meta commands and ray dispatches.
    static void ClearDepthStencilView(Builder&, const Record&, uint64_t);
    static void ClearRenderTargetView(Builder&, const Record&, uint64_t);
    static void ClearUnorderedAccessView(Builder&, const Record&, uint64_t);
    static void CopyTextureRegion(Builder&, const Record&, uint64_t);
    static void ExecuteIndirect(Builder&, const Record&, uint64_t);
    static void BeginRenderPass(Builder&, const Record&, uint64_t);
    static void EndRenderPass(Builder&, const Record&, uint64_t);
    static void ExecuteMetaCommand(Builder&, const Record&, uint64_t);
    static void DispatchRays(Builder&, const Record&, uint64_t);
    // The copy record's "from", first "to" and second "to" lists, each cleared (null without a host).
    struct CopyLists
    {
        UsageList* from;
        UsageList* to;
        UsageList* toBackBuffer;
    };
    static CopyLists ClearCopyLists(Builder&);
    static bool IsSwapChainBuffer(const Builder&, int64_t index, uint64_t id);
    // One resolved subresource pair at `element`: the source into "from", the destination into the
    // back-buffer "to" list when it is a swap-chain buffer, else into the first "to" list.
    static void ReportResolvedPair(Builder&, int64_t index, const CopyLists& lists, uint64_t element,
                                   bool backBuffer, uint64_t source, uint64_t sourceSubresource,
                                   uint64_t destination, uint64_t destinationSubresource, uint32_t format);
    // Binds the clear record's list of a kind (0 render target, 1 depth-stencil, 2 unordered access) to
    // its field, clears it and makes the clear record current.
    static UsageList* StartClear(Builder&, uint32_t kind);
    static void ReportCopyResource(Builder&, int64_t index, uint64_t destination, uint64_t source);
    // A snapshot of the list at the call, whose render-target and depth-stencil usage lists are emptied.
    static std::shared_ptr<D3D12GraphicsCommandList> SnapshotForTargets(Builder&, int64_t index,
                                                                        uint64_t listId);
    // Reports one resolve of a render pass's ending access from `element` on; returns the next element.
    static uint64_t ResolveReport(Builder&, int64_t index, const CopyLists& lists, uint64_t element,
                                  const ::serializer::proto::D3D12::ResolveParameters& resolve);

    // Raytracing bindings and acceleration-structure builds.
    static void
    UpdateDispatchRaysBindings(Builder&, const D3D12GraphicsCommandList& list,
                               const ::serializer::proto::D3D12::PROTO_D3D12_DISPATCH_RAYS_DESC& desc);
    static void BuildRaytracingAccelerationStructure(Builder&, const Record&, uint64_t);

private:
    template <typename M> static void _SetRootSignature(Builder&, const Record&, uint64_t, bool compute);
    template <typename M> static void _SetRootConstants(Builder&, const Record&, uint64_t, bool compute);
    template <typename M> static void _SetDescriptorTable(Builder&, const Record&, uint64_t, bool compute);
    template <typename M>
    static void _SetRootView(Builder&, const Record&, uint64_t, bool compute, uint32_t type);
    template <typename M>
    static void _Work(Builder&, const Record&, uint64_t listOverride, bool compute, const M& message);
    static void _CopyDescriptors(Builder& builder, const Record& record, const DescriptorRanges& destination,
                                 const DescriptorRanges& source, uint32_t heapType);
    static void _NewHeapVersionInFrame(Builder& builder, int64_t index, uint64_t heapId);
    static UsageNode* _AddPipelineNode(Builder& builder, uint64_t id);
    // Links the pipeline node to the node of every given shader that has one.
    static void _LinkShaders(Builder& builder, UsageNode* pipeline,
                             std::initializer_list<const D3DShader*> shaders);
    static void _AddShaderNode(Builder& builder, const D3DShader& shader);
    static void _CreateList(Builder& builder, const Record& record, uint64_t id, uint32_t type,
                            uint64_t initialState, const ::serializer::proto::windows::PROTO_HRESULT* result);
};

} // namespace vastel
