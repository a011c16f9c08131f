// The inspector's command line: flags in any order, each refused where its mode ignores it.
#include "Options.h"

#include <iostream>
#include <utility>
#include <vector>

namespace inspector
{
namespace
{

// Turns the argument list into an Options in two steps: one loop reads flags and inputs in any
// order, then checks run over what it gathered, because the flag that sets the mode may come after
// the flags it rules out. A refusal prints to standard error and yields the usage status, help
// prints to standard output and yields 0, and -1 lets the program go on. Options is filled while
// reading, so after a refusal it holds part of the command line.
constexpr const char* kHelp =
    "usage: vastel-inspect [OPTIONS] CAPTURE\n"
    "       vastel-inspect --play N [--json] [--split-barriers] [--log-folder DIR] CAPTURE\n"
    "       vastel-inspect --shader [--json] FILE\n"
    "\n"
    "  --json            one JSON document instead of text\n"
    "  --graph           add the usage-graph notifications the inspector received as host\n"
    "  --call N          only frame call N, with the state at it when it is a draw or dispatch\n"
    "  --region N        only erg N (with --graph: only its notifications)\n"
    "  --draw N          only draw or dispatch N, numbered in frame order (with --graph: only its\n"
    "                    notifications)\n"
    "  --split-barriers  open with multi-barrier calls split into one call per barrier\n"
    "  --play N          have the player replay erg N and show its result records by kind\n"
    "  --log-folder DIR  keep the library's log lines in DIR (made if missing)\n"
    "  --shader          FILE is shader bytecode: show its listing, reflection and bindings\n"
    "  --help            this text\n"
    "\n"
    "exit status: 0 done, 2 usage, 3 cannot open or not a capture, 4 capture version too old,\n"
    "5 capture read only partly (what was read is shown), 6 library (or, for --shader, the D3D\n"
    "compiler module) not loadable, 7 other failure, 8 not shader bytecode\n";

int Refuse(const std::string& why)
{
    // One line, as every failure is.
    std::cerr << "vastel-inspect: " << why << "; run 'vastel-inspect --help' for the options\n";
    return ExitCode::kUsage;
}

// A decimal number as typed: digits only, no sign, within 63 bits.
bool ParseIndex(const std::string& text, int64_t& out)
{
    // Eighteen digits stay below 10^18, which fits int64_t, so the loop needs no overflow check.
    // Leading zeros count toward the eighteen.
    if (text.empty() || text.size() > 18)
        return false;
    int64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        // "120" goes through 1, 12 and 120.
        value = value * 10 + (c - '0');
    }
    // Written only once every character has passed, so a refused "12x" leaves the caller's number
    // as it was.
    out = value;
    return true;
}

} // namespace

int ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> inputs;
    std::vector<std::string> given; // the flags, for the mode checks
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Acts as soon as it is reached: "--help --bogus" prints the help and yields 0, while
        // "--bogus --help" is refused first.
        if (arg == "--help" || arg == "-h")
        {
            std::cout << kHelp;
            return ExitCode::kOk;
        }
        if (arg == "--json")
            options.json = true;
        else if (arg == "--graph")
            options.graph = true;
        else if (arg == "--messages")
            return Refuse("--messages is not taken: every view shows the argument trees");
        else if (arg == "--split-barriers")
            options.splitBarriers = true;
        else if (arg == "--shader")
            options.shader = true;
        else if (arg == "--call" || arg == "--region" || arg == "--play" || arg == "--draw")
        {
            if (i + 1 >= argc)
                return Refuse(arg + " needs a number");
            // The next argument is taken whatever it looks like, so "--call --json" is refused for
            // '--json' not being a number.
            const std::string value = argv[++i];
            // The last alternative stands for --play, so another numeric flag needs its own branch
            // here as well as in the condition above, or its number would land in options.play.
            int64_t& index = arg == "--call"     ? options.call
                             : arg == "--region" ? options.region
                             : arg == "--draw"   ? options.draw
                                                 : options.play;
            // ParseIndex yields no negative number, so anything but the initial -1 means the flag
            // was read before. This relies on the caller passing an Options with its defaults.
            if (index >= 0)
                return Refuse(arg + " is given twice");
            if (!ParseIndex(value, index))
                return Refuse(arg + " needs a number, got '" + value + "'");
        }
        else if (arg == "--log-folder")
        {
            // An empty folder is refused because an empty logFolder means that none was given,
            // here and in the check for a repeat.
            if (i + 1 >= argc || !*argv[i + 1])
                return Refuse("--log-folder needs a folder");
            if (!options.logFolder.empty())
                return Refuse("--log-folder is given twice");
            options.logFolder = argv[++i];
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return Refuse("unknown option '" + arg + "'");
        else
        {
            // A lone "-" is too short to count as an option and arrives here as an input. The
            // continue keeps inputs out of the list of flags checked against the mode.
            inputs.push_back(arg);
            continue;
        }
        given.push_back(arg);
    }
    if (inputs.empty())
        return Refuse(options.shader ? "--shader needs a FILE" : "no CAPTURE given");
    if (inputs.size() > 1)
        return Refuse("one input only, got '" + inputs[0] + "' and '" + inputs[1] + "'");
    options.path = inputs[0];
    // What each mode takes besides its input; anything else it would ignore, so it is refused.
    const auto takes = [&](const std::string& flag)
    {
        // Tested before --play, so with both flags the mode is --shader and --play is the one
        // refused.
        if (options.shader)
            return flag == "--shader" || flag == "--json";
        if (options.play >= 0)
            return flag == "--play" || flag == "--json" || flag == "--split-barriers" ||
                   flag == "--log-folder";
        return flag != "--shader" && flag != "--play";
    };
    const char* mode = options.shader ? "--shader" : options.play >= 0 ? "--play" : "a capture view";
    for (const std::string& flag : given)
        if (!takes(flag))
            return Refuse(flag + " does not go with " + mode);
    // Each selects the calls shown; only one of them at a time.
    const char* selected = nullptr;
    // The fixed order here decides the wording: "--draw 2 --call 5" reports "--call and --draw".
    // Index 0 is a valid choice, so only negative numbers count as not given.
    for (const auto& [flag, index] : {std::pair<const char*, int64_t>{"--call", options.call},
                                      {"--region", options.region},
                                      {"--draw", options.draw}})
    {
        if (index < 0)
            continue;
        if (selected)
            return Refuse(std::string(selected) + " and " + flag + " do not go together");
        selected = flag;
    }
    return -1;
}

} // namespace inspector
