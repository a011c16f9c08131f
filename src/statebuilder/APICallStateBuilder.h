// vastel::APICallStateBuilder: replays a loaded frame into the object model and reports its usage graph.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "capture/FrameDataLoader.h"
#include "capture/convert/NativeArgs.h"
#include "objects/DescriptorTracker.h"
#include "objects/ParsePieces.h"
#include "objects/ResourceContentsCache.h"
#include "objects/ShaderListing.h"
#include "statebuilder/BindingLayoutCache.h"
#include "statebuilder/MetaCommandTable.h"
#include "statebuilder/ReplayStorage.h"
#include "statebuilder/VersionList.h"
#include "vastel/D3D12CommandList.h"
#include "vastel/D3D12CommandSignature.h"
#include "vastel/D3DResource.h"
#include "vastel/IUsageGraphBuilder.h"
#include "vastel/Variant.h"

namespace Qor::StateBuilder
{
class PipelineStateTracker;
}
namespace Qor::Reflection
{
class D3D12TypeTable;
}

namespace vastel
{

// The usage-graph state of one command list (created with the list when a host interface is set).
struct ListUsageState
{
    uint8_t graphicsBindingsChanged = 1;
    uint8_t computeBindingsChanged = 1;
    UsageRecord* graphicsRecord = nullptr;
    UsageRecord* computeRecord = nullptr;
    UsageList* resourceHeaps = nullptr;
    UsageList* samplerHeaps = nullptr;
    UsageList* renderTargets = nullptr;
    UsageList* depthStencil = nullptr;
    UsageList* vertexBuffers = nullptr;
    UsageList* indexBuffer = nullptr;
    UsageList* commands = nullptr;
    UsageList* graphicsRootDescriptors = nullptr;
    UsageList* computeRootDescriptors = nullptr;
    UsageMember* indexBufferMember = nullptr;
    UsageMember* graphicsCommandMembers[2] = {};
    UsageMember* computeCommandMembers[2] = {};
    std::vector<UsageMember*> vertexBufferMembers;
    std::vector<uint64_t> graphicsRootConstantBufferSizes;
    std::vector<uint64_t> computeRootConstantBufferSizes;
};

// A command recorded into a bundle, replayed by ExecuteBundle on the executing list.
struct BundleCommand
{
    uint16_t method = 0;
    uint64_t token = 0;
    const google::protobuf::Message* message = nullptr;
    int64_t index = 0;
};

struct Handlers;

// Whether a value holds a T: the type_info objects compare first, the names only when they differ.
template <typename T> bool Holds(const Qor::CVariantSimpleFlavor& value)
{
    const Qor::CVariantSimpleFlavor::IHolder* held = value.Held();
    return held && held->IsType(typeid(T));
}

class APICallStateBuilder
{
public:
    using VersionMap = VersionList;
    using ObjectVersions = std::map<uint64_t, VersionMap>;

    APICallStateBuilder(const FrameDataLoader* loader, std::shared_ptr<IUsageGraphBuilder> usageGraph);
    ~APICallStateBuilder();
    APICallStateBuilder(const APICallStateBuilder&) = delete;
    APICallStateBuilder& operator=(const APICallStateBuilder&) = delete;

    // Replays both pre-frame lists, the initial resource states, then every frame call. A call whose
    // handler fails is logged with its index and token, counted and skipped; replay goes on.
    void ReplayFrame();
    // Runs the handler of one call; a handler's exception passes through.
    void DispatchCall(const CaptureCallRecord& record);

    // The latest version of the object not after the call index, or the shared empty value.
    const Qor::CVariantSimpleFlavor& FindObject(int64_t callIndex, uint64_t id) const;
    // A copy of the found resource stored at (id, call index); null when the value holds no resource.
    std::shared_ptr<D3DResource> NewResourceVersion(const Qor::CVariantSimpleFlavor& found, int64_t callIndex,
                                                    uint64_t id);
    // Every stored resource version of the id becomes dynamic.
    void MarkResourceDynamic(uint64_t id);
    // A version made in the replay's storage (freed at once when the frame file and every holder are done).
    template <typename T, typename... Args> std::shared_ptr<T> MakeVersion(Args&&... args) const
    {
        return m_storage.Make<T>(std::forward<Args>(args)...);
    }
    // The bytes the replay's storage holds for versions: what the most versions alive at once needed.
    size_t StorageBytes() const { return m_storage.Bytes(); }
    template <typename T> void StoreObject(uint64_t id, int64_t callIndex, const std::shared_ptr<T>& object)
    {
        if constexpr (std::is_base_of_v<D3DResource, T>)
        {
            if (!object->Dynamic())
                m_allVersionsDynamic.erase(id);
            if (object->Keeper() != m_contentsCache)
                object->KeepContentsIn(m_contentsCache);
        }
        m_objects[id][callIndex].Set(object);
    }

    const ObjectVersions& Objects() const { return m_objects; }
    const std::map<uint64_t, uint64_t>& ResourcesByAddress() const { return m_resourceByAddress; }
    const MetaCommandTable* MetaCommandNames() const { return m_metaCommands.get(); }
    const DescriptorTracker& Descriptors() const { return m_descriptorTracker; }
    // The contents computed from writes that this replay's resources keep for reuse.
    const ResourceContentsCache& ContentsCache() const { return *m_contentsCache; }
    // The shaders' listings this replay keeps; its shaders make the others again when asked. The budget is
    // that of the resource contents unless one was given.
    const ListingCache& Listings() const { return *m_listings; }
    std::weak_ptr<const ListingCache> ListingsHandle() const { return m_listings; }
    void LimitListings(uint64_t budgetBytes);
    bool InFrame() const { return m_inFrame; }
    // Calls whose handler failed during replay (each logged); 0 for a frame that replayed whole.
    uint64_t SkippedCallCount() const { return m_skippedCalls; }
    const std::map<uint64_t, ListUsageState>& ListUsage() const { return m_listUsage; }
    const std::vector<const CaptureCallRecord*>& DeferredCompilerCalls() const
    {
        return m_deferredCompilerCalls;
    }

    // The declared stage of a shader type; any value without a stage gives the "undefined" stage.
    ShaderStage* StageHandle(uint32_t shaderType) const;
    // The register class of (type, space), declared on first use. Only with a host interface.
    RegisterClass* RegisterClassFor(int32_t type, uint64_t space);
    ListUsageState CreateListUsage(uint64_t listId);
    // Texts and names of the pipeline states and shaders made so far.
    const BindingLayoutCache& Layouts() const { return m_layouts; }
    // With a host: the render-target outputs and the two depth outputs each shader id writes.
    const std::map<uint64_t, std::vector<uint32_t>>& ShaderRenderTargets() const
    {
        return m_shaderRenderTargets;
    }
    const std::map<uint64_t, std::pair<bool, bool>>& ShaderDepthOutputs() const
    {
        return m_shaderDepthOutputs;
    }

private:
    friend struct Handlers;

    // Whether a value holds a T: the type_info objects compare first, the names only when they differ.
    template <typename T> bool Holds(const Qor::CVariantSimpleFlavor& value)
    {
        const Qor::CVariantSimpleFlavor::IHolder* held = value.Held();
        return held && held->IsType(typeid(T));
    }

    void _DeclareVocabulary();
    UsageMember* _AddMember(UsageRecord* record, UsageName* name, bool written, const char* layout);
    void _ReplayList(const FrameDataLoader::CallList& list);
    void _ReplayContained(const CaptureCallRecord& record);

    // First, so that it goes last: every version below may live in it.
    StorageHandle m_storage;
    NativeArgsArena m_nativeArgs;
    const FrameDataLoader* m_loader;
    ObjectVersions m_objects;
    std::vector<const CaptureCallRecord*> m_deferredCompilerCalls;
    DescriptorTracker m_descriptorTracker;
    std::map<uint64_t, std::vector<BundleCommand>> m_bundleCommands;
    ObjectMap m_converterContext;
    std::map<uint64_t, uint64_t> m_resourceByAddress;
    std::shared_ptr<IUsageGraphBuilder> m_usageGraph;
    // Shared by every resource version stored; views and versions a host keeps may outlive the builder.
    std::shared_ptr<ResourceContentsCache> m_contentsCache;
    // Shared by every shader made, each holding it weakly; shaders a host keeps may outlive the builder.
    std::shared_ptr<ListingCache> m_listings;
    bool m_listingBudgetGiven = false;
    // The recent parse results of every list: draws that come back to a state, and lists that bind the same
    // table, find theirs.
    ParseSharing m_parseSharing;

    // Usage kinds.
    UsageKind* m_kindSRV = nullptr;
    UsageKind* m_kindUAV = nullptr;
    UsageKind* m_kindCBV = nullptr;
    UsageKind* m_kindConst = nullptr;
    UsageKind* m_kindRTV = nullptr;
    UsageKind* m_kindDSV = nullptr;
    UsageKind* m_kindIBV = nullptr;
    UsageKind* m_kindVBV = nullptr;
    UsageKind* m_kindSampler = nullptr;
    UsageKind* m_kindSync = nullptr;
    UsageKind* m_kindCopy = nullptr;
    UsageKind* m_kindArgs = nullptr;
    UsageKind* m_kindCount = nullptr;
    UsageKind* m_kindTlasInput = nullptr;
    UsageKind* m_kindInvalid = nullptr;
    std::map<std::string, UsageKind*> m_metaCommandKinds;
    UsageKind* m_kindStatic = nullptr;
    UsageKind* m_kindHeap = nullptr;
    uint64_t m_codeFormats[7] = {};

    struct ClearRecord
    {
        UsageRecord* record = nullptr;
        UsageName* name = nullptr;
        UsageList* lists[3] = {};
    } m_clear;
    struct ClearViewsRecord
    {
        UsageRecord* record = nullptr;
        UsageName* rtvName = nullptr;
        UsageName* dsvName = nullptr;
        UsageList* lists[2] = {};
    } m_clearViews;
    struct NamedRecord
    {
        UsageRecord* record = nullptr;
        UsageName* name = nullptr;
    } m_sync, m_queryData;
    struct CopyRecord
    {
        UsageRecord* record = nullptr;
        UsageName* from = nullptr;
        UsageName* to = nullptr;
        UsageName* toBackBuffer = nullptr;
        UsageList* backBufferList = nullptr;
    } m_copy;
    UsageNode* m_defaultPipelineNode = nullptr;
    UsageRecord* m_emptyListRecord = nullptr;
    UsageRecord* m_emptyCallRecord = nullptr;
    UsageName* m_nameRTVs = nullptr;
    UsageName* m_nameDSVs = nullptr;
    UsageName* m_nameIBVs = nullptr;
    UsageName* m_nameVBVs = nullptr;
    UsageName* m_nameSlots = nullptr;
    std::map<std::string, UsageName*> m_shaderTableSlots;
    UsageName* m_nameStaticSamplers = nullptr;
    UsageName* m_nameRegisters = nullptr;
    UsageName* m_nameHeapSamplers = nullptr;
    UsageName* m_nameCommands = nullptr;
    UsageName* m_classResource = nullptr;
    UsageName* m_classDataBlock = nullptr;
    ShaderStage* m_stages[8] = {};
    struct InputOutputRecord
    {
        UsageRecord* record = nullptr;
        UsageName* input = nullptr;
        UsageName* output = nullptr;
    } m_inputOutput;
    UsageName* m_nameTlasInput = nullptr;
    UsageList* m_sharedHeapList = nullptr;
    UsageRecord* m_currentCallRecord = nullptr;
    uint64_t m_updateBatch = 0;
    std::unique_ptr<Qor::Reflection::D3D12TypeTable> m_typeTable;

    std::unique_ptr<Qor::StateBuilder::PipelineStateTracker> m_crsTracker;
    std::unique_ptr<Qor::StateBuilder::PipelineStateTracker> m_grsTracker;
    std::unique_ptr<Qor::StateBuilder::PipelineStateTracker> m_gpsoTracker;
    std::unique_ptr<Qor::StateBuilder::PipelineStateTracker> m_cpsoTracker;
    std::map<uint64_t, UsageList*> m_heapNodes;
    std::map<uint64_t, UsageList*> m_rootSignatureNodes;
    std::map<uint64_t, UsageNode*> m_shaderNodes;
    std::map<std::pair<int32_t, uint64_t>, RegisterClass*> m_registerClasses;
    std::map<uint64_t, UsageNode*> m_pipelineNodes;
    UsageKind* m_kindByRootParameterType[5] = {};
    std::map<uint64_t, ListUsageState> m_listUsage;
    uint64_t m_dataBlockCount = 0;
    bool m_inFrame = false;
    std::unique_ptr<MetaCommandTable> m_metaCommands;
    std::map<uint64_t, d3d_utilities::RootSignatureDesc> m_rootSignatureDescs;
    const CaptureCallRecord* m_currentRenderPass = nullptr;
    // One shader per distinct bytecode for the whole replay; pipeline states keep raw pointers.
    std::unordered_map<std::string, std::unique_ptr<D3DShader>> m_shadersByBytecode;
    BindingLayoutCache m_layouts;
    std::vector<uint64_t> m_renderTargetSet;
    InputLayoutWriter* m_renderTargetLayout = nullptr;
    std::map<uint64_t, std::vector<uint32_t>> m_shaderRenderTargets;
    std::map<uint64_t, std::pair<bool, bool>> m_shaderDepthOutputs;

    // The outer map entry of the last lookup (entries are never erased, so the pointer stays valid).
    struct LastFound
    {
        uint64_t id = 0;
        const VersionMap* versions = nullptr;
    };
    mutable LastFound m_lastFound;
    // Ids whose every resource version is dynamic, so that marking them again costs nothing.
    std::unordered_set<uint64_t> m_allVersionsDynamic;
    // Calls skipped because their handler failed; the first few are logged in full.
    uint64_t m_skippedCalls = 0;
    // Depth of nested bundle replays, so that a bundle that runs itself stops.
    uint32_t m_bundleDepth = 0;
};

} // namespace vastel
