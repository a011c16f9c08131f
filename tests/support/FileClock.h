// Waits for the file system's clock to step past a file's change time, so that a change made next shows.
#pragma once

#include "FinishWithin.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace testsupport
{

// A file's times come from a coarse clock: a change made within the step that last changed the file keeps
// its change time, and a test of what a change time shows would then pass for the wrong reason. This writes
// a probe beside the file until the probe's change time passes the file's, then removes the probe.
inline void WaitForFileClockToPass(const std::string& path)
{
    auto changed = [](const std::string& file)
    {
        struct stat st
        {
        };
        ::stat(file.c_str(), &st);
        return std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec);
    };
    const auto file_changed = changed(path);
    const std::string probe = path + ".clock";
    FinishWithin(std::chrono::seconds(60), "the file clock's step",
                 [&]
                 {
                     for (;;)
                     {
                         std::ofstream(probe, std::ios::trunc) << 'x';
                         if (changed(probe) > file_changed)
                             break;
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     }
                 });
    std::filesystem::remove(probe);
}

} // namespace testsupport
