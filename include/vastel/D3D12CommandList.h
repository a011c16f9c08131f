// Replayed command lists: the state a list has bound at one point of the frame, copied as snapshots.
#pragma once

#include <array>
#include <concepts>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "vastel/D3D12DescriptorHeap.h"
#include "vastel/D3D12PipelineState.h"
#include "vastel/D3D12RootSignature.h"
#include "vastel/D3D12StateObject.h"
#include "vastel/SharedBlock.h"

namespace vastel
{

// A captured GPU address is a resource and an offset into it.
struct D3D12VertexBufferView
{
    DXObjectID Resource{};
    uint64_t Offset = 0;
    uint32_t SizeInBytes = 0;
    uint32_t StrideInBytes = 0;
};

struct D3D12IndexBufferView
{
    DXObjectID Resource{};
    uint64_t Offset = 0;
    uint32_t SizeInBytes = 0;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
};

// The argument of an indirect draw or dispatch: the values in the order of the API's argument structure.
struct IndirectArgument
{
    uint32_t ArgumentType = 0; // D3D12_INDIRECT_ARGUMENT_TYPE: 0 draw, 1 indexed draw, 2 dispatch
    uint32_t Arguments[5] = {};
};

class VASTEL_API D3D12CommandList : public DXObject
{
public:
    // From a CreateCommandList record; only the list type is read.
    template <typename Args>
    requires requires(const Args& a)
    {
        {
            a.type
            } -> std::convertible_to<uint32_t>;
    }
    D3D12CommandList(DXObjectID id, int64_t creationCallIndex, const Args& args)
        : D3D12CommandList(id, creationCallIndex, static_cast<D3D12_COMMAND_LIST_TYPE>(_RawType(args.type)))
    {
    }
    D3D12CommandList(DXObjectID id, int64_t creationCallIndex, D3D12_COMMAND_LIST_TYPE type);
    D3D12CommandList(const D3D12CommandList& other);
    D3D12CommandList& operator=(const D3D12CommandList&) = delete;
    ~D3D12CommandList() override;

    DXObjectType Type() const override;
    // Always null: the bound pipeline states are on the graphics list.
    virtual const D3D12PipelineState* PipelineState() const;

    D3D12_COMMAND_LIST_TYPE ListType() const;
    uint32_t ListTypeValue() const { return m_listType; }

protected:
    // The record's type as stored, without loading a value the enumeration may not hold.
    template <typename T> static uint32_t _RawType(const T& type)
    {
        static_assert(sizeof(T) == sizeof(uint32_t));
        uint32_t raw;
        std::memcpy(&raw, &type, sizeof(raw));
        return raw;
    }

private:
    // Kept as a number: a capture may hold a type the API does not name.
    uint32_t m_listType;
};

class VASTEL_API D3D12GraphicsCommandList : public D3D12CommandList
{
public:
    // Root arguments a list has set, by root parameter index.
    class VASTEL_API D3D12RootSignatureBindings
    {
    public:
        struct RootParameter
        {
            struct View
            {
                ShaderRegisterDesc Register;
                uint64_t Offset = 0;
                DXObjectID Resource{};
            };

            uint32_t Type = 0; // D3D12_ROOT_PARAMETER_TYPE
            uint32_t Constants[64] = {};
            View BoundView;
            uint64_t TableHandle = 0;
            // The heap version bound when the table was set, held by the binding: it stays after the list
            // binds other heaps and after the frame file closes, for as long as a binding names it.
            std::shared_ptr<const D3D12DescriptorHeap> Heap;
        };

        using Map = std::map<uint32_t, RootParameter>;
        using iterator = Map::iterator;
        using const_iterator = Map::const_iterator;

        RootParameter& operator[](uint32_t index) { return m_parameters[index]; }
        iterator find(uint32_t index) { return m_parameters.find(index); }
        const_iterator find(uint32_t index) const { return m_parameters.find(index); }
        iterator begin() { return m_parameters.begin(); }
        iterator end() { return m_parameters.end(); }
        const_iterator begin() const { return m_parameters.begin(); }
        const_iterator end() const { return m_parameters.end(); }
        size_t size() const { return m_parameters.size(); }
        bool empty() const { return m_parameters.empty(); }
        size_t count(uint32_t index) const { return m_parameters.count(index); }
        size_t erase(uint32_t index) { return m_parameters.erase(index); }
        void clear() { m_parameters.clear(); }

    private:
        Map m_parameters;
    };

    struct ShadingRate
    {
        D3D12_SHADING_RATE BaseRate{};
        D3D12_SHADING_RATE_COMBINER Combiners[2] = {};
    };

    using RootParameter = D3D12RootSignatureBindings::RootParameter;
    using RenderTargetList = std::vector<std::shared_ptr<const D3DDescriptorRTV>>;
    using HeapSlots = std::array<std::shared_ptr<D3D12DescriptorHeap>, 4>;

    template <typename Args>
    requires requires(const Args& a)
    {
        {
            a.type
            } -> std::convertible_to<uint32_t>;
    }
    D3D12GraphicsCommandList(DXObjectID id, int64_t creationCallIndex, const Args& args)
        : D3D12GraphicsCommandList(id, creationCallIndex,
                                   static_cast<D3D12_COMMAND_LIST_TYPE>(_RawType(args.type)))
    {
    }
    D3D12GraphicsCommandList(DXObjectID id, int64_t creationCallIndex, D3D12_COMMAND_LIST_TYPE type);
    // The snapshot: shares the bound objects and the immutable bound states, copies the rest.
    D3D12GraphicsCommandList(const D3D12GraphicsCommandList& other);
    D3D12GraphicsCommandList& operator=(const D3D12GraphicsCommandList&) = delete;
    ~D3D12GraphicsCommandList() override;

    // What a list hands out it holds itself: the pipeline states, the state object, the root signatures,
    // the views, the bound heaps (GetDescriptorHeaps) and the heaps of the table bindings, and the resolved
    // descriptors live as long as the list does, also after the frame file closes; a pointer or reference
    // stays valid until a call on this list replaces what it names. What those objects' headers tie to the
    // frame file (a pipeline state's shaders and bytecode, a state object's message and library) stays tied
    // to it.
    virtual const D3D12GraphicsPipelineState* GraphicsPipelineState() const;
    virtual const D3D12ComputePipelineState* ComputePipelineState() const;
    virtual const D3D12StateObject* StateObject() const;
    virtual const std::vector<D3D12VertexBufferView>& VertexBuffersBySlot() const;
    virtual const D3D12IndexBufferView& IndexBuffer() const;
    virtual D3D_PRIMITIVE_TOPOLOGY PrimitiveTopology() const;
    virtual std::pair<float, float> DepthBounds() const;
    virtual uint32_t ViewInstanceMask() const;
    virtual const std::vector<D3D12_SAMPLE_POSITION>& SamplePositions() const;
    virtual const RenderTargetList& RenderTargetViews() const;
    virtual const std::shared_ptr<const D3DDescriptorDSV>& DepthStencilView() const;
    virtual const std::vector<D3D12_VIEWPORT>& Viewports() const;
    virtual const std::vector<RECT>& ScissorRects() const;
    virtual const std::array<float, 4>& BlendFactor() const;
    virtual uint32_t StencilRef() const;
    virtual const std::vector<D3D12_STREAM_OUTPUT_BUFFER_VIEW>& StreamOutTargetsBySlot() const;
    virtual const D3D12RootSignature* GraphicsRootSignature() const;
    virtual const D3D12RootSignature* ComputeRootSignature() const;
    virtual const D3D12RootSignatureBindings& GraphicsRootSignatureBindings() const;
    virtual const D3D12RootSignatureBindings& ComputeRootSignatureBindings() const;
    virtual const std::pair<DXObjectID, DXObjectID>& GetCopyResource() const;
    virtual const std::vector<ShaderParameter>& GetShaderParameters() const;
    virtual const IndirectArgument& GetIndirectArgument() const;
    virtual const ShadingRate& GetShadingRate() const;

    ApiGroup GetApiGroup() const;
    const std::vector<ShaderDescriptor>& GetDescriptors() const;
    const std::vector<RootParameter::View>& GetUsedRootParameters() const;
    const std::shared_ptr<D3D12DescriptorHeap>* GetDescriptorHeaps() const;
    bool IsBundle() const;
    D3D12RootSignatureBindings& GraphicsRootSignatureBindings();
    D3D12RootSignatureBindings& ComputeRootSignatureBindings();

    // A parse's shared pieces, the sharing of recent ones that the replay gives its lists, and the reader
    // through which the library's own code reads the pieces: defined by the library alone.
    struct ParseResult;
    class ParseSharing;
    struct ParseReader;

    // Resolves the bound root signature's tables and root arguments into what the bound shaders use. Each
    // root argument's and each table's share of the result is found again while what it reads is the same,
    // among the list's own recent results or, given a sharing (the replay gives one to every list of a
    // frame), among those of every list given it.
    void ParseDescriptors(bool compute, const D3D12RootSignature* rootSignature,
                          const D3D12RootSignatureBindings* overrides);
    void ParseDescriptors(bool compute, const D3D12RootSignature* rootSignature,
                          const D3D12RootSignatureBindings* overrides, ParseSharing& sharing);
    // The state of a new or reset list; pipeline states, state object, list type, view-instance mask
    // and indirect argument stay.
    void Clear();

    void SetGraphicsPipelineState(const std::shared_ptr<D3D12GraphicsPipelineState>& state);
    void SetComputePipelineState(const std::shared_ptr<D3D12ComputePipelineState>& state);
    void SetStateObject(const std::shared_ptr<D3D12StateObject>& stateObject);
    void SetDepthStencilView(const std::shared_ptr<const D3DDescriptorDSV>& view);
    void SetGraphicsRootSignature(const std::shared_ptr<D3D12RootSignature>& rootSignature);
    void SetComputeRootSignature(const std::shared_ptr<D3D12RootSignature>& rootSignature);
    void SetDescriptorHeaps(const std::vector<std::shared_ptr<D3D12DescriptorHeap>>& heaps);
    void SetVertexBuffers(const std::vector<D3D12VertexBufferView>& views);
    void SetVertexBufferBySlot(uint64_t slot, const D3D12VertexBufferView& view);
    void SetIndexBuffer(const D3D12IndexBufferView& view);
    void SetPrimitiveTopology(const D3D_PRIMITIVE_TOPOLOGY& topology);
    void SetRenderTargetViews(const RenderTargetList& views);
    void SetViewports(const std::vector<D3D12_VIEWPORT>& viewports);
    void SetScissorRects(const std::vector<RECT>& rects);
    void SetBlendFactor(const std::array<float, 4>& factor);
    void SetStencilRef(uint32_t stencilRef);
    void SetViewInstanceMask(uint32_t mask);
    void SetDepthBounds(float min, float max);
    void SetSamplePositions(std::vector<D3D12_SAMPLE_POSITION>&& positions);
    void SetShadingRate(D3D12_SHADING_RATE rate, const std::array<D3D12_SHADING_RATE_COMBINER, 2>& combiners);
    void SetStreamOutTargets(const std::vector<D3D12_STREAM_OUTPUT_BUFFER_VIEW>& targets);
    void SetStreamOutTargetBySlot(uint64_t slot, const D3D12_STREAM_OUTPUT_BUFFER_VIEW& view);
    void SetIndirectArgument(const IndirectArgument& argument);
    void CopyResource(DXObjectID destination, DXObjectID source);

    // Slots are captured values; a larger one is refused rather than growing a list without bound.
    static constexpr uint64_t kMaxVertexBufferSlots = D3D12_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
    static constexpr uint64_t kMaxStreamOutSlots = D3D12_SO_BUFFER_SLOT_COUNT;
    // Root signatures are captured: one ParseDescriptors looks up at most this many table descriptors
    // of registers the bound shaders declare, so a hostile signature cannot stall every draw while
    // every legal one is resolved whole.
    static constexpr uint64_t kMaxDescriptorsExaminedPerParse = 1u << 16;

private:
    friend struct ParseReader;

    // A list's own recent results, for parses given no sharing; a snapshot starts without.
    struct OwnSharing
    {
        OwnSharing() = default;
        OwnSharing(const OwnSharing&) {}
        OwnSharing& operator=(const OwnSharing&) = delete;
        std::shared_ptr<ParseSharing> Held;
    };

    // The bound objects, one block that a snapshot shares and a binding replaces.
    struct BoundObjects
    {
        std::shared_ptr<D3D12GraphicsPipelineState> GraphicsPipeline;
        std::shared_ptr<D3D12ComputePipelineState> ComputePipeline;
        std::shared_ptr<D3D12StateObject> StateObject;
        std::shared_ptr<const D3DDescriptorDSV> DepthStencil;
        std::shared_ptr<D3D12RootSignature> GraphicsRootSignature;
        std::shared_ptr<D3D12RootSignature> ComputeRootSignature;
    };
    // The state few calls set, one block that a snapshot shares and a setter copies.
    struct SeldomSet
    {
        IndirectArgument Indirect;
        std::pair<float, float> DepthBounds{0.0f, 1.0f};
        uint32_t ViewInstanceMask = 0;
        std::vector<D3D12_SAMPLE_POSITION> SamplePositions;
        ShadingRate Shading;
        std::vector<D3D12_STREAM_OUTPUT_BUFFER_VIEW> StreamOutTargets;
    };

    void _Parse(bool compute, const D3D12RootSignature& rootSignature,
                const D3D12RootSignatureBindings* overrides, ParseSharing& sharing);
    // The stage shaders of the bound pipeline by slot (vertex, pixel, domain, hull, geometry; compute in the
    // first), null where a stage takes no part.
    void _BoundStages(bool compute, const D3DShader* (&stages)[5]) const;

    SharedBlock<BoundObjects> m_bound;
    std::shared_ptr<const std::vector<D3D12VertexBufferView>> m_vertexBuffers;
    std::shared_ptr<const D3D12IndexBufferView> m_indexBuffer;
    D3D_PRIMITIVE_TOPOLOGY m_topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    SharedBlock<HeapSlots> m_descriptorHeaps;
    std::shared_ptr<const RenderTargetList> m_renderTargets;
    std::shared_ptr<const std::vector<D3D12_VIEWPORT>> m_viewports;
    std::shared_ptr<const std::vector<RECT>> m_scissorRects;
    std::shared_ptr<const std::array<float, 4>> m_blendFactor;
    // Snapshots share every block below with the list they copy; a setter replaces only the block it
    // changes, and the root arguments are copied only when written while shared.
    std::shared_ptr<const ParseResult> m_parsed;
    uint32_t m_stencilRef = 0;
    std::pair<DXObjectID, DXObjectID> m_copyResource{};
    SharedBlock<SeldomSet> m_seldom;
    SharedBlock<D3D12RootSignatureBindings> m_graphicsBindings;
    SharedBlock<D3D12RootSignatureBindings> m_computeBindings;
    ApiGroup m_apiGroup = ApiGroup::None;
    OwnSharing m_ownSharing;
};

} // namespace vastel
