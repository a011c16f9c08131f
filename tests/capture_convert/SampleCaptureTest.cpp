// Every converted call of the bundled sample capture, read through the frame data loader, converts.
#include "ConvertTestSupport.h"

#include "capture/FrameDataLoader.h"
#include "dxgi/idxgiswapchain_args.pb.h"

#include <functional>
#include <map>

using namespace convert_test;

namespace
{

using Check = std::function<void(vastel::ObjectMap&, NativeArgsArena&, const google::protobuf::Message&)>;

// A check that converts a message of one call kind and compares a few members with the message.
template <class Message, class Args, class Convert, class Expect>
std::pair<std::string, Check> Kind(Convert convert, Expect expect)
{
    return {Message::descriptor()->full_name(),
            [convert, expect](vastel::ObjectMap& context, NativeArgsArena& arena,
                              const google::protobuf::Message& m)
            {
                const auto& message = static_cast<const Message&>(m);
                Args args;
                ASSERT_EQ(convert(context, arena, message, args), 0);
                expect(message, args);
            }};
}

TEST(SampleCapture, EveryConvertedCallKindConverts)
{
    namespace d = serializer::D3D12::ID3D12Device;
    namespace Device = pd::ID3D12Device;
    const std::map<std::string, Check> checks = {
        Kind<Device::CreateCommittedResource, d::CreateCommittedResourceArgs>(
            serializer::ConvertCreateCommittedResourceArgs,
            [](const auto& m, const auto& a)
            {
                ASSERT_EQ(a.pDesc != nullptr, m.has__pdesc());
                EXPECT_EQ(a.pDesc->Width, m._pdesc()._width());
                EXPECT_EQ(a.pHeapProperties != nullptr, m.has__pheapproperties());
                EXPECT_EQ(a.pOptimizedClearValue != nullptr, m.has__poptimizedclearvalue());
                EXPECT_NE(a.ppvResource, nullptr);
            }),
        Kind<Device::CreateDescriptorHeap, d::CreateDescriptorHeapArgs>(
            serializer::ConvertCreateDescriptorHeapArgs,
            [](const auto& m, const auto& a)
            {
                ASSERT_NE(a.pDescriptorHeapDesc, nullptr);
                EXPECT_EQ(a.pDescriptorHeapDesc->NumDescriptors, m._pdescriptorheapdesc()._numdescriptors());
            }),
        Kind<Device::CreateRootSignature, d::CreateRootSignatureArgs>(
            serializer::ConvertCreateRootSignatureArgs,
            [](const auto& m, const auto& a)
            {
                EXPECT_EQ(a.blobLengthInBytes, m._pblobwithrootsignature().size());
                // The decoded parameters convert one by one, as the root-signature handler does.
                vastel::ObjectMap context;
                NativeArgsArena arena;
                for (const auto& parameter : m._prootparameters())
                {
                    D3D12_ROOT_PARAMETER native{};
                    EXPECT_EQ(serializer::ConvertD3D12_ROOT_PARAMETER(context, arena, parameter, native), 0);
                    EXPECT_EQ(native.ParameterType, serializer::EnumValue(parameter._parametertype()));
                }
                for (const auto& sampler : m._pstaticsamplers())
                {
                    D3D12_STATIC_SAMPLER_DESC native{};
                    EXPECT_EQ(serializer::ConvertD3D12_STATIC_SAMPLER_DESC(context, arena, sampler, native),
                              0);
                }
            }),
        Kind<Device::CreateGraphicsPipelineState, d::CreateGraphicsPipelineStateArgs>(
            serializer::ConvertCreateGraphicsPipelineStateArgs,
            [](const auto& m, const auto& a)
            {
                ASSERT_NE(a.pDesc, nullptr);
                EXPECT_EQ(a.pDesc->VS.BytecodeLength, m._pdesc()._vs()._bytecodelength());
                EXPECT_EQ(a.pDesc->NumRenderTargets, m._pdesc()._numrendertargets());
            }),
        Kind<Device::CreateCommandList, d::CreateCommandListArgs>(
            serializer::ConvertCreateCommandListArgs, [](const auto& m, const auto& a)
            { EXPECT_EQ(a.ppCommandList != nullptr, m.has__ppcommandlist()); }),
        Kind<Device::CreateConstantBufferView, d::CreateConstantBufferViewArgs>(
            serializer::ConvertCreateConstantBufferViewArgs,
            [](const auto& m, const auto& a)
            {
                ASSERT_NE(a.pDesc, nullptr);
                EXPECT_EQ(a.pDesc->SizeInBytes, m._pdesc()._sizeinbytes());
                EXPECT_EQ(a.DestDescriptor.ptr, m._destdescriptor()._offset());
            }),
        Kind<Device::CreateShaderResourceView, d::CreateShaderResourceViewArgs>(
            serializer::ConvertCreateShaderResourceViewArgs, [](const auto& m, const auto& a)
            { EXPECT_EQ(a.DestDescriptor.ptr, m._destdescriptor()._offset()); }),
        Kind<Device::CreateRenderTargetView, d::CreateRenderTargetViewArgs>(
            serializer::ConvertCreateRenderTargetViewArgs,
            [](const auto& m, const auto& a) { EXPECT_EQ(a.pDesc != nullptr, m.has__pdesc()); }),
        Kind<Device::CreateDepthStencilView, d::CreateDepthStencilViewArgs>(
            serializer::ConvertCreateDepthStencilViewArgs,
            [](const auto& m, const auto& a) { EXPECT_EQ(a.pDesc != nullptr, m.has__pdesc()); }),
    };

    vastel::FrameDataLoader loader;
    ASSERT_EQ(loader.Load(VASTEL_SAMPLE_CAPTURE, false), vastel::kLoadOk);
    vastel::ObjectMap context;
    NativeArgsArena arena;
    std::map<std::string, int> converted;
    for (const auto* list :
         {&loader.GetPreFrameCalls1(), &loader.GetPreFrameCalls2(), &loader.GetFrameCalls()})
    {
        for (const vastel::CaptureCallRecord& call : *list)
        {
            ASSERT_NE(call.message, nullptr);
            const std::string& name = call.message->GetDescriptor()->full_name();
            SCOPED_TRACE(name + " at call " + std::to_string(call.index));
            if (auto check = checks.find(name); check != checks.end())
            {
                check->second(context, arena, *call.message);
                ++converted[name];
            }
            else if (const auto* buffer =
                         dynamic_cast<const serializer::proto::DXGI::IDXGISwapChain::GetBuffer*>(
                             call.message))
            {
                D3D12_RESOURCE_DESC desc{};
                EXPECT_EQ(serializer::ConvertD3D12_RESOURCE_DESC(context, arena, buffer->_d312_desc(), desc),
                          0);
                EXPECT_EQ(desc.Width, buffer->_d312_desc()._width());
                ++converted[name];
            }
            else if (const auto* barriers =
                         dynamic_cast<const pd::ID3D12GraphicsCommandList::ResourceBarrier*>(call.message))
            {
                for (const auto& barrier : barriers->_pbarriers())
                {
                    D3D12_RESOURCE_BARRIER native{};
                    EXPECT_EQ(serializer::ConvertD3D12_RESOURCE_BARRIER(context, arena, barrier, native), 0);
                    EXPECT_EQ(native.Transition.StateAfter,
                              serializer::EnumValue(barrier._transition()._stateafter()));
                }
                ++converted[name];
            }
        }
    }
    // The sample holds each of these kinds; none may go unconverted.
    for (const auto& [name, check] : checks)
    {
        EXPECT_GT(converted[name], 0) << name;
    }
    EXPECT_EQ(converted["serializer.proto.D3D12.ID3D12Device.CreateCommittedResource"], 5);
    EXPECT_GT(converted["serializer.proto.DXGI.IDXGISwapChain.GetBuffer"], 0);
    EXPECT_GT(converted["serializer.proto.D3D12.ID3D12GraphicsCommandList.ResourceBarrier"], 0);
}

} // namespace
