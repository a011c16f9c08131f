// playback::StateInstance: typed values read from the host's state sources, and their flat byte form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vastel/IStateInstance.h"

namespace playback
{

struct StateItem
{
    int32_t typeCode = 0;
    uint32_t padding = 0;
    uint64_t tag = 0;
    uint64_t value = 0;
};
static_assert(sizeof(StateItem) == 24);

struct StateRecord
{
    uint64_t id = 0;
    std::array<std::vector<StateItem>, 33> lists;
};

// The lists a record fills, in the order of the byte form.
inline constexpr std::array<int, 24> kSerializedLists = {3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                         16, 17, 20, 25, 21, 26, 27, 28, 29, 30, 31, 32};

// The type code of a held value's type; -1 for a type without one.
int32_t ValueTypeCode(const std::type_info& type);

class StateInstance final : public np::IStateInstance
{
public:
    StateInstance(const std::vector<np::StateSourceEntry>& entries, const np::StateSchema& schema,
                  uint64_t base);
    // An instance to Deserialize into.
    explicit StateInstance(uint64_t base = 0) : base(base) {}

    uint64_t Size() const override { return records.size(); }
    uint64_t RecordId(uint64_t index) const override
    {
        return index < records.size() ? records[index].id : 0;
    }
    std::vector<uint8_t> Serialize(uint64_t tag) const override;
    uint64_t Deserialize(const std::vector<uint8_t>& bytes) override;

    const std::vector<StateRecord>& Records() const { return records; }

    static void _FillFromHandles(const np::ShortcutList& list, std::shared_ptr<np::IStateSource> source,
                                 std::vector<StateItem>& items);
    static void _FillFromPathShortcuts(const np::ShortcutList& list, std::shared_ptr<np::IStateSource> source,
                                       std::vector<StateItem>& items);
    static void _AppendItems(const std::vector<StateItem>& items, std::vector<uint8_t>& bytes);

private:
    std::vector<StateRecord> records;
    uint64_t base = 0;
};

} // namespace playback
