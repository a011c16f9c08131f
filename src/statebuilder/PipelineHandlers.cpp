// Pipeline-state and state-object creation: plain descriptions, streams, pipeline libraries and the driver
// extension through the two creators, with the shader objects of their stages.
#include "capture/convert/Converters.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/PipelineStateTracker.h"
#include "vastel/D3D12StateObject.h"

#include "d3d12/id3d12device2_args.pb.h"
#include "d3d12/id3d12device5_args.pb.h"
#include "d3d12/id3d12device_args.pb.h"
#include "d3d12/id3d12pipelinelibrary1_args.pb.h"
#include "d3d12/id3d12pipelinelibrary_args.pb.h"

namespace vastel
{

namespace pd = ::serializer::proto::D3D12;

namespace
{

// A stream describes a compute state when it carries compute shader bytes.
bool IsComputeStream(const pd::PROTO_D3D12_PIPELINE_STATE_STREAM_DESC& stream)
{
    // Presence alone does not decide: a stream may carry a compute entry with no bytes, and that
    // one goes to the graphics creator.
    return stream.has__cs() && !stream._cs()._pshaderbytecode().empty();
}

} // namespace

// Needs a usage graph, so callers test m_usageGraph first. emplace does not overwrite, so an id
// already in the map keeps its earlier entry.
UsageNode* Handlers::_AddPipelineNode(Builder& builder, uint64_t id)
{
    UsageNode* node = builder.m_usageGraph->CreatePipelineNode(id);
    builder.m_pipelineNodes.emplace(id, node);
    return node;
}

// Takes the stages as they come: a null pointer is a stage without a shader, and a shader with no
// node in m_shaderNodes is passed over. Nodes are found by shader id, so the shaders must have
// been created before this runs.
void Handlers::_LinkShaders(Builder& builder, UsageNode* pipeline,
                            std::initializer_list<const D3DShader*> shaders)
{
    for (const D3DShader* shader : shaders)
        if (shader)
            if (const auto found = builder.m_shaderNodes.find(shader->Id());
                found != builder.m_shaderNodes.end())
                pipeline->Link(found->second);
}

// Desc is the recorded description and Args the converted arguments, which lets plain, stream and
// library calls share this body. The state is stored with or without a usage graph; the tracker
// and the node need one.
template <typename Desc, typename Args>
void Handlers::CreateComputeState(Builder& builder, uint64_t id, int64_t index, const Desc& desc,
                                  const Args& args)
{
    auto state = std::make_shared<D3D12ComputePipelineState>(static_cast<DXObjectID>(id), index, args);
    state->CS() = GetOrCreateShader(builder, id, 10, desc._cs()._pshaderbytecode());
    builder.StoreObject(id, index, state);
    if (builder.m_usageGraph)
    {
        // The tracker gets the address of the description inside the state, so the state has to
        // stay alive for as long as the tracker uses it. It was handed to the builder just above.
        if (builder.m_cpsoTracker)
            builder.m_cpsoTracker->AddState(id, &state->Desc());
        UsageNode* node = _AddPipelineNode(builder, id);
        _LinkShaders(builder, node, {state->CS()});
    }
}

// Graphics counterpart of CreateComputeState, with the same split between recorded description and
// converted arguments, plus the input layout and five shader stages.
template <typename Desc, typename Args>
void Handlers::CreateGraphicsState(Builder& builder, uint64_t id, int64_t index, const Desc& desc,
                                   const Args& args)
{
    auto state = std::make_shared<D3D12GraphicsPipelineState>(static_cast<DXObjectID>(id), index, args);
    builder.StoreObject(id, index, state);
    // Read from the state and not from the message, so plain and stream descriptions give the
    // layout in the same native form.
    const D3D12_INPUT_LAYOUT_DESC& layout = state->Desc().InputLayout;
    builder.m_layouts.AddInputLayout(id, layout.pInputElementDescs, layout.NumElements);
    // A stage missing from the message reads as empty bytecode, because protobuf returns a default
    // message for an unset field, so no presence test is needed. The stages are set after
    // StoreObject but on the same shared state.
    state->VS() = GetOrCreateShader(builder, id, 1, desc._vs()._pshaderbytecode());
    state->PS() = GetOrCreateShader(builder, id, 8, desc._ps()._pshaderbytecode());
    state->DS() = GetOrCreateShader(builder, id, 4, desc._ds()._pshaderbytecode());
    state->HS() = GetOrCreateShader(builder, id, 3, desc._hs()._pshaderbytecode());
    state->GS() = GetOrCreateShader(builder, id, 5, desc._gs()._pshaderbytecode());
    if (builder.m_usageGraph)
    {
        if (builder.m_gpsoTracker)
            builder.m_gpsoTracker->AddState(id, &state->Desc());
        UsageNode* node = _AddPipelineNode(builder, id);
        // Follows the five assignments above because the links are made from the pointers they
        // set; null stages are skipped.
        _LinkShaders(builder, node, {state->VS(), state->PS(), state->DS(), state->HS(), state->GS()});
    }
}

void Handlers::CreateGraphicsPipelineState(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device::CreateGraphicsPipelineState>(record);
    // The arguments are allocated in the builder's arena and not on the stack, so pointers into
    // the converted description remain good after this handler returns. The other pipeline
    // handlers do the same.
    auto& args =
        *builder.m_nativeArgs.New<serializer::D3D12::ID3D12Device::CreateGraphicsPipelineStateArgs>();
    serializer::ConvertCreateGraphicsPipelineStateArgs(builder.m_converterContext, builder.m_nativeArgs,
                                                       message, args);
    // Both forms are passed on: the creator builds the state from the converted arguments but
    // takes the shader bytes from the recorded description.
    CreateGraphicsState(builder, message._pppipelinestate(), Index(record), message._pdesc(), args);
}

void Handlers::CreateComputePipelineState(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device::CreateComputePipelineState>(record);
    auto& args = *builder.m_nativeArgs.New<serializer::D3D12::ID3D12Device::CreateComputePipelineStateArgs>();
    serializer::ConvertCreateComputePipelineStateArgs(builder.m_converterContext, builder.m_nativeArgs,
                                                      message, args);
    CreateComputeState(builder, message._pppipelinestate(), Index(record), message._pdesc(), args);
}

void Handlers::CreatePipelineStateFromStream(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device2::CreatePipelineState>(record);
    auto& args = *builder.m_nativeArgs.New<serializer::D3D12::ID3D12Device2::CreatePipelineStateArgs>();
    serializer::ConvertCreatePipelineStateArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                               args);
    // One call creates both kinds of pipeline and does not name the kind, so the recorded stream
    // decides.
    if (IsComputeStream(message._pdesc()))
        CreateComputeState(builder, message._pppipelinestate(), Index(record), message._pdesc(), args);
    else
        CreateGraphicsState(builder, message._pppipelinestate(), Index(record), message._pdesc(), args);
}

void Handlers::LoadGraphicsPipeline(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12PipelineLibrary::LoadGraphicsPipeline>(record);
    // A load fails when the library has no matching pipeline, and then there is no object. Without
    // this return a state would be stored under id 0.
    if (message._pppipelinestate() == 0)
        return;
    auto& args =
        *builder.m_nativeArgs.New<serializer::D3D12::ID3D12PipelineLibrary::LoadGraphicsPipelineArgs>();
    serializer::ConvertLoadGraphicsPipelineArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                args);
    CreateGraphicsState(builder, message._pppipelinestate(), Index(record), message._pdesc(), args);
}

void Handlers::LoadComputePipeline(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12PipelineLibrary::LoadComputePipeline>(record);
    // Tested before the arena allocation, so a failed load takes no memory there.
    if (message._pppipelinestate() == 0)
        return;
    auto& args =
        *builder.m_nativeArgs.New<serializer::D3D12::ID3D12PipelineLibrary::LoadComputePipelineArgs>();
    serializer::ConvertLoadComputePipelineArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                               args);
    CreateComputeState(builder, message._pppipelinestate(), Index(record), message._pdesc(), args);
}

void Handlers::LoadPipeline(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12PipelineLibrary1::LoadPipeline>(record);
    if (message._pppipelinestate() == 0)
        return;
    auto& args = *builder.m_nativeArgs.New<serializer::D3D12::ID3D12PipelineLibrary1::LoadPipelineArgs>();
    serializer::ConvertLoadPipelineArgs(builder.m_converterContext, builder.m_nativeArgs, message, args);
    // The same test as in CreatePipelineStateFromStream, so a stream gives the same kind of state
    // whether it was created or loaded.
    if (IsComputeStream(message._pdesc()))
        CreateComputeState(builder, message._pppipelinestate(), Index(record), message._pdesc(), args);
    else
        CreateGraphicsState(builder, message._pppipelinestate(), Index(record), message._pdesc(), args);
}

void Handlers::ExtCreateGraphicsPipelineState(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<::serializer::proto::vrx12ext::CreateGraphicsPipelineState>(record);
    auto& args = *builder.m_nativeArgs.New<serializer::vrx12ext::CreateGraphicsPipelineStateArgs>();
    serializer::ConvertExtCreateGraphicsPipelineStateArgs(builder.m_converterContext, builder.m_nativeArgs,
                                                          message, args);
    CreateGraphicsState(builder, message._pppipelinestate(), Index(record), message._pdesc(), args);
}

void Handlers::CreateStateObject(Builder& builder, const Record& record, uint64_t)
{
    // Unlike the pipeline creators, this one stores nothing without a usage graph, so the state
    // object's id then stays unknown to the builder.
    if (!builder.m_usageGraph)
        return;
    const auto& message = Message<pd::ID3D12Device5::CreateStateObject>(record);
    const uint64_t id = message._ppstateobject();
    // No arguments are converted here: the state object is built from the address of the recorded
    // message.
    auto state = std::make_shared<D3D12StateObject>(static_cast<DXObjectID>(id), Index(record), &message);
    builder.StoreObject(id, Index(record), state);
    UsageNode* node = _AddPipelineNode(builder, id);
    // Every recorded subobject is read; the recorded count is not trusted.
    for (const auto& subobject : message._pdesc()._psubobjects())
        if (subobject.has__dxil_library())
            state->DxilLibrary() = GetOrCreateShader(
                builder, id, 11, subobject._dxil_library()._dxillibrary()._pshaderbytecode());
    // Runs after the loop, so one link is made, to the library assigned last. With no library
    // subobject, a null pointer is skipped and the node stays without a shader link.
    _LinkShaders(builder, node, {state->DxilLibrary()});
}

} // namespace vastel
