// libFuzzer target of the player channel's readers: result stream, replies and requests.
#include "DecodeInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    playback_fuzz::DecodeInput(data, size);
    return 0;
}
