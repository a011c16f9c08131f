// libFuzzer target: arbitrary bytes as a capture file through the frame data loader.
#include "capture/CallInfo.h"
#include "capture/FrameDataLoader.h"

#include <google/protobuf/message.h>

#include <cstdio>
#include <cstdlib>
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
        return std::string(folder) + "/vastel-loader-fuzz-" + std::to_string(getpid()) + ".capture";
    }();
    return path;
}

// A view must lie inside the initial resource data: anything else is a finding even when it does not crash.
void CheckInside(const uint8_t* begin, uint64_t size, const uint8_t* base, uint64_t file_size)
{
    if (size == 0)
    {
        return;
    }
    if (!base || begin < base || static_cast<uint64_t>(begin - base) > file_size ||
        size > file_size - static_cast<uint64_t>(begin - base))
    {
        std::abort();
    }
    volatile uint8_t touch = begin[0];
    touch = begin[size - 1];
    (void)touch;
}

void Visit(const vastel::FrameDataLoader::CallList& calls)
{
    for (const auto& record : calls)
    {
        if (!record.message)
        {
            std::abort();
        }
        const vastel::CallInfo& info = vastel::FindCallInfo(record.token);
        if (info.self_of)
        {
            (void)info.self_of(*record.message);
        }
        (void)record.message->ByteSizeLong();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ScratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The API id is not checked by the reader, so its lowest bit chooses whether barriers are split.
    const bool split = size > 0 && (data[0] & 1) != 0;
    vastel::FrameDataLoader loader;
    const int status = loader.Load(path, split);
    if (status != vastel::kLoadOk && status != vastel::kLoadBadToken && status != vastel::kLoadOpenFailed &&
        status != vastel::kLoadVersionTooOld)
    {
        std::abort();
    }
    Visit(loader.GetPreFrameCalls1());
    Visit(loader.GetPreFrameCalls2());
    Visit(loader.GetFrameCalls());

    if (loader.GetResourceDataSize() > size)
    {
        std::abort();
    }
    for (const auto& state : loader.GetInitialResourceStates())
    {
        const Qor::ByteView view = loader.GetResourceData(state.resource());
        if (!view.Empty())
        {
            CheckInside(view.Begin(), view.Size(), loader.GetResourceDataBase(),
                        loader.GetResourceDataSize());
        }
    }
    (void)loader.GetSystemInformation();
    if (loader.GetEmbeddedBlock().size() > size)
    {
        std::abort();
    }
    return 0;
}
