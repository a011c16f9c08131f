// Waits on a descriptor that serve another one while they last.
#include "runtime/platform/Waiting.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <poll.h>

namespace Qor::Platform
{

bool WaitServing(int descriptor, short events, std::chrono::milliseconds timeout, WaitCompanion* companion)
{
    using Clock = std::chrono::steady_clock;
    // One wait lasts at most what poll can be given, and far from the clock's overflow.
    const auto deadline =
        Clock::now() + std::clamp(timeout, std::chrono::milliseconds(0),
                                  std::chrono::milliseconds(std::numeric_limits<int>::max()));
    for (;;)
    {
        pollfd watched[2] = {{descriptor, events, 0}, {-1, POLLIN, 0}};
        if (companion)
            watched[1].fd = companion->Descriptor();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int r =
            ::poll(watched, watched[1].fd >= 0 ? 2 : 1,
                   static_cast<int>(std::clamp<long long>(left.count(), 0, std::numeric_limits<int>::max())));
        if (r < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (watched[0].revents != 0)
            return true;
        if (r > 0 && watched[1].revents != 0)
        {
            companion->Serve();
            continue;
        }
        if (Clock::now() >= deadline)
        {
            errno = ETIMEDOUT;
            return false;
        }
    }
}

} // namespace Qor::Platform
