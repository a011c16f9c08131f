// Converters of resource and heap creation, texture copies, subresource writes and descriptor copies.
#include "ConvertTestSupport.h"

using namespace convert_test;

namespace
{

class ResourceConverters : public ConvertTest
{
};

void FillResourceDesc(pd::PROTO_D3D12_RESOURCE_DESC* desc)
{
    SetEnum(desc->mutable__dimension(), D3D12_RESOURCE_DIMENSION_TEXTURE2D);
    desc->set__alignment(65536);
    desc->set__width(1920);
    desc->set__height(1080);
    desc->set__depthorarraysize(6);
    desc->set__miplevels(11);
    SetEnum(desc->mutable__format(), DXGI_FORMAT_R8G8B8A8_UNORM);
    desc->mutable__sampledesc()->set__count(4);
    desc->mutable__sampledesc()->set__quality(2);
    SetEnum(desc->mutable__layout(), D3D12_TEXTURE_LAYOUT_64KB_UNDEFINED_SWIZZLE);
    SetEnum(desc->mutable__flags(),
            D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
}

// The message and record types of a call converter.
template <class F> struct ConverterOf;
template <class Message, class Args>
struct ConverterOf<int (*)(vastel::ObjectMap&, NativeArgsArena&, const Message&, Args&)>
{
    using MessageType = Message;
    using ArgsType = Args;
};

// Converts an empty message into a cleared record; true when every byte stays zero.
template <auto Convert> bool EmptyMessageGivesZeros(vastel::ObjectMap& context, NativeArgsArena& arena)
{
    using Types = ConverterOf<decltype(Convert)>;
    typename Types::ArgsType args;
    Clear(args);
    Convert(context, arena, typename Types::MessageType{}, args);
    return AllZero(args);
}

TEST_F(ResourceConverters, AbsentFieldsGiveZerosAndNulls)
{
    struct Case
    {
        const char* call;
        bool (*emptyGivesZeros)(vastel::ObjectMap&, NativeArgsArena&);
    };
    const Case cases[] = {
        {"CreateCommittedResource", &EmptyMessageGivesZeros<&serializer::ConvertCreateCommittedResourceArgs>},
        {"CreatePlacedResource", &EmptyMessageGivesZeros<&serializer::ConvertCreatePlacedResourceArgs>},
        {"CreateReservedResource", &EmptyMessageGivesZeros<&serializer::ConvertCreateReservedResourceArgs>},
        {"CreateDescriptorHeap", &EmptyMessageGivesZeros<&serializer::ConvertCreateDescriptorHeapArgs>},
        {"CopyTextureRegion", &EmptyMessageGivesZeros<&serializer::ConvertCopyTextureRegionArgs>},
        {"WriteToSubresource", &EmptyMessageGivesZeros<&serializer::ConvertWriteToSubresourceArgs>},
        {"CopyDescriptors", &EmptyMessageGivesZeros<&serializer::ConvertCopyDescriptorsArgs>},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.emptyGivesZeros(m_context, m_arena)) << c.call;
    }
}

TEST_F(ResourceConverters, PlacedAndReservedResources)
{
    pd::ID3D12Device::CreatePlacedResource placed;
    placed.set__pheap(0x77);
    placed.set__heapoffset(1 << 20);
    FillResourceDesc(placed.mutable__pdesc());
    placed.mutable__pdesc()->set__depthorarraysize(65537); // the native member keeps the low 16 bits
    SetEnum(placed.mutable__initialstate(), D3D12_RESOURCE_STATE_COPY_DEST);
    SetGuid(placed.mutable__riid(), kSampleGuid);
    placed.set__ppvresource(9);
    serializer::D3D12::ID3D12Device::CreatePlacedResourceArgs args;
    serializer::ConvertCreatePlacedResourceArgs(m_context, m_arena, placed, args);
    EXPECT_EQ(args.pHeap, nullptr);
    EXPECT_EQ(args.HeapOffset, 1u << 20);
    ASSERT_NE(args.pDesc, nullptr);
    EXPECT_EQ(args.pDesc->DepthOrArraySize, 1);
    EXPECT_EQ(args.InitialState, D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(args.pOptimizedClearValue, nullptr);
    EXPECT_TRUE(SameGuid(args.riid, kSampleGuid));
    ASSERT_NE(args.ppvResource, nullptr);

    pd::ID3D12Device::CreateDescriptorHeap heapMessage;
    auto* heapDesc = heapMessage.mutable__pdescriptorheapdesc();
    SetEnum(heapDesc->mutable__type(), D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    heapDesc->set__numdescriptors(2048);
    SetEnum(heapDesc->mutable__flags(), D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE);
    heapDesc->set__nodemask(1);
    heapMessage.set__ppvheap(3);
    heapMessage.set__cpu_descriptor_handle_for_heap_start_ptr(0x1000);
    serializer::D3D12::ID3D12Device::CreateDescriptorHeapArgs heap;
    serializer::ConvertCreateDescriptorHeapArgs(m_context, m_arena, heapMessage, heap);
    ASSERT_NE(heap.pDescriptorHeapDesc, nullptr);
    EXPECT_EQ(heap.pDescriptorHeapDesc->Type, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    EXPECT_EQ(heap.pDescriptorHeapDesc->NumDescriptors, 2048u);
    EXPECT_EQ(heap.pDescriptorHeapDesc->Flags, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE);
    EXPECT_EQ(heap.pDescriptorHeapDesc->NodeMask, 1u);
    EXPECT_NE(heap.ppvHeap, nullptr);
}

// Only the alternative the format selects is converted, so an absent other alternative cannot
// overwrite the live one.
TEST_F(ResourceConverters, ClearValueConvertsTheAlternativeItsFormatSelects)
{
    pd::PROTO_D3D12_CLEAR_VALUE color;
    SetEnum(color.mutable__format(), DXGI_FORMAT_R16G16B16A16_FLOAT);
    for (float c : {0.1f, 0.2f, 0.3f, 0.4f})
    {
        color.add__color(c);
    }
    D3D12_CLEAR_VALUE native{};
    serializer::ConvertD3D12_CLEAR_VALUE(m_context, m_arena, color, native);
    EXPECT_EQ(native.Color[0], 0.1f);
    EXPECT_EQ(native.Color[1], 0.2f);
    EXPECT_EQ(native.Color[2], 0.3f);
    EXPECT_EQ(native.Color[3], 0.4f);

    for (DXGI_FORMAT format : {DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D16_UNORM,
                               DXGI_FORMAT_D32_FLOAT_S8X24_UINT})
    {
        pd::PROTO_D3D12_CLEAR_VALUE depth;
        SetEnum(depth.mutable__format(), format);
        depth.add__color(9.0f); // a stale alternative must not show through
        depth.mutable__depthstencil()->set__depth(0.5f);
        depth.mutable__depthstencil()->set__stencil(0x1FF);
        D3D12_CLEAR_VALUE value{};
        serializer::ConvertD3D12_CLEAR_VALUE(m_context, m_arena, depth, value);
        EXPECT_EQ(value.DepthStencil.Depth, 0.5f) << format;
        EXPECT_EQ(value.DepthStencil.Stencil, 0xFF) << format;
        EXPECT_EQ(value.Color[2], 0.0f) << format;
    }
}

TEST_F(ResourceConverters, ClearColorTakesAtMostFourComponents)
{
    pd::PROTO_D3D12_CLEAR_VALUE color;
    SetEnum(color.mutable__format(), DXGI_FORMAT_R8G8B8A8_UNORM);
    for (int i = 0; i < 9; ++i)
    {
        color.add__color(static_cast<float>(i + 1));
    }
    struct
    {
        D3D12_CLEAR_VALUE value;
        float after[8];
    } target{};
    serializer::ConvertD3D12_CLEAR_VALUE(m_context, m_arena, color, target.value);
    EXPECT_EQ(target.value.Color[3], 4.0f);
    EXPECT_EQ(target.after[0], 0.0f);
}

TEST_F(ResourceConverters, TextureCopyLocationConvertsTheAlternativeItsTypeSelects)
{
    pd::PROTO_D3D12_TEXTURE_COPY_LOCATION placed;
    placed.set__presource(0x99);
    SetEnum(placed.mutable__type(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT);
    auto* footprint = placed.mutable__placedfootprint();
    footprint->set__offset(0x123456789ull);
    SetEnum(footprint->mutable__footprint()->mutable__format(), DXGI_FORMAT_BC1_UNORM);
    footprint->mutable__footprint()->set__width(256);
    footprint->mutable__footprint()->set__height(128);
    footprint->mutable__footprint()->set__depth(1);
    footprint->mutable__footprint()->set__rowpitch(512);
    D3D12_TEXTURE_COPY_LOCATION native{};
    serializer::ConvertD3D12_TEXTURE_COPY_LOCATION(m_context, m_arena, placed, native);
    EXPECT_EQ(native.pResource, nullptr);
    EXPECT_EQ(native.Type, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT);
    EXPECT_EQ(native.PlacedFootprint.Offset, 0x123456789ull); // not cut by an absent SubresourceIndex
    EXPECT_EQ(native.PlacedFootprint.Footprint.Format, DXGI_FORMAT_BC1_UNORM);
    EXPECT_EQ(native.PlacedFootprint.Footprint.Width, 256u);
    EXPECT_EQ(native.PlacedFootprint.Footprint.Height, 128u);
    EXPECT_EQ(native.PlacedFootprint.Footprint.Depth, 1u);
    EXPECT_EQ(native.PlacedFootprint.Footprint.RowPitch, 512u);

    pd::ID3D12GraphicsCommandList::CopyTextureRegion copy;
    SetEnum(copy.mutable__pdst()->mutable__type(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX);
    copy.mutable__pdst()->set__subresourceindex(3);
    copy.set__dstx(1);
    copy.set__dsty(2);
    copy.set__dstz(3);
    *copy.mutable__psrc() = placed;
    auto* box = copy.mutable__psrcbox();
    box->set__left(1);
    box->set__top(2);
    box->set__front(3);
    box->set__right(4);
    box->set__bottom(5);
    box->set__back(6);
    serializer::D3D12::ID3D12GraphicsCommandList::CopyTextureRegionArgs args;
    serializer::ConvertCopyTextureRegionArgs(m_context, m_arena, copy, args);
    ASSERT_NE(args.pDst, nullptr);
    EXPECT_EQ(args.pDst->SubresourceIndex, 3u);
    // The rest of the union is zero: the block is zero-filled and nothing else is written.
    const auto* unionBytes = reinterpret_cast<const unsigned char*>(&args.pDst->PlacedFootprint);
    for (std::size_t i = sizeof(UINT); i < sizeof args.pDst->PlacedFootprint; ++i)
    {
        EXPECT_EQ(unionBytes[i], 0) << i;
    }
    EXPECT_EQ(args.DstX + args.DstY + args.DstZ, 6u);
    ASSERT_NE(args.pSrc, nullptr);
    EXPECT_EQ(args.pSrc->PlacedFootprint.Offset, 0x123456789ull);
    ASSERT_NE(args.pSrcBox, nullptr);
    EXPECT_EQ(args.pSrcBox->left, 1u);
    EXPECT_EQ(args.pSrcBox->top, 2u);
    EXPECT_EQ(args.pSrcBox->front, 3u);
    EXPECT_EQ(args.pSrcBox->right, 4u);
    EXPECT_EQ(args.pSrcBox->bottom, 5u);
    EXPECT_EQ(args.pSrcBox->back, 6u);
}

TEST_F(ResourceConverters, BarrierConvertsTheAlternativeItsTypeSelects)
{
    pd::PROTO_D3D12_RESOURCE_BARRIER barrier;
    SetEnum(barrier.mutable__type(), D3D12_RESOURCE_BARRIER_TYPE_TRANSITION);
    SetEnum(barrier.mutable__flags(), D3D12_RESOURCE_BARRIER_FLAG_BEGIN_ONLY);
    barrier.mutable__transition()->set__subresource(D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    SetEnum(barrier.mutable__transition()->mutable__statebefore(), D3D12_RESOURCE_STATE_RENDER_TARGET);
    SetEnum(barrier.mutable__transition()->mutable__stateafter(), D3D12_RESOURCE_STATE_PRESENT);
    barrier.mutable__uav(); // an empty other alternative
    D3D12_RESOURCE_BARRIER native{};
    serializer::ConvertD3D12_RESOURCE_BARRIER(m_context, m_arena, barrier, native);
    EXPECT_EQ(native.Type, D3D12_RESOURCE_BARRIER_TYPE_TRANSITION);
    EXPECT_EQ(native.Flags, D3D12_RESOURCE_BARRIER_FLAG_BEGIN_ONLY);
    EXPECT_EQ(native.Transition.Subresource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    EXPECT_EQ(native.Transition.StateBefore, D3D12_RESOURCE_STATE_RENDER_TARGET);
    EXPECT_EQ(native.Transition.StateAfter, D3D12_RESOURCE_STATE_PRESENT);
}

TEST_F(ResourceConverters, WriteToSubresourcePointsIntoTheMessage)
{
    pd::ID3D12Resource::WriteToSubresource message;
    message.set__dstsubresource(2);
    message.set__psrcdata(std::string(64, 'x'));
    message.set__srcrowpitch(16);
    message.set__srcdepthpitch(64);
    message.mutable__return_value()->set_safe(pw::_S_OK);
    serializer::D3D12::ID3D12Resource::WriteToSubresourceArgs args;
    serializer::ConvertWriteToSubresourceArgs(m_context, m_arena, message, args);
    EXPECT_EQ(args.DstSubresource, 2u);
    EXPECT_EQ(args.pDstBox, nullptr);
    EXPECT_EQ(args.pSrcData, message._psrcdata().data());
    EXPECT_EQ(args.SrcRowPitch, 16u);
    EXPECT_EQ(args.SrcDepthPitch, 64u);
    EXPECT_EQ(args.return_value, S_OK);
}

pd::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE Handle(uint64_t offset)
{
    pd::PROTO_D3D12_CPU_DESCRIPTOR_HANDLE handle;
    handle.set__resource(0x42);
    handle.set__offset(offset);
    return handle;
}

// A range count never exceeds the ranges converted; a smaller count stays as captured.
TEST_F(ResourceConverters, DescriptorCopyCountsAreBoundedByTheRangesPresent)
{
    struct Case
    {
        const char* name;
        uint32_t count;
        int starts;
        int sizes;
        UINT expected;
    };
    const Case cases[] = {
        {"as captured", 2, 2, 2, 2}, {"smaller count kept", 1, 3, 3, 1},
        {"no starts", 2, 0, 0, 0},   {"fewer starts", 5, 3, 3, 3},
        {"fewer sizes", 3, 3, 1, 1}, {"no sizes: one descriptor per range", 3, 3, 0, 3},
    };
    for (const Case& c : cases)
    {
        pd::ID3D12Device::CopyDescriptors message;
        message.set__numdestdescriptorranges(c.count);
        message.set__numsrcdescriptorranges(c.count);
        for (int i = 0; i < c.starts; ++i)
        {
            *message.add__pdestdescriptorrangestarts() = Handle(32 * (i + 1));
            *message.add__psrcdescriptorrangestarts() = Handle(64 * (i + 1));
        }
        for (int i = 0; i < c.sizes; ++i)
        {
            message.add__pdestdescriptorrangesizes(i + 1);
            message.add__psrcdescriptorrangesizes(i + 10);
        }
        SetEnum(message.mutable__descriptorheapstype(), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        serializer::D3D12::ID3D12Device::CopyDescriptorsArgs args;
        serializer::ConvertCopyDescriptorsArgs(m_context, m_arena, message, args);
        EXPECT_EQ(args.NumDestDescriptorRanges, c.expected) << c.name;
        EXPECT_EQ(args.NumSrcDescriptorRanges, c.expected) << c.name;
        EXPECT_EQ(args.pDestDescriptorRangeStarts == nullptr, c.starts == 0) << c.name;
        EXPECT_EQ(args.pDestDescriptorRangeSizes == nullptr, c.sizes == 0) << c.name;
        EXPECT_EQ(args.DescriptorHeapsType, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV) << c.name;
        // Every counted range is read (ASan reports a read past the converted array) and holds what was
        // captured.
        uint64_t sum = 0, expectedSum = 0;
        for (UINT i = 0; i < args.NumDestDescriptorRanges; ++i)
        {
            sum += args.pDestDescriptorRangeStarts[i].ptr + args.pSrcDescriptorRangeStarts[i].ptr;
            sum += args.pDestDescriptorRangeSizes ? args.pDestDescriptorRangeSizes[i] : 1;
            expectedSum += 96 * (i + 1) + (c.sizes > 0 ? i + 1 : 1);
        }
        EXPECT_EQ(sum, expectedSum) << c.name;
        if (c.starts > 0)
        {
            EXPECT_EQ(args.pDestDescriptorRangeStarts[0].ptr, 32u) << c.name;
            EXPECT_EQ(args.pSrcDescriptorRangeStarts[0].ptr, 64u) << c.name;
        }
    }

    pd::ID3D12Device::CopyDescriptorsSimple simple;
    simple.set__numdescriptors(7);
    *simple.mutable__destdescriptorrangestart() = Handle(96);
    *simple.mutable__srcdescriptorrangestart() = Handle(128);
    SetEnum(simple.mutable__descriptorheapstype(), D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    serializer::D3D12::ID3D12Device::CopyDescriptorsSimpleArgs simpleArgs;
    serializer::ConvertCopyDescriptorsSimpleArgs(m_context, m_arena, simple, simpleArgs);
    EXPECT_EQ(simpleArgs.NumDescriptors, 7u);
    EXPECT_EQ(simpleArgs.DestDescriptorRangeStart.ptr, 96u);
    EXPECT_EQ(simpleArgs.SrcDescriptorRangeStart.ptr, 128u);
    EXPECT_EQ(simpleArgs.DescriptorHeapsType, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
}

} // namespace
