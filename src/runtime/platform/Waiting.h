// Waits on a descriptor that also serve another one: what arrives on it is read while the wait lasts.
#pragma once

#include <chrono>

namespace Qor::Platform
{

// Another descriptor a wait serves while it lasts (a child's output pipe, which would otherwise fill and hold
// the child up while this side waits for it).
class WaitCompanion
{
public:
    // The descriptor to watch; negative: none.
    virtual int Descriptor() const noexcept = 0;
    // Called whenever the descriptor is readable (or its other end closed): reads what is waiting.
    virtual void Serve() noexcept = 0;

protected:
    ~WaitCompanion() = default;
};

// Waits until the descriptor has one of the events (as poll reports them) or the time-out passed, serving the
// companion (when given) whenever its descriptor is readable; the time-out is the whole wait's, however often
// the companion is served. True when the events came; false with errno set otherwise (ETIMEDOUT when they did
// not come in time).
bool WaitServing(int descriptor, short events, std::chrono::milliseconds timeout,
                 WaitCompanion* companion = nullptr);

} // namespace Qor::Platform
