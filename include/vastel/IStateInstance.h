// np::IStateInstance and the host objects a state instance is made from; layouts and slots are the contract.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vastel/Variant.h"
#include "vastel/VariantTreeKey.h"

namespace np
{

// The host's value tree of one state source. Slots 1, 3, 11 and 12 are the ones the path search walks
// (node handles are opaque, null is the root); slot 9 reads an attribute by the handle found.
class IStateTree
{
public:
    using Node = const void*;

    virtual void _Slot0() {}
    virtual Node FirstChild(Node) const { return nullptr; } // 1
    virtual void _Slot2() {}
    virtual Node NextSibling(Node) const { return nullptr; } // 3
    virtual void _Slot4() {}
    virtual void _Slot5() {}
    virtual void _Slot6() {}
    virtual void _Slot7() {}
    virtual void _Slot8() {}
    virtual const Qor::CVariantSimpleFlavor* GetValue(uint64_t attribute) = 0; // 9
    virtual void _Slot10() {}
    // 11: the node's attribute under key, possibly an empty value.
    virtual const Qor::CVariantSimpleFlavor& GetAttribute(Node, const Qor::VariantTreeKey&) const
    {
        static const Qor::CVariantSimpleFlavor empty;
        return empty;
    }
    // 12: an opaque handle of the node's attribute of that name, or null.
    virtual const void* FindAttribute(Node, const std::string&) const { return nullptr; }

protected:
    ~IStateTree() = default;
};

class IStateSource
{
public:
    virtual IStateTree* GetTree() = 0;                 // 0
    virtual void Prepare() = 0;                        // 1
    virtual void _Slot2() {}                           // 2, never called
    virtual bool HasAttribute(uint64_t attribute) = 0; // 3
    virtual bool IsActive(int which) = 0;              // 4
    virtual ~IStateSource() = default;
};

// Up to three sources per entry; any may be null.
struct StateSourceEntry
{
    std::shared_ptr<IStateSource> sources[3];
};
static_assert(sizeof(StateSourceEntry) == 48);

using StateConverter = void (*)(uint64_t* out, const Qor::CVariantSimpleFlavor* value);

struct ShortcutEntry
{
    std::string path;
    std::string attribute;
    uint64_t unused0 = 0;
    uint64_t tag = 0;
    uint64_t unused1 = 0;
    StateConverter converter = nullptr;
};
static_assert(sizeof(ShortcutEntry) == 96);

struct ShortcutList
{
    std::vector<ShortcutEntry> entries;
    std::vector<uint64_t> handles; // one per entry, for the first and second sources
};
static_assert(sizeof(ShortcutList) == 48);

struct StateSchema
{
    uint64_t unused = 0;
    ShortcutList lists[33];
};
static_assert(sizeof(StateSchema) == 1592);

struct StateRange
{
    uint64_t words[2];
};

class IStateInstance
{
public:
    virtual StateRange EmptyRange() const { return {{0, 0}}; }           // 0
    virtual uint64_t Size() const = 0;                                   // 1
    virtual uint64_t RecordId(uint64_t index) const = 0;                 // 2
    virtual std::vector<uint8_t> Serialize(uint64_t tag) const = 0;      // 3
    virtual uint64_t Deserialize(const std::vector<uint8_t>& bytes) = 0; // 4
    virtual ~IStateInstance() = default;                                 // 5
};

} // namespace np
