// vastel-inspect: the host stand-in; prints what a capture holds, as text or as one JSON document.
#include "Report.h"

#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "ShaderView.h"

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

enum ExitCode : int
{
    kExitOk = 0,
    kExitUsage = 2,
    kExitCannotOpen = 3,
    kExitTooOld = 4,
    kExitIncomplete = 5,
};

struct Settings
{
    vastel::inspector::ReportSettings report;
    bool json = false;
    bool split_barriers = false; // the host may ask the loader for split barriers
};

// One command-line option: its name, whether a value follows it, and what it sets. A new option is one
// more row (its handler may live in another source file).
struct Option
{
    const char* name;
    const char* value_name; // null for a flag
    std::function<void(Settings&, const std::string& value)> apply;
};

const std::vector<Option>& Options()
{
    static const std::vector<Option> options = {
        {"--messages", nullptr, [](Settings& s, const std::string&) { s.report.messages = true; }},
        {"--json", nullptr, [](Settings& s, const std::string&) { s.json = true; }},
        {"--split-barriers", nullptr, [](Settings& s, const std::string&) { s.split_barriers = true; }},
    };
    return options;
}

int Usage()
{
    std::cerr << "usage: vastel-inspect";
    for (const Option& option : Options())
    {
        std::cerr << " [" << option.name << (option.value_name ? std::string(" ") + option.value_name : "")
                  << "]";
    }
    std::cerr << " CAPTURE\n";
    return kExitUsage;
}

// False for an unknown option, a missing value or a second capture.
bool ParseArguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-')
        {
            const Option* found = nullptr;
            for (const Option& option : Options())
            {
                found = arg == option.name ? &option : found;
            }
            if (!found || (found->value_name && i + 1 >= argc))
            {
                return false;
            }
            found->apply(settings, found->value_name ? argv[++i] : "");
        }
        else if (settings.report.path.empty())
        {
            settings.report.path = arg;
        }
        else
        {
            return false;
        }
    }
    return !settings.report.path.empty();
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = 0; inspector::RunShaderView(argc, argv, status))
        return status;
    Settings settings;
    if (!ParseArguments(argc, argv, settings))
    {
        return Usage();
    }
    const std::string& path = settings.report.path;

    vastel::FrameDataLoader loader;
    const int status = loader.Load(path, settings.split_barriers);
    if (status == vastel::kLoadOpenFailed)
    {
        std::cerr << "vastel-inspect: cannot open " << path
                  << " as a capture (missing, unreadable, empty or shorter than its header)\n";
        return kExitCannotOpen;
    }
    if (status == vastel::kLoadVersionTooOld)
    {
        utility::CaptureStream stream;
        stream.OpenRead(path);
        std::cerr << "vastel-inspect: " << path << ": capture format version " << stream.Version()
                  << " is too old; version " << utility::capture_header::kOldestReadableVersion
                  << " or later is needed\n";
        return kExitTooOld;
    }
    const bool complete = status == vastel::kLoadOk;

    std::ostringstream out;
    if (settings.json)
    {
        out << vastel::inspector::Dump(vastel::inspector::JsonReport(settings.report, loader, complete));
    }
    else
    {
        vastel::inspector::PrintText(out, settings.report, loader);
    }
    std::cout << out.str();
    if (!complete)
    {
        std::cerr
            << "vastel-inspect: " << path
            << ": reading stopped at a record token that did not parse; the records before it are shown\n";
        return kExitIncomplete;
    }
    return kExitOk;
}
