// The versioned object map: lookups by call index, replacement, resource versions and the dynamic flag.
#include "StateBuilderTestSupport.h"

namespace statebuilder_test
{
namespace
{

using vastel::APICallStateBuilder;
using vastel::D3D12CommittedResource;
using vastel::D3D12PlacedResource;
using vastel::DXObjectID;

std::shared_ptr<D3D12CommittedResource> Committed(uint64_t id, int64_t index)
{
    return std::make_shared<D3D12CommittedResource>(static_cast<DXObjectID>(id), index, nullptr, nullptr,
                                                    Qor::ByteView());
}

TEST(ObjectMap, LookupFindsTheLatestVersionNotAfterTheIndex)
{
    APICallStateBuilder builder(nullptr, nullptr);
    auto first = Committed(7, 10);
    auto second = Committed(7, 20);
    builder.StoreObject(7, 10, first);
    builder.StoreObject(7, 20, second);
    const struct
    {
        int64_t index;
        std::shared_ptr<D3D12CommittedResource> expected;
    } cases[] = {{9, nullptr}, {10, first}, {19, first}, {20, second}, {1000, second}};
    for (const auto& c : cases)
        EXPECT_EQ(At<D3D12CommittedResource>(builder, c.index, 7), c.expected) << "at " << c.index;
    EXPECT_TRUE(builder.FindObject(9, 7).IsEmpty());
    EXPECT_TRUE(builder.FindObject(20, 8).IsEmpty());
    EXPECT_THROW(builder.FindObject(9, 7).Get<std::shared_ptr<D3D12CommittedResource>>(), std::runtime_error);
    // Another kind than the one asked for is the typed query's error.
    EXPECT_THROW(builder.FindObject(10, 7).Get<std::shared_ptr<D3D12PlacedResource>>(), std::runtime_error);
}

TEST(ObjectMap, SecondVersionAtTheSameIndexReplacesTheFirst)
{
    APICallStateBuilder builder(nullptr, nullptr);
    builder.StoreObject(7, 10, Committed(7, 10));
    auto replacement = Committed(7, 10);
    builder.StoreObject(7, 10, replacement);
    EXPECT_EQ(At<D3D12CommittedResource>(builder, 10, 7), replacement);
    EXPECT_EQ(builder.Objects().at(7).size(), 1u);
}

TEST(ObjectMap, NewResourceVersionKeepsEarlierStatesAndRefusesOtherKinds)
{
    APICallStateBuilder builder(nullptr, nullptr);
    auto original = Committed(7, 10);
    builder.StoreObject(7, 10, original);
    auto copy = builder.NewResourceVersion(builder.FindObject(30, 7), 30, 7);
    ASSERT_TRUE(copy);
    copy->SetResourceState(D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(original->ResourceState(), D3D12_RESOURCE_STATE_COMMON);
    EXPECT_EQ(At<D3D12CommittedResource>(builder, 30, 7).get(), copy.get());
    // A version made at the index of the value it copies replaces that value with the copy.
    auto same = builder.NewResourceVersion(builder.FindObject(30, 7), 30, 7);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->ResourceState(), D3D12_RESOURCE_STATE_COPY_DEST);

    auto list = std::make_shared<vastel::D3D12GraphicsCommandList>(static_cast<DXObjectID>(9), 5,
                                                                   D3D12_COMMAND_LIST_TYPE_DIRECT);
    builder.StoreObject(9, 5, list);
    EXPECT_EQ(builder.NewResourceVersion(builder.FindObject(5, 9), 6, 9), nullptr);
    EXPECT_EQ(builder.NewResourceVersion(builder.FindObject(5, 12345), 6, 12345), nullptr);
    EXPECT_EQ(builder.Objects().at(9).size(), 1u);
    EXPECT_FALSE(builder.Objects().count(12345));
}

// Versions are stored in call order but may arrive out of it; each lookup still finds the latest one
// not after the index, and one held past the builder's end stays whole.
TEST(ObjectMap, VersionsOutOfOrderAndVersionsHeldPastTheBuilder)
{
    std::shared_ptr<vastel::D3DResource> held;
    {
        APICallStateBuilder builder(nullptr, nullptr);
        for (int64_t index : {10, 30, 20, 5, 40, 30})
            builder.StoreObject(7, index, Committed(7, index));
        std::vector<int64_t> indices;
        for (const auto& [index, value] : builder.Objects().at(7))
            indices.push_back(index);
        EXPECT_EQ(indices, (std::vector<int64_t>{5, 10, 20, 30, 40}));
        const struct
        {
            int64_t index;
            int64_t created; // -1: no version
        } cases[] = {{4, -1}, {5, 5}, {19, 10}, {20, 20}, {29, 20}, {35, 30}, {100, 40}};
        for (const auto& c : cases)
        {
            auto found = At<D3D12CommittedResource>(builder, c.index, 7);
            EXPECT_EQ(found ? found->CreationCallIndex() : -1, c.created) << "at " << c.index;
        }
        held = builder.NewResourceVersion(builder.FindObject(50, 7), 50, 7);
        ASSERT_TRUE(held);
        held->SetResourceState(D3D12_RESOURCE_STATE_COPY_DEST);
    }
    EXPECT_EQ(held->ResourceState(), D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(held->CreationCallIndex(), 40);
}

// A version replaced at its call index gives its memory to the next version of its size, so replacing
// one again and again costs nothing more; a version still held elsewhere keeps its memory and its state.
TEST(ObjectMap, AReplacedVersionGivesItsMemoryToTheNextAndAHeldOneKeepsIt)
{
    APICallStateBuilder builder(nullptr, nullptr);
    const auto source = Committed(7, 10);
    const auto replace = [&]
    {
        auto version = builder.MakeVersion<D3D12CommittedResource>(*source);
        builder.StoreObject(7, 10, version);
        return version;
    };
    replace();
    replace();
    const size_t settled = builder.StorageBytes();
    for (int i = 0; i < 50; ++i)
        replace();
    EXPECT_EQ(builder.StorageBytes(), settled);

    const auto held = At<D3D12CommittedResource>(builder, 10, 7);
    held->SetResourceState(D3D12_RESOURCE_STATE_COPY_DEST);
    for (int i = 0; i < 10; ++i)
        replace()->SetResourceState(D3D12_RESOURCE_STATE_GENERIC_READ);
    EXPECT_EQ(held->ResourceState(), D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(held->ID(), 7u);
    EXPECT_EQ(At<D3D12CommittedResource>(builder, 10, 7)->ResourceState(), D3D12_RESOURCE_STATE_GENERIC_READ);
    EXPECT_EQ(builder.Objects().at(7).size(), 1u);
}

TEST(ObjectMap, MarkResourceDynamicReachesEveryVersion)
{
    APICallStateBuilder builder(nullptr, nullptr);
    auto first = Committed(7, 10);
    builder.StoreObject(7, 10, first);
    auto second = builder.NewResourceVersion(builder.FindObject(20, 7), 20, 7);
    builder.MarkResourceDynamic(7);
    EXPECT_TRUE(first->Dynamic());
    EXPECT_TRUE(second->Dynamic());
    // An unknown id gets an empty entry and nothing else.
    builder.MarkResourceDynamic(99);
    EXPECT_TRUE(builder.FindObject(100, 99).IsEmpty());
}

} // namespace
} // namespace statebuilder_test
