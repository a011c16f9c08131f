// Reads everything a structure adapter reaches; shared by the blob tests and the blob fuzz target.
#pragma once

#include <cstdint>

#include "reflection/Adapters.h"

namespace ReflectionTest
{

// Reads every value, text and nested value the adapter reaches; returns how many non-zero bytes it saw.
inline uint64_t Walk(const Qor::Reflection::Structure::Adapter& adapter)
{
    uint64_t seen = 0;
    for (size_t m = 0; m < adapter.PresentCount(); ++m)
    {
        const Qor::Reflection::Field::Adapter& field = adapter.Member(m);
        for (uint64_t i = 0; i < field.Count() && !field.IsAbsent(); ++i)
        {
            seen += field.Value(i) != 0 ? 1 : 0;
            const Qor::ByteView view = field.View(i);
            for (const uint8_t* p = view.Begin(); p != view.End(); ++p)
                seen += *p != 0 ? 1 : 0;
            if (const Qor::Reflection::Structure::Adapter* nested = field.Nested(i))
                seen += Walk(*nested);
        }
    }
    return seen;
}

} // namespace ReflectionTest
