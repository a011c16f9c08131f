// NativeArgsArena: zero-filled blocks that live as long as the arena.
#include <gtest/gtest.h>

#include <algorithm>

#include "capture/convert/NativeArgsArena.h"

TEST(NativeArgsArena, BlocksAreZeroFilledAndDistinct)
{
    NativeArgsArena arena;
    for (std::size_t size : {0u, 1u, 7u, 64u, 4096u})
    {
        auto* block = static_cast<unsigned char*>(arena.Allocate(size));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(std::all_of(block, block + size, [](unsigned char b) { return b == 0; })) << size;
        std::fill(block, block + size, 0xAB);
    }
    EXPECT_EQ(arena.BlockCount(), 5u);
}

TEST(NativeArgsArena, TypedArraysAreAlignedAndRejectOverflowingCounts)
{
    NativeArgsArena arena;
    auto* values = arena.New<uint64_t>(3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % alignof(uint64_t), 0u);
    EXPECT_EQ(values[2], 0u);
    EXPECT_THROW(arena.New<uint64_t>(static_cast<std::size_t>(-1) / 4), std::bad_array_new_length);
}
