// Descriptor creation: views registered in their heaps, heap versions for views made during the frame,
// and render targets resolved from them.
#include <map>
#include <utility>

#include "StateBuilderTestSupport.h"

namespace statebuilder_test
{
namespace
{

using vastel::D3D12DescriptorHeap;
using vastel::D3D12GraphicsCommandList;

// Calls 0-2: a texture, an RTV heap at 0x1000 (increment 32) and a DSV heap at 0x2000; call 3 a list.
constexpr const char* kFrame = R"(
pre-frame-1
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x20 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_TEXTURE2D } _width: 4 _height: 4 _depthorarraysize: 1 _miplevels: 1 }
}
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x80
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_RTV } _numdescriptors: 4 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x1000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x81
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_DSV } _numdescriptors: 1 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x2000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x20 _destdescriptor { _resource: 0x80 _absolute: 0x1000 } }
payload back-buffer 0
)";

// The view made before the frame, at call 4, goes into the heap's existing version. Each of the
// two made after the payload line, at calls 5 and 6, adds a version that holds the earlier views
// plus its own, so the sizes read 1, 2 and 3.
TEST(Views, ViewsMadeDuringTheFrameGoIntoNewHeapVersions)
{
    Replay replay;
    replay.Write(std::string(kFrame) + R"(
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x20 _destdescriptor { _resource: 0x80 _absolute: 0x1020 } }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x20 _destdescriptor { _resource: 0x80 _absolute: 0x1040 } }
end
)");
    replay.builder->ReplayFrame();
    const auto& versions = replay.builder->Objects().at(0x80);
    // One version for everything before the frame plus one for each view made in it. A fourth
    // would mean that the view at call 4 had also made a version.
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(At<D3D12DescriptorHeap>(*replay.builder, 4, 0x80)->CPUDescriptors().size(), 1u);
    EXPECT_EQ(At<D3D12DescriptorHeap>(*replay.builder, 5, 0x80)->CPUDescriptors().size(), 2u);
    EXPECT_EQ(At<D3D12DescriptorHeap>(*replay.builder, 6, 0x80)->CPUDescriptors().size(), 3u);
    // By call 6 the texture that the render-target views refer to counts as dynamic, although no
    // call in the script draws to it or clears it.
    EXPECT_TRUE(At<vastel::D3D12CommittedResource>(*replay.builder, 6, 0x20)->Dynamic());
}

// Views made during the frame and copies into the heaps after them: each version stored at a call answers
// exactly the views it held then, through its lookup and its map, whatever the later versions hold.
TEST(Views, EveryHeapVersionKeepsItsOwnViews)
{
    Replay replay;
    replay.Write(std::string(kFrame) + R"(
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x21 _destdescriptor { _resource: 0x80 _absolute: 0x1020 } }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x22 _destdescriptor { _resource: 0x80 _absolute: 0x1000 } }
call ID3D12Device::CopyDescriptorsSimple { _self: 1 _numdescriptors: 1 _destdescriptorrangestart { _absolute: 0x1040 }
  _srcdescriptorrangestart { _absolute: 0x1020 } _descriptorheapstype { safe: D3D12_DESCRIPTOR_HEAP_TYPE_RTV } }
call ID3D12Device::CreateDepthStencilView { _self: 1 _presource: 0x20 _destdescriptor { _resource: 0x81 _absolute: 0x2000 } }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x23 _destdescriptor { _resource: 0x80 _absolute: 0x1060 } }
call ID3D12Device::CopyDescriptorsSimple { _self: 1 _numdescriptors: 1 _destdescriptorrangestart { _absolute: 0x1000 }
  _srcdescriptorrangestart { _absolute: 0x1060 } _descriptorheapstype { safe: D3D12_DESCRIPTOR_HEAP_TYPE_RTV } }
end
)");
    replay.builder->ReplayFrame();
    // The table addresses versions by call number, from 5 for the first call after the payload
    // line to 10 for the last copy. The views of 0x21, 0x22 and 0x23 must be accepted as well,
    // though the script creates only resource 0x20.
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    using Views = std::map<uint64_t, uint64_t>; // handle to the view's resource
    struct Case
    {
        const char* what;
        // A call number, not a position among the versions: the lookup gives the heap as it stands
        // at that call. Heap 0x81 at call 7 is therefore still the empty one from call 2.
        int64_t index;
        uint64_t heap;
        Views views;
    };
    // A copy changes the version its heap stands at and stores that version again at its call.
    const Case cases[] = {
        {"before the frame", 4, 0x80, {{0x1000, 0x20}}},
        {"a new view", 5, 0x80, {{0x1000, 0x20}, {0x1020, 0x21}}},
        {"an overwritten view, then copied", 7, 0x80, {{0x1000, 0x22}, {0x1020, 0x21}, {0x1040, 0x21}}},
        {"the depth heap before its view", 7, 0x81, {}},
        {"a depth view", 8, 0x81, {{0x2000, 0x20}}},
        {"a copy over a view", 10, 0x80, {{0x1000, 0x23}, {0x1020, 0x21}, {0x1040, 0x21}, {0x1060, 0x23}}},
    };
    for (const Case& c : cases)
    {
        const auto heap = At<D3D12DescriptorHeap>(*replay.builder, c.index, c.heap);
        ASSERT_TRUE(heap) << c.what;
        Views held;
        // as_const selects the const access to the map, so looking at a version cannot alter it. A
        // slot holding a null view is recorded as resource 0, which shows up as a mismatch instead
        // of being dereferenced.
        for (const auto& [handle, view] : std::as_const(*heap).CPUDescriptors())
            held[handle] = view ? static_cast<uint64_t>(view->Resource()) : 0;
        EXPECT_EQ(held, c.views) << c.what;
        for (const auto& [handle, resource] : c.views)
        {
            // The map and the lookup have to agree. FindDescriptor returns a pointer to the slot,
            // so two things are checked before use: that the handle was found and that its slot
            // holds a view.
            const auto* found = heap->FindDescriptor(handle);
            ASSERT_TRUE(found && *found) << c.what;
            EXPECT_EQ(static_cast<uint64_t>((*found)->Resource()), resource) << c.what;
        }
    }
    // Versions share the views that did not change.
    EXPECT_EQ(*At<D3D12DescriptorHeap>(*replay.builder, 5, 0x80)->FindDescriptor(0x1020),
              *At<D3D12DescriptorHeap>(*replay.builder, 10, 0x80)->FindDescriptor(0x1020));
}

// Calls 6 to 9 set the targets of one list in four ways. Handles given one by one are resolved
// separately, and one that lies in no heap is dropped while the call goes on. A range is taken
// from its first handle in steps of the heap's increment: call 9 needs 0x1000 and 0x1020, and
// nothing was created at 0x1020.
TEST(Views, RenderTargetsResolveFromTheirHeapsAndAMissingDepthViewClearsIt)
{
    Replay replay;
    replay.Write(std::string(kFrame) + R"(
call ID3D12Device::CreateDepthStencilView { _self: 1 _presource: 0x20 _destdescriptor { _resource: 0x81 _absolute: 0x2000 } }
call ID3D12GraphicsCommandList::OMSetRenderTargets { _self: 0x30 _numrendertargetdescriptors: 2
  _prendertargetdescriptors { _absolute: 0x1000 } _prendertargetdescriptors { _absolute: 0x9999 }
  _pdepthstencildescriptor { _absolute: 0x2000 } }
call ID3D12GraphicsCommandList::OMSetRenderTargets { _self: 0x30 _numrendertargetdescriptors: 1
  _prendertargetdescriptors { _absolute: 0x1000 } _pdepthstencildescriptor { _absolute: 0x7777 } }
call ID3D12GraphicsCommandList::OMSetRenderTargets { _self: 0x30 _numrendertargetdescriptors: 1
  _prendertargetdescriptors { _absolute: 0x1000 } }
call ID3D12GraphicsCommandList::OMSetRenderTargets { _self: 0x30 _numrendertargetdescriptors: 2
  _rtssinglehandletodescriptorrange: 1 _prendertargetdescriptors { _absolute: 0x1000 } }
end
)");
    replay.builder->ReplayFrame();
    const auto& builder = *replay.builder;
    auto first = At<D3D12GraphicsCommandList>(builder, 6, 0x30);
    ASSERT_EQ(first->RenderTargetViews().size(), 1u); // the handle in no heap is left out
    EXPECT_EQ(first->RenderTargetViews()[0]->CPUHandleAddress(), 0x1000u);
    ASSERT_TRUE(first->DepthStencilView());
    // A depth handle in no heap keeps the view the list had; no depth descriptor clears it.
    EXPECT_EQ(At<D3D12GraphicsCommandList>(builder, 7, 0x30)->DepthStencilView(), first->DepthStencilView());
    // Call 8 passes no depth descriptor at all, unlike call 7, whose handle is present but
    // resolves to nothing. Only the absent one unbinds the depth view.
    EXPECT_FALSE(At<D3D12GraphicsCommandList>(builder, 8, 0x30)->DepthStencilView());
    // A range of two from one handle whose second slot holds no view is refused.
    EXPECT_EQ(builder.SkippedCallCount(), 1u);
}

} // namespace
} // namespace statebuilder_test

namespace statebuilder_test
{
namespace
{

// Call 4 copies two views from 0x3000 to 0x4020, filling 0x4020 and 0x4040. Call 5 copies the view
// at 0x3020 to 0x4000. The handles carry absolute addresses and no heap id, so the source and
// destination heaps have to be found by the address ranges they cover.
TEST(Views, DescriptorCopiesCloneIntoTheDestinationHeapAndReachTheHost)
{
    Replay replay;
    // CopyDescriptors gives no range sizes, which in D3D12 means one descriptor per range. It
    // announces 9 source ranges but lists a single start; the one destination slot is filled from
    // that start, and the call is not skipped.
    replay.Write(R"(
pre-frame-1
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x90 _pdescriptorheapdesc { _numdescriptors: 4 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x3000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x91 _pdescriptorheapdesc { _numdescriptors: 4 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x4000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: 0x20 _destdescriptor { _absolute: 0x3000 } }
call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: 0x21 _destdescriptor { _absolute: 0x3020 } }
payload back-buffer 0
call ID3D12Device::CopyDescriptorsSimple { _self: 1 _numdescriptors: 2 _destdescriptorrangestart { _absolute: 0x4020 }
  _srcdescriptorrangestart { _absolute: 0x3000 } }
call ID3D12Device::CopyDescriptors { _self: 1 _numdestdescriptorranges: 1 _pdestdescriptorrangestarts { _absolute: 0x4000 }
  _numsrcdescriptorranges: 9 _psrcdescriptorrangestarts { _absolute: 0x3020 } }
end
)");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    auto heap = At<D3D12DescriptorHeap>(*replay.builder, 5, 0x91);
    ASSERT_TRUE(heap);
    const auto& descriptors = heap->CPUDescriptors();
    ASSERT_EQ(descriptors.size(), 3u);
    EXPECT_EQ(descriptors.at(0x4000)->Resource(), 0x21);
    EXPECT_EQ(descriptors.at(0x4020)->Resource(), 0x20);
    EXPECT_EQ(descriptors.at(0x4040)->Resource(), 0x21);
    // The version is stored at the first copy's call too, not only at the last one.
    EXPECT_TRUE(replay.builder->Objects().at(0x91).count(4));
    const std::string to = ResultLabel(*replay.host, "CreateNode(0)", 7); // the second heap's list
    const std::string from = ResultLabel(*replay.host, "CreateNode(0)", 6);
    const std::string listing = replay.host->Listing();
    // The host is told slots, not addresses: destination slot, source list, source slot and count,
    // with 0x4020 becoming (0x4020 - 0x4000) / 32 = 1. The copy of two descriptors reaches it as
    // two copies of one. Each line is searched for separately, so their order is not checked.
    for (const std::string& copy :
         {to + ".CopyFrom(1, " + from + ", 0, 1)", to + ".CopyFrom(2, " + from + ", 1, 1)",
          to + ".CopyFrom(0, " + from + ", 1, 1)"})
        EXPECT_NE(listing.find(copy), std::string::npos) << copy;
}

} // namespace
} // namespace statebuilder_test
