// Resources: contents from initial bytes and updates, cached views, copies and description conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "vastel/D3DResource.h"

namespace vastel
{
namespace
{

Qor::ByteView OwnedBytes(std::vector<uint8_t> bytes)
{
    auto buffer = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    return Qor::ByteView(buffer, buffer->data(), buffer->size());
}

std::vector<uint8_t> Bytes(const Qor::ByteView& view)
{
    return std::vector<uint8_t>(view.Begin(), view.End());
}

D3D12_RESOURCE_DESC BufferDesc(uint64_t width)
{
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = width;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    return desc;
}

class ResourceContents : public ::testing::Test
{
protected:
    D3D12_RESOURCE_DESC m_desc = BufferDesc(8);
    D3D12_HEAP_PROPERTIES m_heap{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                 D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    std::shared_ptr<D3D12CommittedResource> m_resource = std::make_shared<D3D12CommittedResource>(
        DXObjectID(7), 3, &m_desc, &m_heap, OwnedBytes({0, 1, 2, 3, 4, 5, 6, 7}));
};

TEST_F(ResourceContents, WithoutUpdatesHandsOutTheInitialView)
{
    const Qor::ByteView initial = OwnedBytes({9, 9});
    m_resource->SetRawData(initial);
    const Qor::ByteView data = m_resource->Data();
    EXPECT_EQ(data.Begin(), initial.Begin());
    EXPECT_EQ(data.End(), initial.End());
    EXPECT_EQ(m_resource->DataSize(), 2u);
}

TEST_F(ResourceContents, LaterOverlappingUpdateWins)
{
    m_resource->AddResourceUpdate(2, OwnedBytes({0xA, 0xA, 0xA}));
    m_resource->AddResourceUpdate(3, OwnedBytes({0xB, 0xB}));
    EXPECT_EQ(Bytes(m_resource->Data()), (std::vector<uint8_t>{0, 1, 0xA, 0xB, 0xB, 5, 6, 7}));
}

TEST_F(ResourceContents, HeldViewIsReusedAndDroppingItRecomputes)
{
    m_resource->AddResourceUpdate(0, OwnedBytes({0xF}));
    Qor::ByteView first = m_resource->Data();
    Qor::ByteView second = m_resource->Data();
    EXPECT_EQ(first.Begin(), second.Begin());
    const uint8_t* storage = first.Begin();
    first.Reset();
    second.Reset();
    // Computed again into the storage kept from before.
    const Qor::ByteView third = m_resource->Data();
    EXPECT_EQ(third.Begin(), storage);
    EXPECT_EQ(Bytes(third), (std::vector<uint8_t>{0xF, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ResourceContents, ViewOutlivesItsResource)
{
    m_resource->AddResourceUpdate(7, OwnedBytes({0xEE}));
    const Qor::ByteView view = m_resource->Data();
    m_resource.reset();
    // Under ASan a view into freed storage fails here.
    EXPECT_EQ(Bytes(view), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 0xEE}));
}

// A change after a view was handed out never returns stale bytes, and never rewrites the held view.
TEST_F(ResourceContents, ChangesInvalidateTheCacheButNotHeldViews)
{
    m_resource->AddResourceUpdate(0, OwnedBytes({0x11}));
    const Qor::ByteView before = m_resource->Data();
    m_resource->AddResourceUpdate(1, OwnedBytes({0x22}));
    const Qor::ByteView afterUpdate = m_resource->Data();
    EXPECT_EQ(Bytes(before), (std::vector<uint8_t>{0x11, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Bytes(afterUpdate), (std::vector<uint8_t>{0x11, 0x22, 2, 3, 4, 5, 6, 7}));

    m_resource->SetRawData(OwnedBytes({9, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(Bytes(m_resource->Data()), (std::vector<uint8_t>{0x11, 0x22, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(Bytes(afterUpdate), (std::vector<uint8_t>{0x11, 0x22, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ResourceContents, UpdatesReachingPastTheEndAreCut)
{
    m_resource->AddResourceUpdate(6, OwnedBytes({0xA, 0xB, 0xC, 0xD}));
    m_resource->AddResourceUpdate(100, OwnedBytes({0xE}));
    m_resource->AddResourceUpdate(UINT64_MAX, OwnedBytes({0xE}));
    EXPECT_EQ(Bytes(m_resource->Data()), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 0xA, 0xB}));
}

TEST_F(ResourceContents, CopyComputesItsOwnContents)
{
    m_resource->AddResourceUpdate(0, OwnedBytes({0x55}));
    const Qor::ByteView sourceView = m_resource->Data();
    D3D12CommittedResource copy(*m_resource);
    copy.AddResourceUpdate(1, OwnedBytes({0x66}));
    const Qor::ByteView copyView = copy.Data();
    EXPECT_NE(copyView.Begin(), sourceView.Begin());
    EXPECT_EQ(Bytes(copyView), (std::vector<uint8_t>{0x55, 0x66, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Bytes(sourceView), (std::vector<uint8_t>{0x55, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(copy.ID(), m_resource->ID());
    EXPECT_EQ(copy.CreationCallIndex(), 3);
    EXPECT_EQ(copy.HeapProperties().Type, D3D12_HEAP_TYPE_UPLOAD);
}

TEST_F(ResourceContents, VersionsShareTheUpdatesTheyHaveInCommon)
{
    // Each version adds one write to a copy of the one before, as the state builder does.
    auto first = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0x77});
    m_resource->AddResourceUpdate(0, Qor::ByteView(first, first->data(), first->size()));
    std::vector<std::shared_ptr<D3D12CommittedResource>> versions{m_resource};
    for (uint8_t i = 1; i < 200; ++i)
    {
        versions.push_back(std::make_shared<D3D12CommittedResource>(*versions.back()));
        versions.back()->AddResourceUpdate(i % 8, OwnedBytes({i}));
    }
    // The first write is held once however many versions carry it.
    EXPECT_EQ(first.use_count(), 2);
    EXPECT_EQ(versions.back()->Updates().size(), 200u);
    EXPECT_EQ(versions[1]->Updates().size(), 2u);
    {
        const std::vector<D3DResource::ResourceUpdate> updates = versions[2]->Updates();
        ASSERT_EQ(updates.size(), 3u);
        EXPECT_EQ(updates[0].Offset, 0u);
        EXPECT_EQ(updates[2].Offset, 2u);
    }
    EXPECT_EQ(Bytes(versions[2]->Data()), (std::vector<uint8_t>{0x77, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Bytes(versions.back()->Data()), (std::vector<uint8_t>{192, 193, 194, 195, 196, 197, 198, 199}));
    // Dropping the versions in any order releases the shared writes.
    versions.erase(versions.begin() + 50, versions.begin() + 150);
    m_resource.reset();
    versions.clear();
    EXPECT_EQ(first.use_count(), 1);
}

TEST(Resource, LongUpdateListsAreReleasedWithoutRecursion)
{
    const D3D12_RESOURCE_DESC desc = BufferDesc(4);
    auto resource =
        std::make_unique<D3D12CommittedResource>(DXObjectID(1), 0, &desc, nullptr, OwnedBytes({0, 0, 0, 0}));
    const Qor::ByteView byte = OwnedBytes({1});
    for (int i = 0; i < 1000000; ++i)
        resource->AddResourceUpdate(uint64_t(i % 4), byte);
    resource.reset();
}

TEST(Resource, ReservedHasNoData)
{
    const D3D12_RESOURCE_DESC desc = BufferDesc(256);
    D3D12ReservedResource resource(DXObjectID(1), 0, &desc);
    resource.AddResourceUpdate(0, OwnedBytes({1}));
    EXPECT_EQ(resource.DataSize(), 0u);
    EXPECT_TRUE(resource.Data().Empty());
    EXPECT_EQ(resource.ResourceType(), D3DResource::D3DResourceType::Reserved);
    EXPECT_EQ(resource.Type(), DXObject::DXObjectType::Resource);
}

TEST(Resource, KindsReportTheirTypeAndWhatTheyAdd)
{
    const D3D12_RESOURCE_DESC desc = BufferDesc(4);
    D3D12PlacedResource placed(DXObjectID(2), 5, &desc, DXObjectID(99), Qor::ByteView());
    D3D12SwapChainResource swapChain(DXObjectID(3), 6, ConvertResourceDesc(desc), Qor::ByteView());
    D3D12CommittedResource committed(DXObjectID(4), 7, nullptr, nullptr, Qor::ByteView());
    EXPECT_EQ(placed.ResourceType(), D3DResource::D3DResourceType::Placed);
    EXPECT_EQ(placed.Heap(), DXObjectID(99));
    EXPECT_EQ(swapChain.ResourceType(), D3DResource::D3DResourceType::SwapChain);
    EXPECT_EQ(committed.ResourceType(), D3DResource::D3DResourceType::Committed);
    EXPECT_EQ(committed.Desc().Dimension, 0u);
    EXPECT_EQ(committed.HeapProperties().Type, 0);
}

TEST(Resource, StateAndDynamicFlagTravelWithCopies)
{
    const D3D12_RESOURCE_DESC desc = BufferDesc(4);
    D3D12PlacedResource resource(DXObjectID(2), 5, &desc, DXObjectID(1), Qor::ByteView());
    EXPECT_EQ(resource.ResourceState(), D3D12_RESOURCE_STATE_COMMON);
    EXPECT_FALSE(resource.Dynamic());
    resource.SetResourceState(D3D12_RESOURCE_STATE_COPY_DEST);
    resource.SetDynamic(true);
    D3D12PlacedResource assigned(DXObjectID(8), 0, &desc, DXObjectID(0), Qor::ByteView());
    assigned = resource;
    EXPECT_EQ(assigned.ResourceState(), D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_TRUE(assigned.Dynamic());
    EXPECT_EQ(assigned.ID(), DXObjectID(2));
    EXPECT_EQ(assigned.Heap(), DXObjectID(1));
}

TEST(ResourceDesc, ConvertsDimensionAndWidensCounts)
{
    struct Case
    {
        uint32_t dimension;
        uint32_t expected;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases)
    {
        D3D12_RESOURCE_DESC native{};
        native.Dimension = static_cast<D3D12_RESOURCE_DIMENSION>(c.dimension);
        native.DepthOrArraySize = 0xFFFF;
        native.MipLevels = 0xFFFE;
        native.SampleDesc = {4, 2};
        native.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        native.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        native.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        const D3DResourceDesc desc = ConvertResourceDesc(native);
        EXPECT_EQ(desc.Dimension, c.expected) << c.dimension;
        EXPECT_EQ(desc.DepthOrArraySize, 0xFFFFu);
        EXPECT_EQ(desc.MipLevels, 0xFFFEu);
        EXPECT_EQ(desc.SampleCount, 4u);
        EXPECT_EQ(desc.SampleQuality, 2u);
        EXPECT_EQ(desc.Format, uint32_t(DXGI_FORMAT_R8G8B8A8_UNORM));
        EXPECT_EQ(desc.Layout, uint32_t(D3D12_TEXTURE_LAYOUT_ROW_MAJOR));
        EXPECT_EQ(desc.Flags, uint32_t(D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET));
        EXPECT_EQ(desc.Reserved0 | desc.Reserved1, 0u);
    }
}

} // namespace
} // namespace vastel
