// State instances: construction from the host's sources, serialisation and bounded deserialisation.
#include "framefile/StateInstance.h"

#include <cstring>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

#include "runtime/log/Log.h"

// The path search of the value tree lives in the reflection component; until it is there, paths resolve to
// no handle.
#if __has_include("reflection/VariantTreeNavigator.h")
#include "reflection/VariantTreeNavigator.h"
// Decides at compile time whether TreeAdapter exists and which body _FillFromPathShortcuts gets;
// both must be switched by the same macro.
#define VASTEL_HAS_TREE_NAVIGATOR 1
#endif

namespace playback
{
namespace
{

// These are indices into both the schema's lists and the record's lists, one table per source
// position. No index occurs in two tables, which matters because the fill methods clear their
// target list: a shared index would let a later source wipe an earlier one's items.
constexpr std::array<int, 14> kFirstSourceLists = {3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
constexpr std::array<int, 3> kSecondSourceLists = {20, 25, 21};
constexpr std::array<int, 7> kThirdSourceLists = {26, 27, 28, 29, 30, 31, 32};

// An empty record: its id and one zero count per list.
constexpr uint64_t kEmptyRecordBytes = 8 + 8 * kSerializedLists.size();

// Lowest byte first, whatever the machine's own byte order: 0x0102 is written as 02 01 and six
// zero bytes. Reader puts values together in the same order.
void Put64(std::vector<uint8_t>& bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Holds only a reference to the bytes, so the vector must outlive the reader and keep its size. A
// read that does not fit returns false and changes neither the position nor the value.
class Reader
{
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    uint64_t Left() const { return m_bytes.size() - m_offset; }
    bool Read64(uint64_t& value)
    {
        if (Left() < 8)
            return false;
        value = 0;
        // The cast comes before the shift because a byte would otherwise be promoted to int, where
        // shifts of 32 bits and more are undefined.
        for (int i = 0; i < 8; ++i)
            value |= static_cast<uint64_t>(m_bytes[m_offset + i]) << (8 * i);
        m_offset += 8;
        return true;
    }
    bool Read32(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(m_bytes[m_offset + i]) << (8 * i);
        m_offset += 4;
        return true;
    }
    // Moves on without a bounds check. The caller must know that n bytes are left; otherwise the
    // subtraction in Left would wrap to a huge number. Deserialize establishes this before it
    // reads items.
    void Skip(uint64_t n) { m_offset += n; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_offset = 0;
};

} // namespace

int32_t ValueTypeCode(const std::type_info& type)
{
    // The match is on the exact type, not its width: unsigned long and unsigned long long have
    // separate codes even where they are equally wide, while float and double share 8. Types not
    // listed, such as short or std::string, give -1, which AppendValue turns into an exception.
    static const std::unordered_map<std::type_index, int32_t> codes = {
        {typeid(bool), 0},         {typeid(unsigned char), 1}, {typeid(signed char), 2},
        {typeid(unsigned int), 3}, {typeid(int), 4},           {typeid(unsigned long long), 5},
        {typeid(long long), 6},    {typeid(unsigned long), 7}, {typeid(float), 8},
        {typeid(double), 8},
    };
    const auto it = codes.find(type);
    return it == codes.end() ? -1 : it->second;
}

StateInstance::StateInstance(const std::vector<np::StateSourceEntry>& entries, const np::StateSchema& schema,
                             uint64_t base)
    : base(base)
{
    records.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        StateRecord* record = nullptr;
        for (int s = 0; s < 3; ++s)
        {
            const std::shared_ptr<np::IStateSource>& source = entries[i].sources[s];
            if (!source)
                continue;
            // Prepare runs before the source is asked whether it is active, also for sources that
            // then turn out inactive.
            source->Prepare();
            if (!source->IsActive(0))
                continue;
            // The record is made only at the entry's first active source, so an entry with none
            // leaves no gap. The id keeps the entry's index: if only entries 0 and 2 are active,
            // there are two records with ids 0 and 2. The pointer stays valid because nothing else
            // is appended until the next entry.
            if (!record)
            {
                records.emplace_back();
                record = &records.back();
                record->id = i;
            }
            if (s == 0)
                for (const int k : kFirstSourceLists)
                    _FillFromHandles(schema.lists[k], source, record->lists[k]);
            else if (s == 1)
                for (const int k : kSecondSourceLists)
                    _FillFromHandles(schema.lists[k], source, record->lists[k]);
            else
                for (const int k : kThirdSourceLists)
                    _FillFromPathShortcuts(schema.lists[k], source, record->lists[k]);
        }
    }
}

namespace
{

// One item for the entry when the source has the attribute behind the handle.
void AppendValue(const np::ShortcutEntry& entry, uint64_t handle, np::IStateSource& source,
                 np::IStateTree*& tree, std::vector<StateItem>& items)
{
    if (!source.HasAttribute(handle))
        return;
    // The tree is fetched when the first present attribute needs it and kept in the caller's
    // variable, so the other entries of the list reuse it.
    if (!tree)
        tree = source.GetTree();
    const Qor::CVariantSimpleFlavor* value = tree ? tree->GetValue(handle) : nullptr;
    if (!value)
    {
        QOR_LOG_ERROR("state source gave no value for an attribute it has");
        return;
    }
    const Qor::CVariantSimpleFlavor::IHolder* held = value->Held();
    // An empty value is looked up as nullptr_t, which the code table does not list, so it ends in
    // the exception below like an unsupported type. A missing value, by contrast, is logged and
    // skipped.
    const int32_t code = ValueTypeCode(held ? held->Type() : typeid(std::nullptr_t));
    if (code < 0)
        throw std::out_of_range("invalid map<K, T> key");
    // Starts at 0 so that an entry without a converter gives the value 0, and a converter that
    // writes fewer than eight bytes leaves no stray ones behind.
    uint64_t out = 0;
    if (entry.converter)
        entry.converter(&out, value);
    items.push_back({code, 0, entry.tag, out});
}

#ifdef VASTEL_HAS_TREE_NAVIGATOR
// The host's state tree seen through the slots the path search calls.
class TreeAdapter final : public Qor::IVariantTree
{
public:
    // Keeps a reference to the host's tree, so an adapter must not outlive it.
    // _FillFromPathShortcuts makes one on the stack for a single search.
    explicit TreeAdapter(const np::IStateTree& tree) : m_tree(tree) {}
    void Slot0() override {}
    Node FirstChild(Node node) const override { return m_tree.FirstChild(node); }
    void Slot2() override {}
    Node NextSibling(Node node) const override { return m_tree.NextSibling(node); }
    void Slot4() override {}
    void Slot5() override {}
    void Slot6() override {}
    void Slot7() override {}
    void Slot8() override {}
    void Slot9() override {}
    void Slot10() override {}
    const Qor::CVariantSimpleFlavor& GetAttribute(Node node, const Qor::VariantTreeKey& key) const override
    {
        return m_tree.GetAttribute(node, key);
    }
    const void* FindAttribute(Node node, const std::string& name) const override
    {
        return m_tree.FindAttribute(node, name);
    }

private:
    const np::IStateTree& m_tree;
};
#endif

} // namespace

void StateInstance::_FillFromHandles(const np::ShortcutList& list, std::shared_ptr<np::IStateSource> source,
                                     std::vector<StateItem>& items)
{
    items.clear();
    // One handle per entry is the host's promise; entries past the handles have none.
    const size_t count = std::min(list.entries.size(), list.handles.size());
    if (count != list.entries.size())
        QOR_LOG_ERROR("state schema list has fewer handles than entries");
    np::IStateTree* tree = nullptr;
    for (size_t j = 0; j < count; ++j)
        AppendValue(list.entries[j], list.handles[j], *source, tree, items);
}

void StateInstance::_FillFromPathShortcuts(const np::ShortcutList& list,
                                           std::shared_ptr<np::IStateSource> source,
                                           std::vector<StateItem>& items)
{
    items.clear();
    if (list.entries.empty())
        return;
#ifdef VASTEL_HAS_TREE_NAVIGATOR
    np::IStateTree* tree = source->GetTree();
    if (!tree)
        return;
    // The paths are built in entry order because the handles that come back are matched to entries
    // by position.
    std::vector<Qor::PathShortcutEntry> paths;
    paths.reserve(list.entries.size());
    for (const np::ShortcutEntry& entry : list.entries)
        paths.push_back({entry.path, entry.attribute});
    const TreeAdapter adapter(*tree);
    const std::vector<const void*> handles = Qor::VariantTreeNavigatorUtil(adapter).GetPathShortcuts(paths);
    // Handle j belongs to entry j; a path found at no node or at several shifts the rest, but no handle is
    // ever read past the resolved list.
    const size_t count = std::min(handles.size(), list.entries.size());
    // The search returns node addresses; as integers they serve as the same kind of handle the
    // schema supplies elsewhere, so AppendValue works for both fill methods.
    for (size_t j = 0; j < count; ++j)
        AppendValue(list.entries[j], reinterpret_cast<uintptr_t>(handles[j]), *source, tree, items);
#else
    (void)source;
    QOR_LOG_ERROR("state schema paths are not resolved: no value-tree navigator");
#endif
}

// Writes the item count and then 24 bytes per item: type code (4), zeros (4), tag (8), value (8).
// Two items take 8 + 48 = 56 bytes. The 24 must stay equal to sizeof(StateItem), by which
// Serialize sizes its buffer and Deserialize checks item counts.
void StateInstance::_AppendItems(const std::vector<StateItem>& items, std::vector<uint8_t>& bytes)
{
    Put64(bytes, items.size());
    for (const StateItem& item : items)
    {
        const uint32_t code = static_cast<uint32_t>(item.typeCode);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(code >> (8 * i)));
        bytes.insert(bytes.end(), 4, 0);
        Put64(bytes, item.tag);
        Put64(bytes, item.value);
    }
}

std::vector<uint8_t> StateInstance::Serialize(uint64_t tag) const
{
    std::vector<uint8_t> bytes;
    // The 16 bytes are the tag and the record count. The total only serves the reserve, so a wrong
    // sum would cost reallocations but not change the output.
    size_t total = 16;
    for (const StateRecord& record : records)
    {
        total += kEmptyRecordBytes;
        for (const int k : kSerializedLists)
            total += record.lists[k].size() * sizeof(StateItem);
    }
    bytes.reserve(total);
    Put64(bytes, tag);
    Put64(bytes, records.size());
    for (const StateRecord& record : records)
    {
        // The base is added only in the written form; the records in memory keep the plain entry
        // index. With base 100, id 2 is written as 102, and Deserialize reads it back as 102
        // without subtracting.
        Put64(bytes, record.id + base);
        for (const int k : kSerializedLists)
            _AppendItems(record.lists[k], bytes);
    }
    return bytes;
}

// Returns the stored tag, or 0 when the input is empty, cut short or inconsistent. The old records
// are dropped first in any case, and after a failure the new ones may be partly filled, so they
// should be used only with a nonzero result.
uint64_t StateInstance::Deserialize(const std::vector<uint8_t>& bytes)
{
    records.clear();
    if (bytes.empty())
        return 0;
    Reader reader(bytes);
    uint64_t tag = 0, count = 0;
    if (!reader.Read64(tag) || !reader.Read64(count))
        return 0;
    // Every record takes at least its empty form, so a count the bytes cannot hold is cut before allocating.
    const uint64_t possible = reader.Left() / kEmptyRecordBytes;
    const bool countFits = count <= possible;
    // A count that is too large does not stop the reading: as many records as could fit are read
    // first, and the mismatch is reported after the loop.
    records.resize(countFits ? count : possible);
    for (StateRecord& record : records)
    {
        if (!reader.Read64(record.id))
            return 0;
        for (const int k : kSerializedLists)
        {
            uint64_t items = 0;
            // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
            // wrapping past the test. Once it holds, the bytes for the whole list are there, which
            // is why the reads below ignore their results and Skip needs no check.
            if (!reader.Read64(items) || items > reader.Left() / sizeof(StateItem))
                return 0;
            std::vector<StateItem>& list = record.lists[k];
            list.resize(items);
            for (StateItem& item : list)
            {
                uint32_t code = 0;
                reader.Read32(code);
                item.typeCode = static_cast<int32_t>(code);
                // Steps over the four zero bytes _AppendItems puts after the type code, so that
                // tag and value are read from where they were written.
                reader.Skip(4);
                reader.Read64(item.tag);
                reader.Read64(item.value);
            }
        }
    }
    if (!countFits)
    {
        QOR_LOG_ERROR("state instance bytes announce more records than they hold");
        return 0;
    }
    return tag;
}

} // namespace playback
