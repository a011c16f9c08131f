// vastel::ObjectMap: the converter context that would map capture object ids to live native objects.
#pragma once

#include <cstdint>

struct IUnknown;

namespace vastel
{

// Nothing is live while a capture is read, so both lookups answer null here: converted records carry
// null interface pointers and consumers take object ids from the message.
class ObjectMap
{
public:
    virtual ~ObjectMap() = default;

    // The live object of a capture object id.
    virtual IUnknown* Find(uint64_t id) const;

    // The live object a GPU virtual address lies in; no conversion asks for it.
    virtual IUnknown* FindByAddress(uint64_t address) const;
};

} // namespace vastel
