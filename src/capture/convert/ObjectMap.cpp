// vastel::ObjectMap: the lookups of the converter context.
#include "capture/convert/ObjectMap.h"

namespace vastel
{

IUnknown* ObjectMap::Find(uint64_t) const
{
    return nullptr;
}

IUnknown* ObjectMap::FindByAddress(uint64_t) const
{
    return nullptr;
}

} // namespace vastel
