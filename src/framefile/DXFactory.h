// vastel::DXFactory: the object CreateDXFactory hands the host.
#pragma once

#include "vastel/IDXFactory.h"

namespace vastel
{

class DXFactory final : public IDXFactory
{
public:
    std::unique_ptr<IDXFrameFile> CreateFrameFile(std::shared_ptr<IUsageGraphBuilder> host) override;
    std::unique_ptr<IDXPlayback> CreatePlayback(IDXFrameFile* frame,
                                                const PlaybackSettings& settings) override;
};

} // namespace vastel
