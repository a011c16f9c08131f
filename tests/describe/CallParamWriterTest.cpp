// The parameter-tree writer: node defaults, value setters, wide text and the parent stack.
#include "vastel/CallParam.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace
{

// PushChild moves the writer down to the new node and Pop moves it back up one level, so two
// pushes need two pops before the next sibling is written at the root.
TEST(CallParamWriter, NewNodesAreEmptyAndChildrenKeepTheirOrder)
{
    CallParam root;
    CallParamWriter w(root);
    for (const char* name : {"a", "b", "c"})
    {
        w.PushChild().SetName(name).SetType("UINT");
        w.PushChild().SetName(std::string(name) + "1");
        w.Pop();
        w.Pop();
    }
    EXPECT_TRUE(w.AtRoot());
    EXPECT_EQ(w.current, &root);
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].name, "a");
    EXPECT_EQ(root.children[2].name, "c");
    EXPECT_EQ(root.children[1].children[0].name, "b1");
    // Only SetName was called on this node, so every other member must still hold its default.
    const CallParam& leaf = root.children[2].children[0];
    EXPECT_EQ(leaf.type, "");
    EXPECT_EQ(leaf.text, "");
    EXPECT_EQ(leaf.kind, CallParamKind::None);
    EXPECT_EQ(leaf.value.u, 0u);
    EXPECT_TRUE(leaf.children.empty());
}

TEST(CallParamWriter, AncestorsStayValidWhileSiblingsGrow)
{
    CallParam root;
    CallParamWriter w(root);
    w.PushChild().SetName("array");
    // Growing to 100 elements reallocates the children of "array" but not the vector that holds
    // "array" itself, so the writer's way back to its parent must still hold after each Pop.
    for (int i = 0; i < 100; ++i)
        w.PushChild().SetUnsigned(uint64_t(i)).Pop();
    w.Pop();
    ASSERT_EQ(root.children[0].children.size(), 100u);
    EXPECT_EQ(root.children[0].children[99].value.u, 99u);
    EXPECT_TRUE(w.AtRoot());
    w.Pop(); // an unbalanced pop stays at the root
    EXPECT_EQ(w.current, &root);

    // Restarted mid-tree on a new root: the stack is empty and writing goes to the new root.
    w.PushChild().PushChild();
    // The two pushes above are left open on purpose: Restart has to forget them, or the single Pop
    // below would not reach the root.
    CallParam other;
    w.Restart(other).PushChild().SetName("x").Pop();
    EXPECT_TRUE(w.AtRoot());
    EXPECT_EQ(w.current, &other);
    ASSERT_EQ(other.children.size(), 1u);
    EXPECT_EQ(other.children[0].name, "x");
}

TEST(CallParamWriter, NumbersAreExtendedByTheirSignedness)
{
    CallParam root;
    CallParamWriter w(root);
    // The high bit is set, so the signed setter widens to 0xFFFFFFFF887A0005, while the unsigned
    // one below keeps the upper 32 bits zero.
    w.SetSigned(int32_t(0x887A0005));
    EXPECT_EQ(root.kind, CallParamKind::Signed);
    EXPECT_EQ(root.value.s, int64_t(int32_t(0x887A0005)));
    EXPECT_EQ(root.value.u >> 32, 0xFFFFFFFFu);
    w.SetUnsigned(uint32_t(0x887A0005));
    EXPECT_EQ(root.kind, CallParamKind::Unsigned);
    EXPECT_EQ(root.value.u, 0x887A0005u);
    w.SetFloat(1.5f);
    EXPECT_EQ(root.kind, CallParamKind::Float);
    EXPECT_EQ(root.value.f, 1.5);
}

TEST(CallParamWriter, TextKeepsTheValueBeneath)
{
    CallParam root;
    CallParamWriter w(root);
    // Setting text changes the kind and the text but leaves the number, so 0x1234 can still be
    // read. Empty text still counts as text, not as no value.
    w.SetUnsigned(uint64_t(0x1234)).SetText("name");
    EXPECT_EQ(root.kind, CallParamKind::Text);
    EXPECT_EQ(root.value.u, 0x1234u);
    w.SetText("");
    EXPECT_EQ(root.kind, CallParamKind::Text);
    EXPECT_EQ(root.text, "");
}

TEST(CallParamWriter, WideTextDropsIllFormedSurrogatesAndStopsAtTheEnd)
{
    struct Case
    {
        std::u16string units;
        std::string utf8;
    };
    // A high surrogate without its partner is dropped together with the unit after it, so A, D800,
    // B, C gives AC. A lone low surrogate drops only itself. The pair D83D DE00 becomes four UTF-8
    // bytes, and a zero unit ends the text even inside a longer view.
    const Case cases[] = {
        {u"\x0041\xD800\x0042\x0043", "AC"},          {u"\x0041\xDC00\x0042", "AB"},
        {u"\x0041\xD83D\xDE00", "A\xF0\x9F\x98\x80"}, {u"\x0041\xD800", "A"},
        {std::u16string(u"AB\0CD", 5), "AB"},
    };
    for (const auto& c : cases)
    {
        CallParam root;
        CallParamWriter(root).SetWideText(std::u16string_view(c.units));
        EXPECT_EQ(root.text, c.utf8);
        EXPECT_EQ(root.kind, CallParamKind::Text);
    }
    // A captured field without a zero unit ends at its last whole unit.
    CallParam root;
    // Five bytes make two whole units, H and i; the odd fifth byte is ignored.
    CallParamWriter(root).SetWideTextBytes(std::string("H\0i\0!", 5));
    EXPECT_EQ(root.text, "Hi");
    CallParamWriter(root).SetWideText(static_cast<const char16_t*>(u"wide"));
    EXPECT_EQ(root.text, "wide");
}

// The host reads nodes directly: the members stand in this order with these types.
TEST(CallParam, HostVisibleLayout)
{
    static_assert(std::is_same_v<decltype(CallParam::type), std::string>);
    static_assert(std::is_same_v<decltype(CallParam::children), std::vector<CallParam>>);
    static_assert(std::is_same_v<std::underlying_type_t<CallParamKind>, int32_t>);
    static_assert(sizeof(CallParam::value) == 8);
    const CallParam p;
    const auto at = [&p](const void* member)
    { return static_cast<const char*>(member) - reinterpret_cast<const char*>(&p); };
    // Offsets are compared for order only, so string and vector sizes may differ between standard
    // libraries.
    EXPECT_EQ(at(&p.type), 0);
    EXPECT_LT(at(&p.type), at(&p.name));
    EXPECT_LT(at(&p.name), at(&p.text));
    EXPECT_LT(at(&p.text), at(&p.kind));
    EXPECT_LT(at(&p.kind), at(&p.value));
    EXPECT_LT(at(&p.value), at(&p.children));
    EXPECT_EQ(int(CallParamKind::Text), 4);
}

} // namespace
