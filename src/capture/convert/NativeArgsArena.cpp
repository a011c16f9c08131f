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
    m_blocks.reserve(m_blocks.size() + 1);
    m_blocks.push_back(std::make_unique<unsigned char[]>(bytes));
    return m_blocks.back().get();
}
