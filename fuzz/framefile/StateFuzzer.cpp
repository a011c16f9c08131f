// libFuzzer target: arbitrary bytes read as a state instance's byte form; a form read whole writes back the
// same records.
#include "framefile/StateInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    playback::StateInstance read;
    const uint64_t tag = read.Deserialize(bytes);
    if (tag == 0)
        return 0;
    playback::StateInstance again;
    if (again.Deserialize(read.Serialize(tag)) != tag || again.Size() != read.Size())
        __builtin_trap();
    for (uint64_t i = 0; i < read.Size(); ++i)
        if (again.RecordId(i) != read.RecordId(i))
            __builtin_trap();
    return 0;
}
