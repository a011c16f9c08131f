// libFuzzer target of the blob readers: the first byte picks a description, the rest is read as its blob.
#include <cstddef>
#include <cstdint>

#include "../../tests/reflection/BlobWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReflectionTest::ReadAsBlob(data, size);
    return 0;
}
