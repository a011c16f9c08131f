// Breadth-first index of a value tree by full path, and the shortcut resolution over it.
#include "reflection/VariantTreeNavigator.h"

#include <deque>
#include <utility>

#include "runtime/log/Log.h"

namespace Qor
{

PathSearcher::PathSearcher(const std::string& path) : m_path(path)
{
    for (size_t at = m_path.find('/'); at != std::string::npos; at = m_path.find('/', at + 1))
        ++m_separators;
}

int PathSearcher::Compare(const std::string& candidate) const
{
    if (candidate == m_path)
        return 0;
    return m_path.compare(0, candidate.size(), candidate) == 0 ? 2 : 1;
}

VariantTreeNavigator::VariantTreeNavigator(const IVariantTree& tree, const VariantTreeKey& key)
    : m_key(key), m_tree(tree)
{
}

void VariantTreeNavigator::BuildIndex()
{
    using Pending = std::deque<std::pair<IVariantTree::Node, std::string>>;
    Pending current{{nullptr, std::string()}};
    Pending next;
    std::unordered_map<std::string, std::vector<IVariantTree::Node>> level;
    while (!current.empty())
    {
        while (!current.empty())
        {
            const auto& [node, prefix] = current.front();
            for (IVariantTree::Node child = m_tree.FirstChild(node); child; child = m_tree.NextSibling(child))
            {
                const CVariantSimpleFlavor id = m_tree.GetAttribute(child, m_key);
                std::string path = prefix + (id.IsEmpty() ? std::string() : id.Get<std::string>());
                level[path].push_back(child);
                std::string childPrefix = path.empty() ? std::string() : path + "/";
                next.emplace_back(child, std::move(childPrefix));
            }
            current.pop_front();
        }
        if (!level.empty())
            m_index.push_back(std::exchange(level, {}));
        std::swap(current, next);
    }
}

std::vector<IVariantTree::Node> VariantTreeNavigator::Find(const PathSearcher& searcher)
{
    if (m_index.empty())
        BuildIndex();
    std::vector<IVariantTree::Node> result;
    if (searcher.Path().empty())
        result.push_back(nullptr);
    const auto depth = static_cast<size_t>(searcher.SeparatorCount());
    if (depth >= m_index.size())
        return result;
    const auto found = m_index[depth].find(searcher.Path());
    if (found != m_index[depth].end())
        result = found->second;
    return result;
}

std::vector<const void*>
VariantTreeNavigatorUtil::GetPathShortcuts(const std::vector<PathShortcutEntry>& entries) const
{
    QOR_LOG_FUNCTION_TOKEN();
    std::vector<const void*> handles;
    VariantTreeNavigator navigator(m_tree, TreeKeyConstant(TreeKey::Id));
    for (const PathShortcutEntry& entry : entries)
        for (IVariantTree::Node node : navigator.Find(PathSearcher(entry.path)))
        {
            if (const void* handle = m_tree.FindAttribute(node, entry.targetAttr))
                handles.push_back(handle);
            else
                QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR", "targetAttr: ");
        }
    return handles;
}

} // namespace Qor
