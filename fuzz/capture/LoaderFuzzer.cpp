// libFuzzer target: arbitrary bytes as a capture file through the frame data loader.
#include "LoaderChecks.h"
#include "ScratchCapture.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path;
    if (!fuzz_support::WriteScratchCapture("loader", data, size, path))
        return 0;

    // The API id is not checked by the reader, so its lowest bit chooses whether barriers are split.
    const bool split = size > 0 && (data[0] & 1) != 0;
    vastel::FrameDataLoader loader;
    fuzz_loader::CheckStatus(loader.Load(path, split));
    fuzz_loader::VisitCalls(loader);
    if (loader.GetResourceDataSize() > size)
        std::abort();
    fuzz_loader::CheckStates(loader);
    (void)loader.GetSystemInformation();
    if (loader.GetEmbeddedBlock().size() > size)
        std::abort();
    return 0;
}
