// vastel::DXFactory: frame files and playback clients for the host.
#include "framefile/DXFactory.h"

#include <exception>

#include "framefile/DXFrameFile.h"
#include "playback/DXPlayback.h"
#include "runtime/log/Log.h"

namespace vastel
{

std::unique_ptr<IDXFrameFile> DXFactory::CreateFrameFile(std::shared_ptr<IUsageGraphBuilder> host)
{
    try
    {
        return std::make_unique<DXFrameFile>(std::move(host));
    }
    catch (const std::exception& error)
    {
        QOR_LOG_ERROR(std::string("CreateFrameFile failed: ") + error.what());
        return {};
    }
}

std::unique_ptr<IDXPlayback> DXFactory::CreatePlayback(IDXFrameFile* frame, const PlaybackSettings& settings)
{
    const auto* frameFile = dynamic_cast<const DXFrameFile*>(frame);
    if (!frameFile)
    {
        QOR_LOG_ERROR("CreatePlayback: not a frame file of this library");
        return {};
    }
    // The playback keeps the capture path and call count it is made with, so it needs the capture loaded.
    if (frameFile->CapturePath().empty())
    {
        QOR_LOG_ERROR("CreatePlayback: the frame file has no capture open");
        return {};
    }
    try
    {
        return vastel::CreatePlayback(*frameFile, settings);
    }
    catch (const std::exception& error)
    {
        QOR_LOG_ERROR(std::string("CreatePlayback failed: ") + error.what());
        return {};
    }
}

} // namespace vastel
