// Pipeline-state creation: plain descriptions, streams and pipeline libraries through the two creators.
#include "capture/convert/Converters.h"
#include "statebuilder/Handlers.h"
#include "statebuilder/PipelineStateTracker.h"

#include "d3d12/id3d12device2_args.pb.h"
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
    return stream.has__cs() && !stream._cs()._pshaderbytecode().empty();
}

} // namespace

void Handlers::_AddPipelineNode(Builder& builder, uint64_t id)
{
    UsageNode* node = builder.m_usageGraph->CreatePipelineNode(id);
    builder.m_pipelineNodes.emplace(id, node);
}

template <typename Args>
void Handlers::CreateComputeState(Builder& builder, uint64_t id, int64_t index, const Args& args)
{
    auto state = std::make_shared<D3D12ComputePipelineState>(static_cast<DXObjectID>(id), index, args);
    builder.StoreObject(id, index, state);
    if (builder.m_usageGraph)
    {
        if (builder.m_cpsoTracker)
            builder.m_cpsoTracker->AddState(id, &state->Desc());
        _AddPipelineNode(builder, id);
    }
}

template <typename Args>
void Handlers::CreateGraphicsState(Builder& builder, uint64_t id, int64_t index, const Args& args)
{
    auto state = std::make_shared<D3D12GraphicsPipelineState>(static_cast<DXObjectID>(id), index, args);
    builder.StoreObject(id, index, state);
    if (builder.m_usageGraph)
    {
        if (builder.m_gpsoTracker)
            builder.m_gpsoTracker->AddState(id, &state->Desc());
        _AddPipelineNode(builder, id);
    }
}

void Handlers::CreateGraphicsPipelineState(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device::CreateGraphicsPipelineState>(record);
    auto& args =
        *builder.m_nativeArgs.New<serializer::D3D12::ID3D12Device::CreateGraphicsPipelineStateArgs>();
    serializer::ConvertCreateGraphicsPipelineStateArgs(builder.m_converterContext, builder.m_nativeArgs,
                                                       message, args);
    CreateGraphicsState(builder, message._pppipelinestate(), Index(record), args);
}

void Handlers::CreateComputePipelineState(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device::CreateComputePipelineState>(record);
    auto& args = *builder.m_nativeArgs.New<serializer::D3D12::ID3D12Device::CreateComputePipelineStateArgs>();
    serializer::ConvertCreateComputePipelineStateArgs(builder.m_converterContext, builder.m_nativeArgs,
                                                      message, args);
    CreateComputeState(builder, message._pppipelinestate(), Index(record), args);
}

void Handlers::CreatePipelineStateFromStream(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12Device2::CreatePipelineState>(record);
    auto& args = *builder.m_nativeArgs.New<serializer::D3D12::ID3D12Device2::CreatePipelineStateArgs>();
    serializer::ConvertCreatePipelineStateArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                               args);
    if (IsComputeStream(message._pdesc()))
        CreateComputeState(builder, message._pppipelinestate(), Index(record), args);
    else
        CreateGraphicsState(builder, message._pppipelinestate(), Index(record), args);
}

void Handlers::LoadGraphicsPipeline(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12PipelineLibrary::LoadGraphicsPipeline>(record);
    if (message._pppipelinestate() == 0)
        return;
    auto& args =
        *builder.m_nativeArgs.New<serializer::D3D12::ID3D12PipelineLibrary::LoadGraphicsPipelineArgs>();
    serializer::ConvertLoadGraphicsPipelineArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                                args);
    CreateGraphicsState(builder, message._pppipelinestate(), Index(record), args);
}

void Handlers::LoadComputePipeline(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12PipelineLibrary::LoadComputePipeline>(record);
    if (message._pppipelinestate() == 0)
        return;
    auto& args =
        *builder.m_nativeArgs.New<serializer::D3D12::ID3D12PipelineLibrary::LoadComputePipelineArgs>();
    serializer::ConvertLoadComputePipelineArgs(builder.m_converterContext, builder.m_nativeArgs, message,
                                               args);
    CreateComputeState(builder, message._pppipelinestate(), Index(record), args);
}

void Handlers::LoadPipeline(Builder& builder, const Record& record, uint64_t)
{
    const auto& message = Message<pd::ID3D12PipelineLibrary1::LoadPipeline>(record);
    if (message._pppipelinestate() == 0)
        return;
    auto& args = *builder.m_nativeArgs.New<serializer::D3D12::ID3D12PipelineLibrary1::LoadPipelineArgs>();
    serializer::ConvertLoadPipelineArgs(builder.m_converterContext, builder.m_nativeArgs, message, args);
    if (IsComputeStream(message._pdesc()))
        CreateComputeState(builder, message._pppipelinestate(), Index(record), args);
    else
        CreateGraphicsState(builder, message._pppipelinestate(), Index(record), args);
}

} // namespace vastel
