// Path navigation over the host's value tree: the tree interface, the path index, path searchers and the
// resolution of shortcut lists into attribute handles.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "reflection/VariantTreeKeys.h"
#include "vastel/Variant.h"

namespace Qor
{

// The host's value tree. Only slots 1, 3, 11 and 12 are called here; the others keep those in their places.
// Node handles are opaque; the null handle is the root. No virtual destructor: the library never owns a tree.
class IVariantTree
{
public:
    using Node = const void*;

    virtual void Slot0() = 0;
    virtual Node FirstChild(Node node) const = 0;
    virtual void Slot2() = 0;
    virtual Node NextSibling(Node node) const = 0;
    virtual void Slot4() = 0;
    virtual void Slot5() = 0;
    virtual void Slot6() = 0;
    virtual void Slot7() = 0;
    virtual void Slot8() = 0;
    virtual void Slot9() = 0;
    virtual void Slot10() = 0;
    // The node's attribute under key; may be an empty value.
    virtual const CVariantSimpleFlavor& GetAttribute(Node node, const VariantTreeKey& key) const = 0;
    // An opaque handle of the node's attribute of that name, or null.
    virtual const void* FindAttribute(Node node, const std::string& name) const = 0;

protected:
    ~IVariantTree() = default;
};

class ISearcher
{
public:
    virtual int Compare(const std::string& candidate) const = 0;

protected:
    ~ISearcher() = default;
};

// One full path to look up; its depth is the number of separators in it.
class PathSearcher : public ISearcher
{
public:
    explicit PathSearcher(const std::string& path);

    // 0 when candidate is the path, 2 when the path begins with it (by characters), 1 otherwise.
    int Compare(const std::string& candidate) const override;

    const std::string& Path() const { return m_path; }
    int32_t SeparatorCount() const { return m_separators; }

private:
    std::string m_path;
    int32_t m_separators = 0;
};

// An index of the tree by full path and depth, built on the first search and never refreshed.
class VariantTreeNavigator
{
public:
    VariantTreeNavigator(const IVariantTree& tree, const VariantTreeKey& key);

    std::vector<IVariantTree::Node> Find(const PathSearcher& searcher);

private:
    void BuildIndex();

    VariantTreeKey m_key;
    const IVariantTree& m_tree;
    std::vector<std::unordered_map<std::string, std::vector<IVariantTree::Node>>> m_index;
};

// One shortcut: the full path of the node(s) and the attribute wanted on each. The state instance's own
// fields follow these two.
struct PathShortcutEntry
{
    std::string path;
    std::string targetAttr;
};

class VariantTreeNavigatorUtil
{
public:
    explicit VariantTreeNavigatorUtil(const IVariantTree& tree) : m_tree(tree) {}

    // The attribute handles, in entry order and, within an entry, in the order the nodes were found.
    std::vector<const void*> GetPathShortcuts(const std::vector<PathShortcutEntry>& entries) const;

private:
    const IVariantTree& m_tree;
};

} // namespace Qor
