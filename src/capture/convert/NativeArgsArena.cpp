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
    // The list grows geometrically: a replay makes one block per converted record, and growing it by one
    // each time would copy the whole list at every record.
    m_blocks.push_back(std::make_unique<unsigned char[]>(bytes));
    return m_blocks.back().get();
}
