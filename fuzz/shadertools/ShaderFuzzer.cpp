// libFuzzer target of the shader tools and the stand-in compiler.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    shadertools_fuzz::RunShaderToolsInput(data, size);
    return 0;
}
