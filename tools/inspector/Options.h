// The inspector's command line and its exit codes.
#pragma once

#include <cstdint>
#include <string>

namespace inspector
{

namespace ExitCode
{
inline constexpr int kOk = 0;
inline constexpr int kUsage = 2;
inline constexpr int kCannotOpen = 3; // missing, unreadable, a folder, or no capture
inline constexpr int kTooOld = 4;
inline constexpr int kIncomplete = 5; // what was read is shown
inline constexpr int kNoLibrary = 6;
inline constexpr int kFailed = 7;
inline constexpr int kNotAShader = 8;
} // namespace ExitCode

struct Options
{
    std::string path;
    bool json = false;
    bool graph = false;
    bool splitBarriers = false;
    bool shader = false;
    int64_t call = -1;
    int64_t region = -1;
    int64_t play = -1;
    int64_t draw = -1;     // draw or dispatch N of the frame, in frame order
    std::string logFolder; // empty: the library's log lines are not kept
};

// Reads the arguments in any order; -1 when the program goes on, otherwise the exit status (a usage error
// said on standard error, or 0 after --help printed to standard output).
int ParseOptions(int argc, char** argv, Options& options);

} // namespace inspector
