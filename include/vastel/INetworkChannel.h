// The byte transport of the player channel, which a host may also implement and hand to Connect.
#pragma once

#include <cstdint>

namespace vastel
{

class INetworkChannel
{
public:
    // Fills buffer with exactly count bytes: count on success, 0 on failure.
    virtual uint64_t Read(void* buffer, uint64_t count) = 0;
    // Sends exactly count bytes: count on success, 0 on failure.
    virtual uint64_t Write(const void* buffer, uint64_t count) = 0;
    virtual ~INetworkChannel() = default;
};

} // namespace vastel
