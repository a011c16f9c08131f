// State instance tests: records from the host's sources, the byte form, and reading damaged byte forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "framefile/StateInstance.h"

namespace
{

using playback::StateInstance;

// A host source over a map from attribute handle to value.
class Source final : public np::IStateSource, public np::IStateTree
{
public:
    // Answers both as the source and as its own tree. The node-walking methods stay at their base
    // versions, so this source serves lists whose handles the schema already gives.
    explicit Source(bool active) : m_active(active) {}
    std::map<uint64_t, Qor::CVariantSimpleFlavor> values;
    int prepared = 0;

    np::IStateTree* GetTree() override { return this; }
    void Prepare() override { ++prepared; }
    // Handles missing from the map must be reported here, since GetValue looks them up with at(),
    // which throws std::out_of_range for them.
    bool HasAttribute(uint64_t attribute) override { return values.count(attribute) != 0; }
    // Index 0 alone can be active, so a source made with true still answers false for any other
    // index.
    bool IsActive(int which) override { return which == 0 && m_active; }
    const Qor::CVariantSimpleFlavor* GetValue(uint64_t attribute) override { return &values.at(attribute); }

private:
    bool m_active;
};

// Converters a schema supplies: the held value as 64 bits.
void AsUnsigned(uint64_t* out, const Qor::CVariantSimpleFlavor* value)
{
    *out = value->Get<unsigned int>();
}
void AsFloatBits(uint64_t* out, const Qor::CVariantSimpleFlavor* value)
{
    // Get returns a float, and assigning that to a 64-bit integer would convert the number,
    // turning 0.5 into 0. Copying the bits keeps it exact: 0.5f gives 0x3F000000, with the upper
    // 32 bits zero.
    const float f = value->Get<float>();
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    *out = bits;
}

np::StateSchema Schema()
{
    np::StateSchema schema;
    // Entries and handles run in parallel: entry i reads the attribute whose handle is handles[i],
    // so "width" reads handle 1 and "scale" handle 2. Adding an entry needs a handle at the same
    // position.
    schema.lists[3].entries = {{"", "width", 0, 0x33, 0, &AsUnsigned},
                               {"", "scale", 0, 0x34, 0, &AsFloatBits}};
    schema.lists[3].handles = {1, 2};
    schema.lists[20].entries = {{"", "height", 0, 0x200, 0, &AsUnsigned}};
    schema.lists[20].handles = {7};
    return schema;
}

// Holds a value for each handle in Schema(), for list 3 and list 20 alike. Which of them reach a
// record depends on the slot the source is put in: slot 0 fills list 3 and slot 1 fills list 20.
std::shared_ptr<Source> MakeSource(bool active)
{
    auto source = std::make_shared<Source>(active);
    source->values[1] = Qor::CVariantSimpleFlavor(640u);
    source->values[2] = Qor::CVariantSimpleFlavor(0.5f);
    source->values[7] = Qor::CVariantSimpleFlavor(360u);
    return source;
}

TEST(StateInstance, EmptyInstanceSerialisesToItsHeader)
{
    const StateInstance instance({}, Schema(), 10);
    EXPECT_EQ(instance.Size(), 0u);
    EXPECT_EQ(instance.RecordId(0), 0u);
    const std::vector<uint8_t> bytes = instance.Serialize(7);
    // The argument takes the first eight bytes, lowest byte first, and the record count the next
    // eight. The base 10 leaves no trace because there is no record to carry it.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(instance.EmptyRange().words[0], 0u);
}

TEST(StateInstance, RecordsFollowActiveSources)
{
    std::vector<np::StateSourceEntry> entries(3);
    entries[0].sources[0] = MakeSource(true);
    entries[1].sources[0] = MakeSource(false); // no active source: no record, so ids have a gap
    entries[2].sources[0] = MakeSource(false);
    entries[2].sources[1] = MakeSource(true);
    // The base 100 does not show in the ids below: a built instance reports the plain entry index.
    const StateInstance instance(entries, Schema(), 100);
    ASSERT_EQ(instance.Size(), 2u);
    EXPECT_EQ(instance.RecordId(0), 0u);
    EXPECT_EQ(instance.RecordId(1), 2u);
    // An index past the last record answers 0, which is also the id of the first record here, so
    // Size() has to tell the two apart.
    EXPECT_EQ(instance.RecordId(2), 0u);
    const auto& first = instance.Records()[0];
    ASSERT_EQ(first.lists[3].size(), 2u);
    EXPECT_EQ(first.lists[3][0].typeCode, 3); // unsigned int
    EXPECT_EQ(first.lists[3][0].tag, 0x33u);
    EXPECT_EQ(first.lists[3][0].value, 640u);
    EXPECT_EQ(first.lists[3][1].typeCode, 8); // float
    // Entry 0 has nothing in slot 1, so list 20 stays empty although the source in slot 0 holds
    // handle 7.
    EXPECT_TRUE(first.lists[20].empty());
    const auto& second = instance.Records()[1];
    EXPECT_TRUE(second.lists[3].empty()); // its first source is inactive
    ASSERT_EQ(second.lists[20].size(), 1u);
    EXPECT_EQ(second.lists[20][0].value, 360u);
    // A source is prepared once even when it turns out to be inactive and yields no record.
    EXPECT_EQ(std::static_pointer_cast<Source>(entries[1].sources[0])->prepared, 1);
}

TEST(StateInstance, SourceWithoutAttributesMakesAnEmptyRecord)
{
    std::vector<np::StateSourceEntry> entries(1);
    entries[0].sources[0] = std::make_shared<Source>(true);
    const StateInstance instance(entries, Schema(), 0);
    ASSERT_EQ(instance.Size(), 1u);
    // An active source gets a record even with nothing to read. That record takes 200 bytes after
    // the 16-byte header, the smallest size a record can have, and the damaged-input tests build
    // their limits on it.
    EXPECT_EQ(instance.Serialize(1).size(), 16u + 200u);
}

TEST(StateInstance, ValueOfATypeWithoutCodeFailsConstruction)
{
    std::vector<np::StateSourceEntry> entries(1);
    auto source = MakeSource(true);
    // Handle 1 is still present, so the lookup in the source succeeds and the exception comes from
    // the value's type.
    source->values[1] = Qor::CVariantSimpleFlavor(std::string("text"));
    entries[0].sources[0] = source;
    EXPECT_THROW(StateInstance(entries, Schema(), 0), std::out_of_range);
}

TEST(StateInstance, RoundTripAddsTheBase)
{
    std::vector<np::StateSourceEntry> entries(2);
    entries[0].sources[0] = MakeSource(true);
    // Slot 1 here and slot 0 above, so the two records fill different lists and both are compared
    // after the trip.
    entries[1].sources[1] = MakeSource(true);
    const StateInstance instance(entries, Schema(), 1000);
    const std::vector<uint8_t> bytes = instance.Serialize(0xABCD);
    StateInstance read;
    EXPECT_EQ(read.Deserialize(bytes), 0xABCDu);
    ASSERT_EQ(read.Size(), 2u);
    // The base enters the ids in the byte form: entries 0 and 1 come back as 1000 and 1001, while
    // the instance that wrote them keeps 0 and 1.
    EXPECT_EQ(read.RecordId(0), 1000u);
    EXPECT_EQ(read.RecordId(1), 1001u);
    for (size_t r = 0; r < 2; ++r)
        for (const int k : playback::kSerializedLists)
        {
            const auto& a = instance.Records()[r].lists[k];
            const auto& b = read.Records()[r].lists[k];
            // Has to stop the test on a mismatch, because the loop below indexes b by the size of
            // a.
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i)
                EXPECT_TRUE(a[i].typeCode == b[i].typeCode && a[i].tag == b[i].tag &&
                            a[i].value == b[i].value);
        }
    // Reading again replaces what was there.
    EXPECT_EQ(read.Deserialize(StateInstance().Serialize(3)), 3u);
    EXPECT_EQ(read.Size(), 0u);
}

TEST(StateInstance, DamagedByteForms)
{
    std::vector<np::StateSourceEntry> entries(2);
    entries[0].sources[0] = MakeSource(true);
    entries[1].sources[0] = MakeSource(true);
    // Written with the non-zero value 5, so a result of 0 from the reads below marks a failed
    // read. The same instance is used for all of them, so each starts from what the previous one
    // left.
    const std::vector<uint8_t> bytes = StateInstance(entries, Schema(), 0).Serialize(5);
    StateInstance read;
    EXPECT_EQ(read.Deserialize({}), 0u);
    // Cut inside the first record's items: what was read stays, the rest is empty.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 16 + 8 + 8 + 30);
    EXPECT_EQ(read.Deserialize(cut), 0u);
    // A record count the bytes cannot hold allocates nothing near it.
    std::vector<uint8_t> huge = bytes;
    // Bytes 8 to 15 are the record count, which becomes the largest 64-bit number.
    std::fill(huge.begin() + 8, huge.begin() + 16, 0xFF);
    EXPECT_EQ(read.Deserialize(huge), 0u);
    EXPECT_LE(read.Size(), bytes.size() / 200);
    // An item count past the end.
    std::vector<uint8_t> items = bytes;
    // Bytes 16 to 23 hold the first record's id and bytes 24 to 31 the item count of its first
    // list.
    std::fill(items.begin() + 24, items.begin() + 32, 0xFF);
    EXPECT_EQ(read.Deserialize(items), 0u);
}

// Inputs kept from fuzzing the byte form are read without fault.
TEST(StateInstance, KeptFuzzInputs)
{
    if (!std::filesystem::exists(VASTEL_FUZZ_REGRESSIONS))
        GTEST_SKIP();
    for (const auto& file : std::filesystem::directory_iterator(VASTEL_FUZZ_REGRESSIONS))
    {
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        StateInstance read;
        read.Deserialize(bytes);
        // The extra 1 allows for a last record that is cut short: 250 bytes may leave two records.
        // The result of the read is not checked, since a kept input may be well formed or damaged.
        EXPECT_LE(read.Size(), bytes.size() / 200 + 1) << file.path();
    }
}

#if __has_include("reflection/VariantTreeNavigator.h")
// A third source: its lists come from paths searched in its value tree.
class TreeSource final : public np::IStateSource, public np::IStateTree
{
public:
    using Node_ = np::IStateTree::Node;
    // Hides the base's Node inside this class, which is why the handle type goes by Node_ above. A
    // handle is the address of one of these, and null means the root in FirstChild and
    // FindAttribute.
    struct Node
    {
        std::string id;
        const Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        std::map<std::string, uint64_t> attributes; // name -> handle
    };
    Node root;
    std::map<uint64_t, Qor::CVariantSimpleFlavor> values;

    // The returned pointer stays valid as more children are added, because the vector owns each
    // node through its own allocation and moves just the owning pointers.
    Node* Add(Node& parent, const std::string& id)
    {
        parent.children.push_back(std::make_unique<Node>());
        parent.children.back()->id = id;
        parent.children.back()->parent = &parent;
        return parent.children.back().get();
    }

    np::IStateTree* GetTree() override { return this; }
    void Prepare() override {}
    bool HasAttribute(uint64_t attribute) override { return values.count(attribute) != 0; }
    bool IsActive(int) override { return true; }
    const Qor::CVariantSimpleFlavor* GetValue(uint64_t attribute) override { return &values.at(attribute); }
    Node_ FirstChild(Node_ node) const override
    {
        const Node& n = node ? *static_cast<const Node*>(node) : root;
        return n.children.empty() ? nullptr : n.children.front().get();
    }
    // Finds the node by position in its parent's children. The last child falls out of the loop
    // and gives null, ending the walk. The node must have come from Add, since the root has no
    // parent to search.
    Node_ NextSibling(Node_ node) const override
    {
        const Node* n = static_cast<const Node*>(node);
        const auto& siblings = n->parent->children;
        for (size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i].get() == n)
                return siblings[i + 1].get();
        return nullptr;
    }
    // Gives the node's id whatever key is asked for. The reference points to one shared member, so
    // the next call overwrites what an earlier one returned.
    const Qor::CVariantSimpleFlavor& GetAttribute(Node_ node, const Qor::VariantTreeKey&) const override
    {
        m_id = Qor::CVariantSimpleFlavor(static_cast<const Node*>(node)->id);
        return m_id;
    }
    // Passes the handle back as a pointer value, not as an address to read. Null means not found,
    // so an attribute here cannot use handle 0.
    const void* FindAttribute(Node_ node, const std::string& name) const override
    {
        const auto& attributes = node ? static_cast<const Node*>(node)->attributes : root.attributes;
        const auto it = attributes.find(name);
        return it == attributes.end() ? nullptr : reinterpret_cast<const void*>(it->second);
    }

private:
    mutable Qor::CVariantSimpleFlavor m_id;
};

TEST(StateInstance, ThirdSourceByPaths)
{
    auto source = std::make_shared<TreeSource>();
    TreeSource::Node* a = source->Add(source->root, "a");
    source->Add(*a, "x")->attributes["w"] = 11;
    source->Add(source->root, "b")->attributes["h"] = 12;
    source->values[11] = Qor::CVariantSimpleFlavor(5u);
    source->values[12] = Qor::CVariantSimpleFlavor(7u);
    np::StateSchema schema;
    // No handles are set for these lists; they are found by path. "a/x" goes from the root to a,
    // then to x, where "w" gives handle 11 and so the value 5.
    schema.lists[26].entries = {{"a/x", "w", 0, 0x26, 0, &AsUnsigned}, {"b", "h", 0, 0x27, 0, &AsUnsigned}};
    schema.lists[27].entries = {{"a/missing", "w", 0, 1, 0, &AsUnsigned}};
    std::vector<np::StateSourceEntry> entries(1);
    // Slot 2 feeds lists 26 and 27, and the record is made although slots 0 and 1 are empty.
    entries[0].sources[2] = source;
    const StateInstance instance(entries, schema, 0);
    ASSERT_EQ(instance.Size(), 1u);
    const auto& items = instance.Records()[0].lists[26];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].value, 5u);
    EXPECT_EQ(items[0].tag, 0x26u);
    EXPECT_EQ(items[1].value, 7u);
    EXPECT_TRUE(instance.Records()[0].lists[27].empty()); // a path found at no node
}
#endif

} // namespace
