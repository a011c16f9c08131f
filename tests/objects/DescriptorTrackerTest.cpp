// Descriptor tracker: heap lookup in both modes, placement, range resolution and descriptor copies.
#include <map>
#include <gtest/gtest.h>

#include "ObjectsTestSupport.h"
#include "objects/DescriptorTracker.h"

namespace vastel
{
namespace
{

using test::MakeHeap;
using test::MakeRtv;
using test::MakeSampler;
using test::MakeSrv;

constexpr uint64_t S = 0x10000;
constexpr uint32_t kCbvSrvUav = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;

class Tracker : public ::testing::Test
{
protected:
    DescriptorTracker m_tracker;
};

TEST_F(Tracker, DescriptorWithoutAHeapIsRefused)
{
    EXPECT_EQ(m_tracker.AddDescriptor(MakeRtv(0x100)), DescriptorTracker::kNoHeap);
    m_tracker.AddHeap(MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 8, S));
    EXPECT_EQ(m_tracker.AddDescriptor(MakeSrv(S - 32)), DescriptorTracker::kNoHeap);
    EXPECT_EQ(m_tracker.AddDescriptor(MakeSrv(S + 32)), DescriptorTracker::kOk);
    EXPECT_EQ(m_tracker.FindHeap(kCbvSrvUav, S + 32)->CPUDescriptors().count(S + 32), 1u);
}

// Heaps added in order, then handles looked up: which heap each finds and whether overlap mode is on.
TEST_F(Tracker, HeapLookup)
{
    constexpr auto kRtv = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    constexpr auto kSampler = D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    constexpr auto kSrv = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
    constexpr auto kDsv = D3D12_DESCRIPTOR_HEAP_TYPE_DSV;
    constexpr int kNone = -1;
    struct Heap
    {
        D3D12_DESCRIPTOR_HEAP_TYPE type;
        uint32_t count;
        uint64_t start;
    };
    struct Lookup
    {
        uint64_t address;
        int heap; // index into the case's heaps, or kNone
    };
    struct Case
    {
        const char* name;
        std::vector<Heap> heaps; // added in this order
        bool overlapMode;
        std::vector<Lookup> lookups; // of the first heap's type
    };
    const Case cases[] = {
        {"past the end resolves to the heap below",
         {{kSampler, 4, S}},
         false,
         {{S + 3 * 32, 0}, {S + 4 * 32, 0}, {S + 0x1000, 0}, {S - 32, kNone}}},
        {"separate heaps stay in normal mode",
         {{kRtv, 4, S + 0x1000}, {kRtv, 4, S}},
         false,
         {{S + 64, 1}, {S + 0x1000, 0}, {S + 0x800, 1}, {S - 1, kNone}}},
        {"touching heaps switch overlap mode on",
         {{kRtv, 4, S}, {kRtv, 4, S + 4 * 32}},
         true,
         {{S + 4 * 32, 1}, {S + 32, 0}, {S + 16, kNone}}}, // S + 16 is off every heap's descriptor grid
        {"an overlapping heap picks the first on its grid",
         {{kSrv, 8, S + 16}, {kSrv, 8, S}},
         true,
         {{S + 32, 1}, {S + 48, 0}, {S + 16 + 8 * 32, kNone}}},
        {"a heap at an existing heap's start replaces it and overlaps",
         {{kDsv, 4, S}, {kDsv, 8, S}},
         true,
         {{S, 1}, {S + 6 * 32, 1}}},
    };
    for (const Case& c : cases)
    {
        DescriptorTracker tracker;
        std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
        for (const Heap& h : c.heaps)
        {
            heaps.push_back(MakeHeap(heaps.size() + 1, h.type, h.count, h.start));
            tracker.AddHeap(heaps.back());
        }
        EXPECT_EQ(tracker.OverlapMode(), c.overlapMode) << c.name;
        for (const Lookup& l : c.lookups)
        {
            const D3D12DescriptorHeap* expected = l.heap == kNone ? nullptr : heaps[l.heap].get();
            EXPECT_EQ(tracker.FindHeap(c.heaps[0].type, l.address), expected)
                << c.name << " at 0x" << std::hex << l.address;
        }
    }
}

TEST_F(Tracker, DescriptorPastItsHeapsEndIsRefused)
{
    auto heap = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4, S);
    m_tracker.AddHeap(heap);
    EXPECT_EQ(m_tracker.AddDescriptor(MakeSampler(heap->CPUEndAddress() + 32)), DescriptorTracker::kNoHeap);
    EXPECT_TRUE(heap->CPUDescriptors().empty());
}

// A handle past the heap's end finds the heap, but nothing reads or writes past its descriptors.
TEST_F(Tracker, HandlesPastTheHeapsEndTouchNoDescriptor)
{
    auto heap = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4, S);
    m_tracker.AddHeap(heap);
    constexpr uint32_t kSampler = D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    auto inside = MakeSampler(S);
    ASSERT_EQ(m_tracker.AddDescriptor(inside), DescriptorTracker::kOk);
    const uint64_t pastEnd[] = {heap->CPUEndAddress() + 32};
    const uint64_t first[] = {S};
    const uint32_t sizes[] = {3};
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
    std::vector<uint64_t> handles;
    EXPECT_EQ(m_tracker.ResolveDescriptorRanges(1, pastEnd, sizes, kSampler, heaps, &handles), 0);
    EXPECT_TRUE(handles.empty());
    EXPECT_TRUE(heaps.empty());
    // Copies to or from past the end pair with nothing: the descriptor inside stays, none is added.
    EXPECT_EQ(m_tracker.CopyDescriptors(1, first, sizes, 1, pastEnd, sizes, kSampler), 0);
    EXPECT_EQ(m_tracker.CopyDescriptors(1, pastEnd, sizes, 1, first, sizes, kSampler), 0);
    ASSERT_EQ(heap->CPUDescriptors().size(), 1u);
    EXPECT_EQ(heap->CPUDescriptors().at(S), inside);
}

TEST_F(Tracker, NewVersionOfAHeapReplacesTheOldOne)
{
    auto heap = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 8, S);
    m_tracker.AddHeap(heap);
    auto version = std::make_shared<D3D12DescriptorHeap>(*heap);
    m_tracker.AddHeap(version);
    EXPECT_FALSE(m_tracker.OverlapMode());
    EXPECT_EQ(m_tracker.FindHeap(kCbvSrvUav, S), version.get());
    EXPECT_EQ(m_tracker.AddDescriptor(MakeSrv(S)), DescriptorTracker::kOk);
    EXPECT_TRUE(heap->CPUDescriptors().empty());
    EXPECT_EQ(version->CPUDescriptors().size(), 1u);
}

TEST_F(Tracker, HeapTypesWithoutSlotAreRefused)
{
    EXPECT_EQ(m_tracker.AddHeap(MakeHeap(1, static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(4), 8, S)),
              DescriptorTracker::kNoHeap);
    EXPECT_EQ(m_tracker.AddHeap(MakeHeap(2, static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(0x7FFFFFFF), 8, S)),
              DescriptorTracker::kNoHeap);
    EXPECT_EQ(m_tracker.FindHeap(4, S), nullptr);
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
    EXPECT_EQ(m_tracker.ResolveDescriptorRanges(0, nullptr, nullptr, 9, heaps, nullptr),
              DescriptorTracker::kNoHeap);
    EXPECT_EQ(m_tracker.CopyDescriptors(0, nullptr, nullptr, 0, nullptr, nullptr, 9),
              DescriptorTracker::kNoHeap);
}

TEST_F(Tracker, HandlelessDescriptorGoesToNoHeap)
{
    auto heap = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 8, 0);
    m_tracker.AddHeap(heap);
    auto srv = MakeSrv(0);
    EXPECT_EQ(m_tracker.AddDescriptor(srv), DescriptorTracker::kOk);
    EXPECT_TRUE(heap->CPUDescriptors().empty());
    EXPECT_EQ(m_tracker.HandlelessDescriptors().at(0), srv);
}

TEST_F(Tracker, ResolvesRangesWithAndWithoutSizes)
{
    auto heap = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 16, S);
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
    std::vector<uint64_t> handles;
    const uint64_t starts[] = {S, S + 0x100};
    EXPECT_EQ(m_tracker.ResolveDescriptorRanges(1, starts, nullptr, kCbvSrvUav, heaps, &handles),
              DescriptorTracker::kNoHeap);
    m_tracker.AddHeap(heap);

    const uint32_t sizes[] = {3};
    EXPECT_EQ(m_tracker.ResolveDescriptorRanges(1, starts, sizes, kCbvSrvUav, heaps, &handles), 0);
    EXPECT_EQ(handles, (std::vector<uint64_t>{S, S + 32, S + 64}));
    EXPECT_EQ(heaps, (std::vector<std::shared_ptr<D3D12DescriptorHeap>>(3, heap)));

    EXPECT_EQ(m_tracker.ResolveDescriptorRanges(2, starts, nullptr, kCbvSrvUav, heaps, &handles), 0);
    EXPECT_EQ(handles, (std::vector<uint64_t>{S, S + 0x100}));

    const uint64_t outside[] = {S, S - 32};
    EXPECT_EQ(m_tracker.ResolveDescriptorRanges(2, outside, nullptr, kCbvSrvUav, heaps, &handles),
              DescriptorTracker::kRangeOutsideHeaps);
    EXPECT_EQ(handles, (std::vector<uint64_t>{S}));
}

TEST_F(Tracker, CopySharesDescriptorsAndErasesEmptySources)
{
    auto source = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 8, S);
    auto destination = MakeHeap(2, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 8, 2 * S);
    m_tracker.AddHeap(source);
    m_tracker.AddHeap(destination);
    auto srv = MakeSrv(S, 42);
    ASSERT_EQ(m_tracker.AddDescriptor(srv), 0);
    ASSERT_EQ(m_tracker.AddDescriptor(MakeSrv(2 * S + 32)), 0);

    // Two source descriptors (the second empty) into a three-descriptor destination.
    const uint64_t destStart[] = {2 * S};
    const uint32_t destSize[] = {3};
    const uint64_t srcStart[] = {S};
    const uint32_t srcSize[] = {2};
    EXPECT_EQ(m_tracker.CopyDescriptors(1, destStart, destSize, 1, srcStart, srcSize, kCbvSrvUav), 0);
    EXPECT_EQ(destination->CPUDescriptors().at(2 * S), srv);
    EXPECT_EQ(destination->CPUDescriptors().count(2 * S + 32), 0u);
    EXPECT_EQ(destination->CPUDescriptors().at(2 * S)->CPUHandleAddress(), S);
    EXPECT_EQ(source->CPUDescriptors().at(S), srv);

    const uint64_t badStart[] = {S - 64};
    EXPECT_EQ(m_tracker.CopyDescriptors(1, destStart, destSize, 1, badStart, srcSize, kCbvSrvUav),
              DescriptorTracker::kRangeOutsideHeaps);
}

TEST_F(Tracker, CopyWithinOneHeap)
{
    auto heap = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 8, S);
    m_tracker.AddHeap(heap);
    auto sampler = MakeSampler(S);
    m_tracker.AddDescriptor(sampler);
    const uint64_t dest[] = {S + 32};
    const uint64_t src[] = {S};
    EXPECT_EQ(
        m_tracker.CopyDescriptors(1, dest, nullptr, 1, src, nullptr, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER), 0);
    EXPECT_EQ(heap->CPUDescriptors().at(S + 32), sampler);
    EXPECT_EQ(heap->CPUDescriptors().at(S), sampler);
}

TEST_F(Tracker, RangesEndAtTheirHeapsEnd)
{
    // Sixteen ranges of 0xFFFFFFFF in a sixteen-descriptor heap expand to what the heap holds.
    auto heap = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 16, S);
    m_tracker.AddHeap(heap);
    std::vector<uint64_t> starts(16);
    std::vector<uint32_t> sizes(16, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 16; ++i)
        starts[i] = S + i * 32;
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
    std::vector<uint64_t> handles;
    ASSERT_EQ(m_tracker.ResolveDescriptorRanges(16, starts.data(), sizes.data(), kCbvSrvUav, heaps, &handles),
              0);
    // Range i holds the 16 - i descriptors from its start to the heap's end.
    ASSERT_EQ(handles.size(), 16u * 17u / 2u);
    EXPECT_EQ(heaps.size(), handles.size());
    EXPECT_EQ(handles[15], S + 15 * 32);
    EXPECT_EQ(handles[16], S + 32);
    EXPECT_EQ(handles.back(), S + 15 * 32);
    for (uint64_t handle : handles)
        EXPECT_LT(handle, heap->CPUEndAddress());
}

TEST_F(Tracker, OneCallExpandsAtMostItsTotal)
{
    // Every range fits the heap and stays under any single-range cap; only the total bounds them.
    auto heap = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 0xFFFFFFFFu, S);
    m_tracker.AddHeap(heap);
    const uint32_t size = uint32_t(DescriptorTracker::kMaxDescriptorsPerCall / 2);
    const uint64_t starts[] = {S, S, S + 32, S + 64};
    const uint32_t sizes[] = {size, size, size, size};
    std::vector<std::shared_ptr<D3D12DescriptorHeap>> heaps;
    std::vector<uint64_t> handles;
    ASSERT_EQ(m_tracker.ResolveDescriptorRanges(4, starts, sizes, kCbvSrvUav, heaps, &handles), 0);
    ASSERT_EQ(handles.size(), DescriptorTracker::kMaxDescriptorsPerCall);
    EXPECT_EQ(heaps.size(), handles.size());
    // The first two ranges are whole; the third and fourth are left out.
    EXPECT_EQ(handles[size], S);
    EXPECT_EQ(handles.back(), S + uint64_t(size - 1) * 32);
}

TEST_F(Tracker, CopyStopsAtTheDestinationHeapsEnd)
{
    auto source = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 16, S);
    auto destination = MakeHeap(2, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, 2 * S);
    m_tracker.AddHeap(source);
    m_tracker.AddHeap(destination);
    for (uint32_t i = 0; i < 8; ++i)
        ASSERT_EQ(m_tracker.AddDescriptor(MakeSrv(S + i * 32, 100 + i)), 0);
    const uint64_t destStart[] = {2 * S};
    const uint64_t srcStart[] = {S};
    const uint32_t size[] = {8};
    EXPECT_EQ(m_tracker.CopyDescriptors(1, destStart, size, 1, srcStart, size, kCbvSrvUav), 0);
    ASSERT_EQ(destination->CPUDescriptors().size(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(destination->CPUDescriptors().at(2 * S + i * 32), source->CPUDescriptors().at(S + i * 32));
    // Every descriptor the destination holds is one FindHeap gives back to it.
    for (const auto& [handle, descriptor] : destination->CPUDescriptors())
        EXPECT_EQ(m_tracker.FindHeap(kCbvSrvUav, handle), destination.get());
}

TEST_F(Tracker, CopyPairsDescriptorsByTheirPlaceInTheCall)
{
    // The first destination range runs four past its heap; the second still takes sources 8 and 9.
    auto source = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 16, S);
    auto small = MakeHeap(2, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4, 2 * S);
    auto other = MakeHeap(3, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 4, 3 * S);
    for (const auto& heap : {source, small, other})
        m_tracker.AddHeap(heap);
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_EQ(m_tracker.AddDescriptor(MakeSampler(S + i * 32)), 0);
    const uint64_t destStarts[] = {2 * S, 3 * S};
    const uint32_t destSizes[] = {8, 2};
    const uint64_t srcStart[] = {S};
    const uint32_t srcSize[] = {10};
    EXPECT_EQ(m_tracker.CopyDescriptors(2, destStarts, destSizes, 1, srcStart, srcSize,
                                        D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER),
              0);
    const auto& sources = source->CPUDescriptors();
    EXPECT_EQ(small->CPUDescriptors().size(), 4u);
    EXPECT_EQ(small->CPUDescriptors().at(2 * S + 3 * 32), sources.at(S + 3 * 32));
    ASSERT_EQ(other->CPUDescriptors().size(), 2u);
    EXPECT_EQ(other->CPUDescriptors().at(3 * S), sources.at(S + 8 * 32));
    EXPECT_EQ(other->CPUDescriptors().at(3 * S + 32), sources.at(S + 9 * 32));
}

TEST_F(Tracker, HeapSwallowingAHeapAboveItsStartSwitchesOverlapModeOn)
{
    // The heap below the new start ends before it; the one inside the new heap is what overlaps.
    auto low = MakeHeap(1, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, S);
    auto inner = MakeHeap(2, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, S + 0x1000);
    auto outer = MakeHeap(3, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 0x100, S + 0x800);
    m_tracker.AddHeap(low);
    m_tracker.AddHeap(inner);
    EXPECT_FALSE(m_tracker.OverlapMode());
    m_tracker.AddHeap(outer);
    EXPECT_TRUE(m_tracker.OverlapMode());
    // Past the inner heap's end, handles of the outer heap still find it.
    EXPECT_EQ(m_tracker.FindHeap(kCbvSrvUav, S + 0x1800), outer.get());
    EXPECT_EQ(m_tracker.AddDescriptor(MakeSrv(S + 0x1800)), 0);
    EXPECT_EQ(outer->CPUDescriptors().count(S + 0x1800), 1u);
}

// In overlap mode a handle belongs to the first heap, in ascending start order, that holds it on the grid
// of the lowest heap: the rule as the plain walk states it, against which every lookup is checked.
const D3D12DescriptorHeap* FirstHolder(const std::map<uint64_t, std::shared_ptr<D3D12DescriptorHeap>>& heaps,
                                       uint64_t handle)
{
    if (heaps.empty())
        return nullptr;
    const uint64_t increment = heaps.begin()->second->HandleIncrementSize();
    for (const auto& [start, heap] : heaps)
    {
        if (start > handle)
            break;
        const bool onGrid = increment == 0 ? handle == start : (handle - start) % increment == 0;
        if (onGrid && handle < heap->CPUEndAddress())
            return heap.get();
    }
    return nullptr;
}

// Heaps registered in order (a later heap at a taken start replaces the earlier one); then every handle
// around every heap's start and end, and on and off the grid, finds the heap the walk finds, in every type.
// Grids change as lower heaps of other increments come: to new increments, back to ones seen before (with
// heaps added in between), and through more increments than the tracker keeps indexes for.
TEST_F(Tracker, OverlapModeLookupsMatchTheWalk)
{
    constexpr uint32_t kRtv = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    struct Heap
    {
        uint32_t count;
        uint64_t start;
        uint64_t increment = 32;
        uint32_t type = kCbvSrvUav;
    };
    struct Case
    {
        const char* name;
        std::vector<Heap> heaps;
    };
    std::vector<Heap> touchingMany, nestedMany, falling, fallingWithInner, manyIncrements, nestedIncrements,
        walkedThenInner;
    for (uint64_t i = 0; i < 200; ++i)
        touchingMany.push_back({1, S + i * 32});
    for (uint64_t i = 0; i < 64; ++i)
        nestedMany.push_back({uint32_t(256 - 2 * i), S + i * 16 + (i % 3) * 32});
    for (uint64_t i = 0; i < 48; ++i)
        falling.push_back({4, S + 0x1000 - i * 32, i % 2 == 0 ? 64u : 32u});
    for (uint64_t i = 0; i < 24; ++i)
    {
        fallingWithInner.push_back({8, S + 0x1000 - i * 96, i % 2 == 0 ? 64u : 32u});
        fallingWithInner.push_back({2, S + 0x1000 - i * 96 + 16 * (i % 5), 16});
    }
    // Twelve increments, each lower heap of the next, then the first ones again below them all.
    for (uint64_t i = 0; i < 12; ++i)
        manyIncrements.push_back({6, S + 0x2000 - i * 0x80, 8 * (i + 1)});
    for (uint64_t i = 0; i < 6; ++i)
        manyIncrements.push_back({6, S + 0x1000 - i * 0x80 + (i % 2) * 8, 8 * (i + 1)});
    // Heaps inside each other, each below the ones before it, eleven increments in turn: the grids past
    // the kept indexes are walked through many heaps, and get indexes again as the walks cost.
    for (uint64_t i = 0; i < 40; ++i)
        nestedIncrements.push_back({64, S + 0x1000 - i * 16, 8 * (i % 11 + 1)});
    // Ten increments, the last one walked, then heaps inside the lowest that leave its grid as it is.
    for (uint64_t i = 0; i < 10; ++i)
        walkedThenInner.push_back({64, S + 0x1000 - i * 16, 8 * (i + 1)});
    for (uint64_t j = 0; j < 24; ++j)
        walkedThenInner.push_back({32, S + 0x1000 - 9 * 16 + 8 + j * 24, 16});
    const Case cases[] = {
        {"touching one-descriptor heaps", touchingMany},
        {"adjacent heaps of several sizes", {{4, S}, {1, S + 4 * 32}, {8, S + 5 * 32}, {2, S + 13 * 32}}},
        {"nested and overlapping heaps off each other's grid", nestedMany},
        {"a heap inside another on the same grid", {{16, S}, {2, S + 4 * 32}, {4, S + 3 * 32}}},
        {"a replaced start with another size", {{4, S}, {4, S + 4 * 32}, {1, S}, {8, S + 32}}},
        {"the lowest heap's increment changes the grid",
         {{4, S + 0x100}, {4, S + 0x100 + 4 * 32}, {8, S, 16}, {2, S - 0x40, 64}, {8, S - 0x40, 32}}},
        {"a heap without descriptors and one with increment zero",
         {{0, S}, {4, S}, {4, S + 4 * 32}, {4, S + 2 * 32, 0}}},
        {"the lowest heap has increment zero", {{2, S}, {2, S + 64}, {3, S - 8, 0}}},
        {"falling heaps whose increments alternate", falling},
        {"falling heaps of alternating increments with heaps inside them", fallingWithInner},
        {"a grid seen before comes back after heaps were added on another",
         {{8, S},
          {8, S + 16},
          {4, S - 0x40, 64},
          {4, S + 0x20},
          {4, S + 0x48, 16},
          {1, S + 0x20, 8},
          {2, S - 0x80},
          {4, S - 0x100, 64},
          {8, S - 0xC0, 16},
          {2, S - 0x140}}},
        {"more grid increments than indexes are kept", manyIncrements},
        {"nested heaps of more grid increments than indexes are kept", nestedIncrements},
        {"a walked grid that stays while heaps come inside its lowest heap", walkedThenInner},
        {"heaps of two types, each type on its own grid",
         {{4, S, 32, kRtv},
          {4, S + 0x100, 32, kRtv},
          {8, S},
          {8, S + 32},
          {4, S - 0x40, 64, kRtv},
          {4, S + 0x40, 16, kRtv},
          {4, S - 0x20, 64},
          {2, S - 0x80, 16, kRtv},
          {4, S + 0x10, 16}}},
    };
    for (const Case& c : cases)
    {
        DescriptorTracker tracker;
        std::map<uint32_t, std::map<uint64_t, std::shared_ptr<D3D12DescriptorHeap>>> registered;
        std::map<uint32_t, std::vector<uint64_t>> probes;
        uint64_t id = 1;
        for (const Heap& h : c.heaps)
        {
            auto heap = MakeHeap(id++, static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(h.type), h.count, h.start,
                                 h.increment);
            tracker.AddHeap(heap);
            registered[h.type][h.start] = heap;
            for (const uint64_t edge : {heap->CPUStartAddress(), heap->CPUEndAddress()})
                for (const uint64_t near : {edge - 64, edge - 32, edge - 16, edge - 8, edge - 1, edge,
                                            edge + 1, edge + 8, edge + 16, edge + 32})
                    probes[h.type].push_back(near);
            // Every handle is checked after every registration in overlap mode, so each state of the
            // indexes is; and again after a view is made (where a walked grid may get its index).
            if (!tracker.OverlapMode())
                continue;
            for (const bool viewMade : {false, true})
            {
                if (viewMade)
                    tracker.AddDescriptor(MakeSrv(S));
                for (const auto& [type, handles] : probes)
                    for (const uint64_t handle : handles)
                        ASSERT_EQ(tracker.FindHeap(type, handle), FirstHolder(registered[type], handle))
                            << c.name << " after " << id - 1 << " heaps" << (viewMade ? " and a view" : "")
                            << ", type " << type << ", at 0x" << std::hex << handle;
            }
        }
        EXPECT_TRUE(tracker.OverlapMode()) << c.name;
    }
}

} // namespace
} // namespace vastel
