// Resources: contents from initial bytes and updates, cached views, the kept contents within their budget,
// copies and description conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "objects/ResourceContentsCache.h"
#include "vastel/D3DResource.h"

namespace vastel
{
namespace
{

// The buffer is heap-allocated and handed to the view as its owner, so the bytes stay valid after
// this function returns. The pointer and size are read from the vector inside the shared pointer,
// not from the moved-from parameter.
Qor::ByteView OwnedBytes(std::vector<uint8_t> bytes)
{
    auto buffer = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    return Qor::ByteView(buffer, buffer->data(), buffer->size());
}

// Copies the viewed range so that expectations compare byte values. Tests about sharing or reuse
// compare Begin() addresses instead.
std::vector<uint8_t> Bytes(const Qor::ByteView& view)
{
    return std::vector<uint8_t>(view.Begin(), view.End());
}

// For a buffer, Width is the size in bytes and the other extents are 1. Members not set here stay
// zero from the braces.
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

// GoogleTest builds a fresh fixture for each test, so updates and caches set on m_resource do not
// carry over. The initial bytes equal their own index, which makes untouched positions easy to
// spot in an expected list.
class ResourceContents : public ::testing::Test
{
protected:
    // Declared before m_resource because members are initialised in declaration order and the
    // resource's constructor is given the addresses of this description and of the heap
    // properties.
    D3D12_RESOURCE_DESC m_desc = BufferDesc(8);
    D3D12_HEAP_PROPERTIES m_heap{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                 D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    // Starts with no updates and no contents cache; a test that needs the cache calls
    // KeepContentsIn itself. ID 7, call index 3 and the upload heap are what the copy test expects
    // to find again.
    std::shared_ptr<D3D12CommittedResource> m_resource = std::make_shared<D3D12CommittedResource>(
        DXObjectID(7), 3, &m_desc, &m_heap, OwnedBytes({0, 1, 2, 3, 4, 5, 6, 7}));
};

TEST_F(ResourceContents, WithoutUpdatesHandsOutTheInitialView)
{
    // Two bytes against a description width of 8: the size reported below follows the bytes that
    // were set, not the description. Equal Begin and End addresses show that nothing was copied.
    const Qor::ByteView initial = OwnedBytes({9, 9});
    m_resource->SetRawData(initial);
    const Qor::ByteView data = m_resource->Data();
    EXPECT_EQ(data.Begin(), initial.Begin());
    EXPECT_EQ(data.End(), initial.End());
    EXPECT_EQ(m_resource->DataSize(), 2u);
}

TEST_F(ResourceContents, LaterOverlappingUpdateWins)
{
    // This write covers bytes 2 to 4 and the next one bytes 3 and 4, so only byte 2 keeps 0xA.
    // Applied in the opposite order, the result would have 0xA in all three places.
    m_resource->AddResourceUpdate(2, OwnedBytes({0xA, 0xA, 0xA}));
    m_resource->AddResourceUpdate(3, OwnedBytes({0xB, 0xB}));
    EXPECT_EQ(Bytes(m_resource->Data()), (std::vector<uint8_t>{0, 1, 0xA, 0xB, 0xB, 5, 6, 7}));
}

TEST_F(ResourceContents, HeldViewIsReusedAndDroppingItRecomputes)
{
    m_resource->AddResourceUpdate(0, OwnedBytes({0xF}));
    Qor::ByteView first = m_resource->Data();
    Qor::ByteView second = m_resource->Data();
    // The address is the same because the first view is still held when the second is requested.
    EXPECT_EQ(first.Begin(), second.Begin());
    // Both views must go, since either one alone would keep the computed bytes alive. The address
    // is not compared afterwards, because an allocator may hand the same block out again.
    first.Reset();
    second.Reset();
    // Without a cache nothing keeps them: computed again, to the same bytes.
    EXPECT_EQ(Bytes(m_resource->Data()), (std::vector<uint8_t>{0xF, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ResourceContents, KeptContentsAreHandedOutAgainAfterTheirViewsGo)
{
    // The budget of 1024 bytes is far above the 8 bytes of contents, so keeping them never meets
    // the limit here.
    m_resource->KeepContentsIn(std::make_shared<ResourceContentsCache>(1024));
    m_resource->AddResourceUpdate(0, OwnedBytes({0xF}));
    Qor::ByteView first = m_resource->Data();
    // Remembered only for comparing addresses and never read through. The comparison means
    // something because the cache keeps the storage allocated after the view is reset, so a new
    // block could not take the same address.
    const uint8_t* storage = first.Begin();
    first.Reset();
    const Qor::ByteView again = m_resource->Data();
    EXPECT_EQ(again.Begin(), storage);
    EXPECT_EQ(Bytes(again), (std::vector<uint8_t>{0xF, 1, 2, 3, 4, 5, 6, 7}));
}

// A version's contents are made once while kept: a later read does not apply the writes again (here seen
// through a write whose bytes change after it was added, which the capture's never do).
TEST_F(ResourceContents, KeptContentsAreMadeOnce)
{
    m_resource->KeepContentsIn(std::make_shared<ResourceContentsCache>(1024));
    auto written = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0xA});
    // The view points into the vector's own storage. Assigning an element later does not
    // reallocate, so the pointer stays valid and a second application of the write would pick up
    // 0xB.
    m_resource->AddResourceUpdate(1, Qor::ByteView(written, written->data(), written->size()));
    EXPECT_EQ(Bytes(m_resource->Data()), (std::vector<uint8_t>{0, 0xA, 2, 3, 4, 5, 6, 7}));
    (*written)[0] = 0xB;
    EXPECT_EQ(Bytes(m_resource->Data()), (std::vector<uint8_t>{0, 0xA, 2, 3, 4, 5, 6, 7}));
    // A copy with the same writes shares them.
    const D3D12CommittedResource copy(*m_resource);
    EXPECT_EQ(copy.Data().Begin(), m_resource->Data().Begin());
}

TEST_F(ResourceContents, ViewOutlivesItsResource)
{
    // An update makes Data() return computed contents instead of the initial view, so the test
    // covers storage the resource made itself.
    m_resource->AddResourceUpdate(7, OwnedBytes({0xEE}));
    const Qor::ByteView view = m_resource->Data();
    // The fixture holds the only reference, so this destroys the resource and leaves the view to
    // keep the bytes alive.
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

    // Replacing the initial bytes keeps the updates already added: they are applied again over the
    // new bytes, so 0x11 and 0x22 stay in front of the nines.
    m_resource->SetRawData(OwnedBytes({9, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(Bytes(m_resource->Data()), (std::vector<uint8_t>{0x11, 0x22, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(Bytes(afterUpdate), (std::vector<uint8_t>{0x11, 0x22, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ResourceContents, UpdatesReachingPastTheEndAreCut)
{
    // Only positions 6 and 7 exist, so 0xA and 0xB land and 0xC and 0xD are dropped.
    m_resource->AddResourceUpdate(6, OwnedBytes({0xA, 0xB, 0xC, 0xD}));
    m_resource->AddResourceUpdate(100, OwnedBytes({0xE}));
    // Offset plus length wraps to 0 here, so a bounds check made on that sum would take the write
    // as fitting.
    m_resource->AddResourceUpdate(UINT64_MAX, OwnedBytes({0xE}));
    EXPECT_EQ(Bytes(m_resource->Data()), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 0xA, 0xB}));
}

TEST_F(ResourceContents, CopyComputesItsOwnContents)
{
    m_resource->AddResourceUpdate(0, OwnedBytes({0x55}));
    const Qor::ByteView sourceView = m_resource->Data();
    D3D12CommittedResource copy(*m_resource);
    // The copy starts with the 0x55 write and adds its own. The source must not see 0x66, and its
    // held view must not change, so the copy needs separate storage.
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
    // Version i carries i + 1 updates: the 0x77 write plus writes 1 to i. Version 0 is m_resource
    // itself.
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
        // A list of its own, oldest write first. The inner scope destroys it, with whatever it
        // holds, before the reference count is checked at the end.
        const std::vector<D3DResource::ResourceUpdate> updates = versions[2]->Updates();
        ASSERT_EQ(updates.size(), 3u);
        EXPECT_EQ(updates[0].Offset, 0u);
        EXPECT_EQ(updates[2].Offset, 2u);
    }
    EXPECT_EQ(Bytes(versions[2]->Data()), (std::vector<uint8_t>{0x77, 1, 2, 3, 4, 5, 6, 7}));
    // Offsets repeat every 8 writes, so the last eight, values 192 to 199, decide the result: 192
    // % 8 is 0 and 199 % 8 is 7.
    EXPECT_EQ(Bytes(versions.back()->Data()), (std::vector<uint8_t>{192, 193, 194, 195, 196, 197, 198, 199}));
    // Dropping the versions in any order releases the shared writes.
    versions.erase(versions.begin() + 50, versions.begin() + 150);
    // m_resource and versions[0] are the same object, so both references must go before the count
    // can fall to 1, the local pointer alone.
    m_resource.reset();
    versions.clear();
    EXPECT_EQ(first.use_count(), 1);
}

struct Write
{
    uint64_t offset;
    std::vector<uint8_t> bytes;
};

// The contents as computed before any were kept: the initial bytes, every write in order, cut at the end.
std::vector<uint8_t> Expected(std::vector<uint8_t> contents,
                              const std::vector<std::vector<Write>>& submissions, size_t upTo)
{
    // Submissions 0 to upTo are applied, upTo included. The offset is tested first so that the
    // subtraction cannot wrap, and i is compared with the room left so that offset + i cannot
    // overflow. With 8 bytes and offset 6 there is room for i = 0 and 1.
    for (size_t s = 0; s <= upTo; ++s)
        for (const Write& w : submissions[s])
            for (size_t i = 0; i < w.bytes.size(); ++i)
                if (w.offset < contents.size() && i < contents.size() - w.offset)
                    contents[w.offset + i] = w.bytes[i];
    return contents;
}

// Versions made as the state builder makes them (a copy of the one before with one submission's writes),
// read in several orders with and without their views held, under budgets that keep all, some or none of
// them: every read holds exactly the bytes computed without a cache, and held views keep theirs.
TEST(ResourceContentsCache, EveryReadHoldsTheBytesOfItsVersion)
{
    // Entry v is what version v adds. The list covers overlap, an empty submission, writes cut or
    // wholly out of range, an empty write and a full overwrite. From the eight initial bytes,
    // version 4 reads 0x10, 0x11, 0x20, 0x30, 0x22, 5, 0x60, 0x61.
    const std::vector<std::vector<Write>> writes{
        {{0, {0x10}}},
        {{2, {0x20, 0x21, 0x22}}, {3, {0x30}}},
        {},
        {{6, {0x60, 0x61, 0x62, 0x63}}, {100, {0xEE}}, {UINT64_MAX, {0xEE}}},
        {{0, {}}, {1, {0x11}}},
        {{0, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}}},
    };
    const std::vector<uint8_t> eight{0, 1, 2, 3, 4, 5, 6, 7};
    struct Case
    {
        std::string what;
        std::vector<uint8_t> initial;
        uint64_t budget; // 0: no cache
        bool holdViews;
    };
    // With 8 bytes per version, a budget of 16 fits two and a budget of 1 fits none. In the last
    // case there is nothing to write into, so every version stays empty.
    const Case cases[] = {
        {"no cache", eight, 0, false},
        {"no cache, views held", eight, 0, true},
        {"a budget for every version", eight, 1024, false},
        {"a budget for two versions", eight, 16, false},
        {"a budget for two versions, views held", eight, 16, true},
        {"a budget below one version", eight, 1, false},
        {"a budget below one version, views held", eight, 1, true},
        {"no initial bytes", {}, 1024, false},
    };
    for (const Case& c : cases)
    {
        const D3D12_RESOURCE_DESC desc = BufferDesc(c.initial.size());
        auto cache = c.budget ? std::make_shared<ResourceContentsCache>(c.budget) : nullptr;
        std::vector<std::shared_ptr<D3D12CommittedResource>> versions;
        auto first =
            std::make_shared<D3D12CommittedResource>(DXObjectID(1), 0, &desc, nullptr, OwnedBytes(c.initial));
        // Called once, before any copy is made; the later versions are not given the cache
        // directly. The pointer is null in the cases without a cache.
        first->KeepContentsIn(cache);
        for (size_t v = 0; v < writes.size(); ++v)
        {
            versions.push_back(v == 0 ? first : std::make_shared<D3D12CommittedResource>(*versions.back()));
            for (const Write& w : writes[v])
                versions.back()->AddResourceUpdate(w.offset, OwnedBytes(w.bytes));
        }
        std::vector<size_t> order;
        for (size_t v = 0; v < versions.size(); ++v)
            order.push_back(v);
        // The decrement sits in the condition, so the body sees 5 down to 0 and the unsigned index
        // ends the loop without being used after it wraps. The whole order is 0 to 5, 5 to 0, then
        // 0, 2, 4.
        for (size_t v = versions.size(); v-- > 0;)
            order.push_back(v);
        for (size_t v = 0; v < versions.size(); v += 2)
            order.push_back(v);
        std::vector<std::pair<size_t, Qor::ByteView>> held;
        for (const size_t v : order)
        {
            const Qor::ByteView view = versions[v]->Data();
            EXPECT_EQ(Bytes(view), Expected(c.initial, writes, v)) << c.what << ", version " << v;
            if (c.holdViews)
                held.emplace_back(v, view);
        }
        // The limit is checked only where at least one version fits; for the budget of 1 the test
        // compares contents alone.
        if (cache && c.budget >= c.initial.size())
        {
            EXPECT_LE(cache->KeptBytes(), c.budget) << c.what;
        }
        // The views outlive their versions and the cache; under ASan a view of released bytes fails here.
        versions.clear();
        // This is versions[0] under a second name, so clearing the vector alone would leave that
        // resource alive.
        first.reset();
        cache.reset();
        for (const auto& [v, view] : held)
            EXPECT_EQ(Bytes(view), Expected(c.initial, writes, v)) << c.what << ", held version " << v;
    }
}

// Contents the cache releases stay with the views that hold them, and their version hands out those same
// bytes while a view lasts; what no view holds is made again, to the same bytes.
TEST(ResourceContentsCache, ReleasedContentsStayWithTheirViews)
{
    const D3D12_RESOURCE_DESC desc = BufferDesc(8);
    auto cache = std::make_shared<ResourceContentsCache>(8);
    std::vector<std::shared_ptr<D3D12CommittedResource>> versions;
    // Four separate resources rather than copies, each with 0xF0 at its own index, so no two have
    // equal contents and mixing them up would show.
    for (uint8_t v = 0; v < 4; ++v)
    {
        versions.push_back(std::make_shared<D3D12CommittedResource>(DXObjectID(1), 0, &desc, nullptr,
                                                                    OwnedBytes({0, 1, 2, 3, 4, 5, 6, 7})));
        versions.back()->KeepContentsIn(cache);
        versions.back()->AddResourceUpdate(v, OwnedBytes({0xF0}));
    }
    const Qor::ByteView held = versions[0]->Data();
    const uint8_t* heldBytes = held.Begin();
    // The returned view is dropped at once. The read matters for what it does to the cache, which
    // has room for one version.
    versions[1]->Data();
    // Each of 8 bytes, so the budget keeps only the newest: version 0's contents were released by the cache.
    for (int round = 0; round < 3; ++round)
        for (size_t v = 1; v < versions.size(); ++v)
            versions[v]->Data();
    // Exactly 8 rather than at most 8, so the cache has to be keeping one version's contents, not
    // staying empty.
    EXPECT_EQ(cache->KeptBytes(), 8u);
    EXPECT_EQ(Bytes(held), (std::vector<uint8_t>{0xF0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(versions[0]->Data().Begin(), heldBytes);
    EXPECT_EQ(Bytes(versions[1]->Data()), (std::vector<uint8_t>{0, 0xF0, 2, 3, 4, 5, 6, 7}));
}

TEST(Resource, LongUpdateListsAreReleasedWithoutRecursion)
{
    const D3D12_RESOURCE_DESC desc = BufferDesc(4);
    auto resource =
        std::make_unique<D3D12CommittedResource>(DXObjectID(1), 0, &desc, nullptr, OwnedBytes({0, 0, 0, 0}));
    const Qor::ByteView byte = OwnedBytes({1});
    // One view serves all the updates, so the cost lies in the million list entries. If each entry
    // released the next from its own destructor, the calls would nest a million deep and exhaust
    // the stack; the test passes by returning from reset().
    for (int i = 0; i < 1000000; ++i)
        resource->AddResourceUpdate(uint64_t(i % 4), byte);
    resource.reset();
}

TEST(Resource, ReservedHasNoData)
{
    const D3D12_RESOURCE_DESC desc = BufferDesc(256);
    D3D12ReservedResource resource(DXObjectID(1), 0, &desc);
    // The update is accepted but gives the resource no contents: the size stays 0 although the
    // description is 256 bytes wide.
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
    // Null description and heap pointers are accepted and read back as zeros. Zero is not one of
    // the D3D12_HEAP_TYPE values, so it cannot be mistaken for a real heap type.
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
    // Built with another ID and heap, so the checks below can hold only if assignment replaces the
    // identity along with the state and the flag.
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
    // Values 0 to 4 pass through unchanged; 5, the first above them, and the largest 32-bit value
    // both become 0.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases)
    {
        D3D12_RESOURCE_DESC native{};
        native.Dimension = static_cast<D3D12_RESOURCE_DIMENSION>(c.dimension);
        // The top bit of these 16-bit counts is set, so widening with sign extension would give
        // 0xFFFFFFFF instead of 0xFFFF. The two values differ so that swapped members would be
        // noticed.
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
        // The OR is 0 only when both reserved members are 0.
        EXPECT_EQ(desc.Reserved0 | desc.Reserved1, 0u);
    }
}

} // namespace
} // namespace vastel
