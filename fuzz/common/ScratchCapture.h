// Fuzz input bytes as a capture file: one scratch file per process, in memory-backed storage when there is
// some.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz_support
{

// Writes the bytes to this process's scratch file named after the target; false when it cannot be written.
inline bool WriteScratchCapture(const char* target, const uint8_t* data, size_t size, std::string& path)
{
    static const std::string folder = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    path = folder + "/vastel-" + target + "-fuzz-" + std::to_string(getpid()) + ".capture";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace fuzz_support
