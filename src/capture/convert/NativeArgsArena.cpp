// NativeArgsArena: zero-filled blocks, deleted in allocation order with the arena.
#include "capture/convert/NativeArgsArena.h"

NativeArgsArena::~NativeArgsArena()
{
    for (auto& block : m_blocks)
    {
        block.reset();
    }
}

void* NativeArgsArena::Allocate(std::size_t bytes)
{
    // The vector grows geometrically: reserving one more each time would move every block pointer on
    // every allocation, making a replay quadratic in the calls it converts. A push_back that throws
    // frees the new block with its owner.
    m_blocks.push_back(std::make_unique<unsigned char[]>(bytes));
    return m_blocks.back().get();
}
