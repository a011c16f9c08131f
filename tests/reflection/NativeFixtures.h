// A field-by-field comparison of two adapters over the native fixtures.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "reflection/Blob.h"

#include "BlobWalk.h"
#include "D3D12Fixtures.h"

namespace ReflectionTest
{

using namespace Qor::Reflection;

// Present fields, counts, absence, values, texts and nested values of a and b are the same, recursively.
inline void ExpectSameValue(const Structure::Adapter& a, const Structure::Adapter& b, const std::string& path)
{
    // Descriptions are compared by address, so both adapters must come from the same type table. A
    // fatal assertion returns from this call only; outer levels of the recursion continue.
    ASSERT_EQ(&a.Info(), &b.Info()) << path;
    ASSERT_EQ(a.PresentFields(), b.PresentFields()) << path;
    // The whole fixed part is compared, so the blob must preserve even the native pointer values.
    EXPECT_EQ(0, std::memcmp(a.Connector().Data().Begin(), b.Connector().Data().Begin(), a.Info().size))
        << path;
    for (size_t m = 0; m < a.PresentCount(); ++m)
    {
        const Field::Adapter& fa = a.Member(m);
        const Field::Adapter& fb = b.Member(m);
        const std::string at = path + "." + fa.Info().name;
        ASSERT_EQ(fa.Count(), fb.Count()) << at;
        ASSERT_EQ(fa.IsAbsent(), fb.IsAbsent()) << at;
        // Absent lists are read as well, up to their count, and must give zeros and empty views on
        // both sides.
        for (uint64_t i = 0; i < fa.Count(); ++i)
        {
            EXPECT_EQ(fa.Value(i), fb.Value(i)) << at << "[" << i << "]";
            const Qor::ByteView va = fa.View(i);
            const Qor::ByteView vb = fb.View(i);
            // Fatal, because the comparison below uses one size for both views.
            ASSERT_EQ(va.Size(), vb.Size()) << at << "[" << i << "]";
            // An empty view may have a null start, which memcmp does not accept even for zero
            // bytes.
            if (va.Size())
            {
                EXPECT_EQ(0, std::memcmp(va.Begin(), vb.Begin(), va.Size())) << at << "[" << i << "]";
            }
            const Structure::Adapter* na = fa.Nested(i);
            const Structure::Adapter* nb = fb.Nested(i);
            // Both must be null or neither, since both are dereferenced next.
            ASSERT_EQ(na == nullptr, nb == nullptr) << at;
            if (na)
                ExpectSameValue(*na, *nb, at + "[" + std::to_string(i) + "]");
        }
    }
}

} // namespace ReflectionTest
