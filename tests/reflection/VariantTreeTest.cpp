// Value-tree keys, value type codes, and path navigation over a small in-memory tree standing in for the
// host's.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reflection/VariantTreeNavigator.h"

namespace
{

using Qor::CVariantSimpleFlavor;
using Qor::IVariantTree;

// Nodes with an `id` attribute and named attributes; the null node is the root, whose attributes live apart.
class MemoryTree final : public IVariantTree
{
public:
    // Handles given to the navigator are addresses of these nodes, and attribute handles are
    // addresses of the map's values, so the tests can compare results by pointer.
    struct Node
    {
        CVariantSimpleFlavor id;
        Node* parent = nullptr;
        std::vector<Node*> children;
        std::map<std::string, int> attributes;
    };

    // Appends to the parent's children, or to the top-level list when the parent is null, so
    // siblings are visited in the order they were added.
    Node* Add(Node* parent, CVariantSimpleFlavor id, std::vector<std::string> attributes = {"value"})
    {
        Node& node = m_nodes.emplace_back();
        node.id = std::move(id);
        node.parent = parent;
        for (auto& name : attributes)
            node.attributes[name] = 0;
        (parent ? parent->children : m_top).push_back(&node);
        return &node;
    }
    // Stores the identifier as a std::string, the type the navigator expects; an identifier of
    // another type makes it throw.
    Node* Add(Node* parent, const char* id, std::vector<std::string> attributes = {"value"})
    {
        return Add(parent, CVariantSimpleFlavor(std::string(id)), std::move(attributes));
    }

    void Slot0() override {}
    // A null node stands for the root here, so its first child is the first top-level node. Null
    // is also the result when there are no children.
    IVariantTree::Node FirstChild(IVariantTree::Node node) const override
    {
        // Counted so that a test can tell whether the tree was walked at all.
        ++firstChildCalls;
        const auto& list = node ? Of(node)->children : m_top;
        return list.empty() ? nullptr : list.front();
    }
    void Slot2() override {}
    // Finds the node in its parent's list by a linear scan and returns the one after it. The node
    // must not be null, since its parent is read at once.
    IVariantTree::Node NextSibling(IVariantTree::Node node) const override
    {
        const Node* n = Of(node);
        const auto& list = n->parent ? n->parent->children : m_top;
        // Stops one short of the end, so the last sibling falls through to null. Writing i + 1 on
        // the left avoids the wrap that size() - 1 would give on an empty list.
        for (size_t i = 0; i + 1 < list.size(); ++i)
            if (list[i] == n)
                return list[i + 1];
        return nullptr;
    }
    void Slot4() override {}
    void Slot5() override {}
    void Slot6() override {}
    void Slot7() override {}
    void Slot8() override {}
    void Slot9() override {}
    void Slot10() override {}
    const CVariantSimpleFlavor& GetAttribute(IVariantTree::Node node,
                                             const Qor::VariantTreeKey& key) const override
    {
        // Static because the method returns a reference, which must outlive the call.
        static const CVariantSimpleFlavor empty;
        // The key is matched by its text alone. The root has no identifier and yields the empty
        // value, as does a key other than "id".
        return key.text == "id" && node ? Of(node)->id : empty;
    }
    // Returns the address of the stored value, or null when the name is absent. std::map keeps
    // that address valid while other attributes are added.
    const void* FindAttribute(IVariantTree::Node node, const std::string& name) const override
    {
        const auto& attributes = node ? Of(node)->attributes : rootAttributes;
        const auto found = attributes.find(name);
        return found == attributes.end() ? nullptr : &found->second;
    }

    std::map<std::string, int> rootAttributes;
    mutable int firstChildCalls = 0;

private:
    static const Node* Of(IVariantTree::Node node) { return static_cast<const Node*>(node); }

    // Adding at the end of a deque leaves existing elements in place, so the Node pointers held by
    // parents, children and the fixture stay valid. A vector would move them as it grows.
    std::deque<Node> m_nodes;
    std::vector<Node*> m_top;
};

TEST(VariantTreeKeys, HashesAndConstants)
{
    EXPECT_EQ(0xcbf29ce484222325ull, Qor::TreeKeyConstant(Qor::TreeKey::Empty).hash);
    EXPECT_EQ(0xaf63dc4c8601ec8cull, Qor::Fnv1a64("a")); // the published FNV-1a 64 test vector
    const Qor::VariantTreeKey& value = Qor::TreeKeyConstant(Qor::TreeKey::Value);
    const Qor::VariantTreeKey& value2 = Qor::TreeKeyConstant(Qor::TreeKey::Value2);
    // Two separate key objects carry the same text and hash, so equal keys cannot be recognised by
    // address.
    EXPECT_NE(&value, &value2);
    EXPECT_EQ(value.text, value2.text);
    EXPECT_EQ(value.hash, value2.hash);
    EXPECT_EQ("id", Qor::TreeKeyConstant(Qor::TreeKey::Id).text);
    EXPECT_EQ("unsigned __int64", Qor::TreeKeyConstant(Qor::TreeKey::NativeUnsignedInt64).text);
    EXPECT_EQ("hash64", Qor::TreeKeyConstant(Qor::TreeKey::Hash64).text);
    EXPECT_EQ(Qor::Fnv1a64("class Metric::Value"), Qor::TreeKeyConstant(Qor::TreeKey::MetricValue).hash);
}

TEST(VariantTreeKeys, ValueTypeCodesByRuntimeTypeName)
{
    const auto& codes = Qor::ValueTypeCodes();
    // The table is keyed by the name typeid gives at run time, so the names are taken from typeid
    // here too and not spelled out. float and double share code 8.
    const struct
    {
        const char* name;
        int32_t code;
    } cases[] = {
        {typeid(bool).name(), 0},     {typeid(unsigned char).name(), 1}, {typeid(signed char).name(), 2},
        {typeid(unsigned).name(), 3}, {typeid(int).name(), 4},           {typeid(uint64_t).name(), 5},
        {typeid(int64_t).name(), 6},  {typeid(float).name(), 8},         {typeid(double).name(), 8}};
    for (const auto& c : cases)
        EXPECT_EQ(c.code, codes.at(c.name)) << c.name;
    // Where `long` is the 64-bit integer it shares that type's name, so the type listed first keeps its code.
    if constexpr (std::is_same_v<long, int64_t>)
    {
        // Nine distinct names remain, one for each case above.
        EXPECT_EQ(9u, codes.size());
    }
    // The 16-bit integers have no code, and looking one up with at() throws.
    EXPECT_THROW(codes.at(typeid(short).name()), std::out_of_range);
    EXPECT_THROW(codes.at(typeid(unsigned short).name()), std::out_of_range);
}

TEST(PathSearcher, ComparesByCharacters)
{
    // Compare gives 0 for equal text, 2 when the argument is a shorter beginning of the searched
    // path, and 1 when it is neither.
    const Qor::PathSearcher ab("a/b");
    EXPECT_EQ(1, ab.SeparatorCount());
    EXPECT_EQ(0, ab.Compare("a/b"));
    EXPECT_EQ(2, ab.Compare("a"));
    EXPECT_EQ(1, ab.Compare("b"));
    EXPECT_EQ(2, ab.Compare(""));
    // The beginning is judged by characters and not by whole names: "a/b" counts as a start of
    // "a/bc" although "b" and "bc" are different names.
    EXPECT_EQ(2, Qor::PathSearcher("a/bc").Compare("a/b"));
    // Repeated and trailing separators count as well.
    EXPECT_EQ(3, Qor::PathSearcher("a//x/").SeparatorCount());
}

// Builds two top-level nodes: a, with children x, x, y and one without a name, and b, with a
// single x. The doubled x tests multiple matches, and y has no attributes.
class Navigation : public ::testing::Test
{
protected:
    Navigation()
    {
        a = tree.Add(nullptr, "a");
        x1 = tree.Add(a, "x");
        x2 = tree.Add(a, "x");
        y = tree.Add(a, "y", {});
        unnamed = tree.Add(a, CVariantSimpleFlavor());
        b = tree.Add(nullptr, "b");
        bx = tree.Add(b, "x");
    }

    // Uses a new navigator for each search, so no state carries over from one path to the next.
    std::vector<IVariantTree::Node> Find(const std::string& path)
    {
        Qor::VariantTreeNavigator navigator(tree, Qor::TreeKeyConstant(Qor::TreeKey::Id));
        return navigator.Find(Qor::PathSearcher(path));
    }

    MemoryTree tree;
    MemoryTree::Node *a, *x1, *x2, *y, *unnamed, *b, *bx;
};

TEST_F(Navigation, WorkedPaths)
{
    using Nodes = std::vector<IVariantTree::Node>;
    // Both siblings named x match, in sibling order.
    EXPECT_EQ((Nodes{x1, x2}), Find("a/x"));
    EXPECT_EQ((Nodes{a}), Find("a"));
    EXPECT_EQ((Nodes{bx}), Find("b/x"));
    EXPECT_EQ(Nodes{}, Find("a/x/z"));
    EXPECT_EQ(Nodes{}, Find("c"));
    // The trailing separator asks for an empty name one level below a, which the unnamed child
    // satisfies.
    EXPECT_EQ((Nodes{unnamed}), Find("a/"));
    // With no unnamed top-level node the empty path means the root, whose handle is null.
    EXPECT_EQ((Nodes{nullptr}), Find(""));
}

TEST_F(Navigation, EmptyTopLevelNameHidesItsChildren)
{
    MemoryTree::Node* top = tree.Add(nullptr, CVariantSimpleFlavor());
    MemoryTree::Node* child = tree.Add(top, "x");
    using Nodes = std::vector<IVariantTree::Node>;
    // An unnamed top-level node now matches the empty path and is returned in place of the root.
    EXPECT_EQ((Nodes{top}), Find(""));
    EXPECT_EQ(Nodes{}, Find("x")); // its path "x" sits at depth 1, and "x" is looked up at depth 0
    (void)child;
}

TEST_F(Navigation, ShortcutsGiveOneHandlePerFoundAttribute)
{
    tree.rootAttributes["value"] = 0;
    Qor::VariantTreeNavigatorUtil util(tree);
    // Results follow the order of these entries. They contribute 2, 0, 1, 0 and 1 handles, so an
    // entry without a match leaves no gap or null behind.
    const std::vector<Qor::PathShortcutEntry> entries = {
        {"a/x", "value"}, {"a/y", "value"}, {"b/x", "value"}, {"nowhere", "value"}, {"", "value"}};
    const std::vector<const void*> handles = util.GetPathShortcuts(entries);
    ASSERT_EQ(4u, handles.size()); // both x under a, none for y (no attribute, logged), b/x, the root
    EXPECT_EQ(&x1->attributes.at("value"), handles[0]);
    EXPECT_EQ(&x2->attributes.at("value"), handles[1]);
    EXPECT_EQ(&bx->attributes.at("value"), handles[2]);
    EXPECT_EQ(&tree.rootAttributes.at("value"), handles[3]);

    // The search above has already raised the counter, so it is cleared before checking that an
    // empty request never asks the tree for a child.
    tree.firstChildCalls = 0;
    EXPECT_TRUE(util.GetPathShortcuts({}).empty());
    EXPECT_EQ(0, tree.firstChildCalls);
}

TEST_F(Navigation, NonTextIdentifierThrowsTheTypeMismatch)
{
    // The integer identifier sits under b while the search asks for "a", so the throw shows that
    // the walk goes on into branches that cannot match.
    tree.Add(b, CVariantSimpleFlavor(7));
    Qor::VariantTreeNavigatorUtil util(tree);
    try
    {
        util.GetPathShortcuts({{"a", "value"}});
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        // The text type's name is computed because its spelling differs between standard
        // libraries.
        EXPECT_EQ("Type mismatch: '" + Qor::ReadableTypeName(typeid(std::string)) + "' and 'int'",
                  error.what());
    }
}

} // namespace
