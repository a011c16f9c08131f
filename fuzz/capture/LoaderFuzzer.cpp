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

// A view is the state's whole span or nothing, and every byte of it can be read.
void CheckView(const Qor::ByteView& view, uint64_t size)
{
    if (view.Empty())
    {
        return;
    }
    if (view.Size() != size || !view.Begin())
    {
        std::abort();
    }
    const uint8_t* begin = view.Begin();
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
            continue; // a call whose token has no known message type keeps its place without one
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
    const bool read = vastel::LoadReadCapture(status);
    if (read && status != vastel::kLoadOk && status != vastel::kLoadBadToken &&
        status != vastel::kLoadCutShort && status != vastel::kLoadDamagedRecords)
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
    // A resource named by several states is answered by the one its lookup finds; none is found when the
    // reading stopped at a bad record, which leaves the index unbuilt.
    for (const auto& state : loader.GetInitialResourceStates())
    {
        const auto* found = loader.FindInitialResourceState(state.resource());
        const Qor::ByteView view = loader.GetResourceData(state.resource());
        if (!found && !view.Empty())
        {
            std::abort();
        }
        if (found)
        {
            CheckView(view, found->size());
        }
    }
    (void)loader.GetSystemInformation();
    if (loader.GetEmbeddedBlock().size() > size)
    {
        std::abort();
    }
    return 0;
}
