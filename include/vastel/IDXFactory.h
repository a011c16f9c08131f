// vastel::IDXFactory: makes frame files and playback clients; virtual slot order is the contract.
#pragma once

#include <memory>

#include "vastel/IDXFrameFile.h"
#include "vastel/IDXPlayback.h"
#include "vastel/IUsageGraphBuilder.h"
#include "vastel/PlaybackSettings.h"

namespace vastel
{

// A factory holds no state of its own: several threads may make frame files and playbacks through one factory
// at the same time, and what it makes may be used and destroyed on another thread.
class IDXFactory
{
public:
    // A null host interface means no usage graph is reported.
    virtual std::unique_ptr<IDXFrameFile> CreateFrameFile(std::shared_ptr<IUsageGraphBuilder> host) = 0; // 0
    // Null when the frame file is not one of this library's.
    virtual std::unique_ptr<IDXPlayback> CreatePlayback(IDXFrameFile* frame,
                                                        const PlaybackSettings& settings) = 0; // 1
    virtual ~IDXFactory() = default;                                                           // 2
};

} // namespace vastel
