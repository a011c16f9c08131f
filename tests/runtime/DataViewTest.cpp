// Shared byte view: owner sharing, sub-views, comparison, reset.
#include "vastel/DataView.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Qor::ByteView;

// Each byte holds its own index (wrapping after 255), so a value read through a view tells the
// offset it came from.
std::shared_ptr<std::vector<uint8_t>> MakeBytes(size_t n)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(n);
    for (size_t i = 0; i < n; ++i)
        (*bytes)[i] = static_cast<uint8_t>(i);
    return bytes;
}

TEST(DataView, DefaultIsEmptyWithoutOwner)
{
    ByteView v;
    EXPECT_TRUE(v.Empty());
    EXPECT_EQ(v.Size(), 0u);
    EXPECT_EQ(v.Begin(), nullptr);
    EXPECT_EQ(v.m_owner, nullptr);
    static_assert(sizeof(ByteView) == 4 * sizeof(void*), "owner (two words), begin, end");
}

TEST(DataView, SubViewOfSubViewKeepsOwnerAlive)
{
    // Watches the storage without owning it, so expiry shows when the last view lets go.
    std::weak_ptr<std::vector<uint8_t>> watch;
    ByteView inner;
    {
        auto bytes = MakeBytes(16);
        watch = bytes;
        ByteView whole(bytes, bytes->data(), bytes->size());
        ByteView middle(whole, 4, 8);
        // Offsets count from the parent view, not from the storage: 4 + 2 puts the first byte at
        // 6, and three bytes end at 8. After this block inner is the only owner left.
        inner = ByteView(middle, 2, 3);
    }
    ASSERT_FALSE(watch.expired());
    ASSERT_EQ(inner.Size(), 3u);
    EXPECT_EQ(inner.Begin()[0], 6);
    EXPECT_EQ(inner.End()[-1], 8);
    inner.Reset();
    EXPECT_TRUE(watch.expired()); // the last reference frees the storage
    EXPECT_TRUE(inner.Empty());
    EXPECT_EQ(inner.Begin(), nullptr);
}

TEST(DataView, EmptySubViewStillSharesOwner)
{
    auto bytes = MakeBytes(8);
    ByteView whole(bytes, bytes->data(), bytes->size());
    ByteView empty(whole, 0, 0);
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.m_owner, whole.m_owner);
    // The references are the local pointer, the whole view and the empty one.
    EXPECT_EQ(bytes.use_count(), 3);
}

TEST(DataView, SubViewFromAndEndView)
{
    auto bytes = MakeBytes(10);
    ByteView whole(bytes, bytes->data(), bytes->size());
    ByteView tail = whole.SubViewFrom(7);
    EXPECT_EQ(tail.Size(), 3u);
    EXPECT_EQ(tail.Begin(), bytes->data() + 7);
    EXPECT_EQ(tail.End(), whole.End());
    // A view of no bytes placed at the end, still holding the owner.
    ByteView end = whole.EndView();
    EXPECT_TRUE(end.Empty());
    EXPECT_EQ(end.Begin(), whole.End());
    EXPECT_EQ(end.m_owner, whole.m_owner);
}

TEST(DataView, ComparesPointersNotOwners)
{
    auto bytes = MakeBytes(8);
    ByteView owned(bytes, bytes->data(), 8);
    ByteView unowned(nullptr, bytes->data(), 8);
    // Only the begin and end pointers are compared, so a view without an owner equals an owning
    // one over the same bytes.
    EXPECT_FALSE(owned != unowned);
    // The first pair differs in both pointers, the second in its end alone.
    EXPECT_TRUE(ByteView(owned, 0, 4) != ByteView(owned, 4, 4));
    EXPECT_TRUE(ByteView(owned, 0, 4) != ByteView(owned, 0, 5));
}

TEST(DataView, SelfAssignmentKeepsOwner)
{
    std::weak_ptr<std::vector<uint8_t>> watch;
    ByteView v;
    {
        auto bytes = MakeBytes(4);
        watch = bytes;
        v = ByteView(bytes, bytes->data(), 4);
    }
    const ByteView& alias = v;
    // v holds the only reference here, so an assignment that released the old owner before taking
    // the new one would free the bytes it is copying.
    v = alias;
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(v.Size(), 4u);
    EXPECT_EQ(v.Begin()[3], 3);
}

TEST(DataView, CopiesCountReferences)
{
    auto bytes = MakeBytes(4);
    ByteView a(bytes, bytes->data(), 4);
    EXPECT_EQ(bytes.use_count(), 2);
    {
        ByteView b = a;
        ByteView c;
        c = b;
        // One reference for the local pointer and one for each of a, b and c; leaving the block
        // drops the last two.
        EXPECT_EQ(bytes.use_count(), 4);
    }
    EXPECT_EQ(bytes.use_count(), 2);
}

TEST(DataView, MovedFromViewIsEmpty)
{
    auto bytes = MakeBytes(4);
    ByteView a(bytes, bytes->data(), 4);
    ByteView b(std::move(a));
    EXPECT_TRUE(a.Empty());
    // The pointers are cleared along with the owner, so the source does not keep pointing at bytes
    // it no longer holds.
    EXPECT_EQ(a.Begin(), nullptr);
    EXPECT_EQ(b.Size(), 4u);
    ByteView c;
    c = std::move(b);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.m_owner, nullptr);
    EXPECT_EQ(c.Begin(), bytes->data());
    // Two moves have passed a single reference along from a to c without adding one.
    EXPECT_EQ(bytes.use_count(), 2);
}

TEST(DataView, NullDataGivesEmptyView)
{
    // With null data the size of 5 is ignored; otherwise the end would lie five bytes past null.
    ByteView v(nullptr, nullptr, 5);
    EXPECT_TRUE(v.Empty());
    EXPECT_EQ(v.Size(), 0u);
}

} // namespace
