// libFuzzer target: arbitrary bytes as a capture file, loaded and then replayed into the object model.
#include "RecordingHost.h"
#include "capture/FrameDataLoader.h"
#include "statebuilder/APICallStateBuilder.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

const std::string& ScratchPath()
{
    static const std::string path = []
    {
        const char* folder = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        return std::string(folder) + "/vastel-replay-fuzz-" + std::to_string(getpid()) + ".capture";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ScratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    vastel::FrameDataLoader loader;
    const int status = loader.Load(path, size > 0 && (data[0] & 1) != 0);
    if (!vastel::LoadReadCapture(status))
        return 0;
    // Replay must contain every failure of a call: nothing may escape ReplayFrame.
    {
        vastel::APICallStateBuilder builder(&loader, nullptr);
        builder.ReplayFrame();
    }
    {
        vastel::APICallStateBuilder builder(&loader, std::make_shared<statebuilder_test::RecordingHost>());
        builder.ReplayFrame();
    }
    return 0;
}
