// The meta commands a capture's device calls enumerated and created: names, parameters, heap starts.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "capture/FrameDataLoader.h"
#include "capture/convert/NativeArgs.h"

namespace vastel
{

// Orders GUIDs by their last eight bytes, then Data1, Data2 and Data3.
struct GuidLess
{
    bool operator()(const GUID& a, const GUID& b) const
    {
        if (const int c = std::memcmp(a.Data4, b.Data4, sizeof a.Data4); c != 0)
            return c < 0;
        if (a.Data1 != b.Data1)
            return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2)
            return a.Data2 < b.Data2;
        return a.Data3 < b.Data3;
    }
};

class MetaCommandTable
{
public:
    using ParameterList = std::vector<D3D12_META_COMMAND_PARAMETER_DESC>;
    static constexpr int32_t kStageCount = 3;

    explicit MetaCommandTable(const std::vector<CaptureCallRecord>& records);
    MetaCommandTable(const MetaCommandTable&) = delete;
    MetaCommandTable& operator=(const MetaCommandTable&) = delete;

    // The name of the command the object was created for; empty when either is unknown.
    std::string FindName(uint64_t metaCommand) const;
    // The parameters of one stage (0 creation, 1 initialization, 2 execution) of the object's command;
    // null when unknown or for a stage outside 0 to 2.
    const ParameterList* ParameterDescs(uint64_t metaCommand, int32_t stage) const;

    // GPU descriptor-heap start to heap id: a handle belongs to the greatest start not above it.
    const std::map<uint64_t, uint64_t>& Heaps() const { return m_heaps; }

private:
    std::map<GUID, std::array<ParameterList, kStageCount>, GuidLess> m_parameters;
    std::map<GUID, std::string, GuidLess> m_names;
    std::map<uint64_t, GUID> m_commands;
    std::map<uint64_t, uint64_t> m_heaps;
    // The parameters' Name texts are converted copies kept here for the table's life.
    NativeArgsArena m_texts;
};

} // namespace vastel
