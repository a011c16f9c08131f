// What the playback client reads from the frame file it was created for, once, when it is made.
#pragma once

#include <cstdint>
#include <string>

namespace vastel
{

// The frame file implements this: the number of calls of its two pre-frame lists and the path of the capture
// its loader opened.
class IPlaybackFrameSource
{
public:
    virtual uint64_t PreFrameCallCount() const = 0;
    virtual std::string CapturePath() const = 0;

protected:
    ~IPlaybackFrameSource() = default;
};

} // namespace vastel
