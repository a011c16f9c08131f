// An INetworkChannel over bytes in memory: reads a recorded stream, keeps what is written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vastel/INetworkChannel.h"

namespace vastel
{

class MemoryChannel final : public INetworkChannel
{
public:
    // Shared so that the bytes stay reachable after the channel was handed over.
    struct Bytes
    {
        std::vector<uint8_t> input;
        size_t position = 0;
        std::vector<uint8_t> output;
        bool failWrites = false;
    };

    explicit MemoryChannel(std::shared_ptr<Bytes> bytes) : m_bytes(std::move(bytes)) {}
    MemoryChannel(const uint8_t* data, size_t size) : m_bytes(std::make_shared<Bytes>())
    {
        m_bytes->input.assign(data, data + size);
    }

    uint64_t Read(void* buffer, uint64_t count) override
    {
        auto& b = *m_bytes;
        if (count > b.input.size() - b.position)
        {
            b.position = b.input.size();
            return 0;
        }
        if (count != 0)
            std::memcpy(buffer, b.input.data() + b.position, count);
        b.position += count;
        return count;
    }

    uint64_t Write(const void* buffer, uint64_t count) override
    {
        if (m_bytes->failWrites)
            return 0;
        const auto* p = static_cast<const uint8_t*>(buffer);
        m_bytes->output.insert(m_bytes->output.end(), p, p + count);
        return count;
    }

private:
    std::shared_ptr<Bytes> m_bytes;
};

} // namespace vastel
