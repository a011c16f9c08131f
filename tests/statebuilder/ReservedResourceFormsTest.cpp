// Both creation forms of a reserved resource make the same resource, so its barriers and copies report alike.
#include "ReportsTestSupport.h"

namespace statebuilder_test
{
namespace
{

using namespace reports;

TEST(ReservedResourceForms, TheNewerFormMakesTheResourceItsBarriersAndCopiesReport)
{
    // Call 0 the reserved buffer 0x20, call 1 the committed buffer 0x21; then a barrier and a copy.
    const std::string frame = " { _self: 1 _pdesc { " + Buffer(256) + " } _ppvresource: 0x20 }\n" +
                              Resource(Buffer(256), 0x21) + R"(payload back-buffer 0
call ID3D12GraphicsCommandList::ResourceBarrier { _self: 0x30
  _pbarriers { _transition { _presource: 0x20 _subresource: 4294967295 _stateafter { cast: 2048 } } } }
call ID3D12GraphicsCommandList::CopyBufferRegion { _self: 0x30 _pdstbuffer: 0x21 _psrcbuffer: 0x20
  _srcoffset: 16 _numbytes: 64 }
end
)";
    std::vector<std::string> usages;
    for (const char* form :
         {"ID3D12Device::CreateReservedResource", "ID3D12Device4::CreateReservedResource1"})
    {
        Replay replay;
        replay.Write(std::string("pre-frame-1\ncall ") + form + frame);
        replay.builder->ReplayFrame();
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u) << form;
        const auto resource = At<vastel::D3D12ReservedResource>(*replay.builder, 3, 0x20);
        ASSERT_NE(resource, nullptr) << form;
        EXPECT_EQ(resource->CreationCallIndex(), 0) << form;
        usages.push_back(UsageLines(*replay.host));
        // The barrier and the copy's source name the reserved buffer.
        for (const char* usage : {"$sync, 0, {$res 0x20}", "$copy, 0, {$res 0x20}"})
            EXPECT_NE(usages.back().find(Substituted(usage, Labels(replay))), std::string::npos)
                << form << " lacks " << usage << " in\n"
                << usages.back();
    }
    EXPECT_EQ(usages[0], usages[1]);
}

} // namespace
} // namespace statebuilder_test
