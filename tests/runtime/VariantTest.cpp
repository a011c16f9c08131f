// Type-erased value: typed queries and their texts, the small-buffer rule, copies and holder equality.
#include "runtime/platform/Library.h"
#include "vastel/Variant.h"

#include <gtest/gtest.h>

namespace VariantTypes
{
// Checks what typed queries on a variant answer or throw, where the value is stored, and who owns
// it after copies, moves and Clear. The use counts of shared pointers show when a variant takes or
// drops a reference. These types need a named namespace: their full names appear in the expected
// texts, and a separately built module defines ComputeState again under the same name.
struct ComputeState
{
    // The test module's own definition must keep the same layout and default, as the cross-module
    // test reads 7 through this one.
    int id = 7;
};
struct GraphicsState
{
};
} // namespace VariantTypes

namespace
{

using Qor::CVariantSimpleFlavor;
using VariantTypes::ComputeState;
using VariantTypes::GraphicsState;

// Returns the message of a std::runtime_error. Other exception types pass through and fail the
// test, and the marker text makes a missing throw show up in the comparison.
std::string ThrownText(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "<nothing thrown>";
}

TEST(Variant, EmptyValue)
{
    CVariantSimpleFlavor v;
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(ThrownText([&] { v.Get<std::shared_ptr<ComputeState>>(); }), "Empty value is queried");
    EXPECT_FALSE(v.Is<std::shared_ptr<ComputeState>>());
    // An empty variant passes for nullptr_t, although Get throws on it. A variant set to nullptr
    // answers the same but is not empty.
    EXPECT_TRUE(v.Is<std::nullptr_t>());
    EXPECT_EQ(v.HeldTypeName(), "decltype(nullptr)");
    CVariantSimpleFlavor copy(v);
    EXPECT_TRUE(copy.IsEmpty());
}

TEST(Variant, MismatchNamesRequestedTypeFirst)
{
    CVariantSimpleFlavor v(std::make_shared<ComputeState>());
    EXPECT_EQ(ThrownText([&] { v.Get<std::shared_ptr<GraphicsState>>(); }),
              "Type mismatch: 'std::shared_ptr<VariantTypes::GraphicsState>' and "
              "'std::shared_ptr<VariantTypes::ComputeState>'");
    EXPECT_TRUE(v.Is<std::shared_ptr<ComputeState>>());
    EXPECT_FALSE(v.Is<std::shared_ptr<GraphicsState>>());
}

TEST(Variant, SharedPointersLiveOnTheHeapAndShareOwnership)
{
    auto first = std::make_shared<ComputeState>();
    auto second = std::make_shared<ComputeState>();
    CVariantSimpleFlavor v;
    v.Set(first);
    EXPECT_FALSE(v.HeldInPlace());
    // The holder is 8 bytes larger than its value. At 24 bytes this one goes to the heap, while
    // the 16-byte holder of a null value stays in place.
    EXPECT_EQ(v.Held()->HolderSize(), 24u);
    EXPECT_EQ(v.Held()->ValueSize(), 16u);
    // One reference is the local pointer, the other the variant's copy.
    EXPECT_EQ(first.use_count(), 2);
    v.Set(second); // releases the first object's reference
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(second.use_count(), 2);
    EXPECT_EQ(v.Get<std::shared_ptr<ComputeState>>(), second);
    v.Clear();
    EXPECT_EQ(second.use_count(), 1);
}

TEST(Variant, NullValueCopiesInPlace)
{
    CVariantSimpleFlavor v(nullptr);
    ASSERT_TRUE(v.HeldInPlace());
    EXPECT_EQ(v.Held()->HolderSize(), 16u);
    EXPECT_EQ(v.Held()->ValueSize(), 8u);
    // Starts with a heap-held value, so the assignment has to replace it with one held in place.
    CVariantSimpleFlavor target(std::make_shared<GraphicsState>());
    target = v;
    EXPECT_TRUE(target.HeldInPlace());
    EXPECT_TRUE(target.Is<std::nullptr_t>());
    EXPECT_FALSE(target.IsEmpty());
    EXPECT_EQ(target.Get<std::nullptr_t>(), nullptr);
}

TEST(Variant, HoldersOfOneObjectAreEqual)
{
    auto object = std::make_shared<GraphicsState>();
    CVariantSimpleFlavor a(object), b(object), c(std::make_shared<GraphicsState>());
    ASSERT_NE(a.Held(), b.Held());
    EXPECT_TRUE(a.Held()->Equals(*b.Held()));
    // Both objects are empty structures, so equality goes by the object pointed to, not by its
    // content.
    EXPECT_FALSE(a.Held()->Equals(*c.Held()));
}

TEST(Variant, CopiesAndMovesKeepValues)
{
    auto object = std::make_shared<ComputeState>();
    CVariantSimpleFlavor a(object);
    CVariantSimpleFlavor b(a);
    // The three owners are object, a and b. The move below hands b's reference to c, so the count
    // stays at 3.
    EXPECT_EQ(object.use_count(), 3);
    CVariantSimpleFlavor c(std::move(b));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(object.use_count(), 3);
    const CVariantSimpleFlavor& alias = c;
    c = alias; // assigning a variant to itself keeps its value
    EXPECT_EQ(c.Get<std::shared_ptr<ComputeState>>(), object);
    CVariantSimpleFlavor small(42);
    CVariantSimpleFlavor moved(std::move(small));
    EXPECT_TRUE(small.IsEmpty());
    EXPECT_EQ(moved.Get<int>(), 42);
    moved = CVariantSimpleFlavor(std::string("text"));
    EXPECT_EQ(moved.Get<std::string>(), "text");
    // Only the prefix is checked, as the rest of the name depends on the standard library in use.
    EXPECT_EQ(moved.HeldTypeName().find("std::"), 0u);
}

// A holder built by another module (its own type_info objects and vtable) answers the typed queries.
TEST(Variant, HolderFromAnotherModule)
{
    Qor::Platform::LibraryHandle module = Qor::Platform::LoadLibraryAbsolute(VTEST_MODULE_PATH);
    ASSERT_NE(module, nullptr);
    // The export has C linkage, so nothing checks this signature against the module's; the two
    // must be kept in step by hand.
    auto make = reinterpret_cast<void (*)(CVariantSimpleFlavor*)>(
        Qor::Platform::FindSymbol(module, "VastelTestMakeVariant"));
    ASSERT_NE(make, nullptr);
    {
        CVariantSimpleFlavor v;
        make(&v);
        EXPECT_TRUE(v.Is<std::shared_ptr<ComputeState>>());
        EXPECT_EQ(v.Get<std::shared_ptr<ComputeState>>()->id, 7);
        EXPECT_THROW(v.Get<std::shared_ptr<GraphicsState>>(), std::runtime_error);
        // The copy must end inside this block too, before the module is unloaded.
        CVariantSimpleFlavor copy(v);
        EXPECT_TRUE(copy.Held()->Equals(*v.Held()));
    } // destroyed through the other module's holder while it is still loaded
    Qor::Platform::FreeLibrary(module);
}

TEST(Variant, HolderTypeTest)
{
    CVariantSimpleFlavor::Holder<std::string> h(std::string("x"));
    EXPECT_TRUE(h.IsType(typeid(std::string)));
    EXPECT_FALSE(h.IsType(typeid(int)));
}

} // namespace
