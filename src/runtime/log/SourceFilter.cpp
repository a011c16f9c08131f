// The filter file "disabled.lgs".
#include "runtime/log/SourceFilter.h"

#include <istream>
#include <ostream>
#include <string>

namespace Qor
{

// Turns the filter text into per-section maps from source text to state and back, and folds a
// parsed file into existing maps. Sources are told apart by a line's first character, and sections
// by their position between separator lines. Enabled sources are written as comments, so parsing
// drops them and merging gives them back their state through their absence.
std::optional<SourceMaps> ParseSourceFilter(std::istream& in)
{
    SourceMaps parsed;
    // Starts before the first section, so an entry ahead of the first separator is refused. The
    // first separator moves it to 0.
    int section = -1;
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back(); // a file edited with CR LF line ends
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '-')
        {
            ++section;
            continue;
        }
        if (section < 0 || section >= CLogInterface::kSectionCount)
            return std::nullopt;
        // "$Net" stores "Net" as marked and "Net" stores it as disabled. A source listed twice in
        // a section keeps its last state.
        if (line[0] == '$')
            parsed[section][line.substr(1)] = kSourceMarked;
        else
            parsed[section][line] = kSourceDisabled;
    }
    return parsed;
}

void WriteSourceFilter(std::ostream& out, const SourceMaps& maps)
{
    out << "#By default every source is not disabled, to disable it you need to uncomment the entrance\n";
    out << "#Please don't remove separators between sections\n";
    for (const auto& map : maps)
    {
        out << "----------\n";
        for (const auto& [text, state] : map)
        {
            if (state == kSourceEnabled)
                out << '#';
            else if (state == kSourceMarked)
                out << '$';
            out << text << '\n';
        }
    }
}

bool MergeSourceFilter(SourceMaps& maps, const SourceMaps& parsed)
{
    bool changed = false;
    for (size_t s = 0; s < maps.size(); ++s)
    {
        // Sources already known come first: with A enabled and B disabled, a file listing A as
        // disabled and C as marked disables A and enables B here, then adds C below.
        for (auto& [text, state] : maps[s])
        {
            const auto it = parsed[s].find(text);
            const int32_t next = it == parsed[s].end() ? kSourceEnabled : it->second;
            changed |= next != state;
            state = next;
        }
        for (const auto& [text, state] : parsed[s])
        {
            auto [it, inserted] = maps[s].try_emplace(text, state);
            // A new source counts as a change when it arrives in a state other than enabled, since
            // an unknown source is enabled by default.
            changed |= inserted && state != kSourceEnabled;
            it->second = state;
        }
    }
    return changed;
}

} // namespace Qor
