// Reading the recording host's listing: a record's fields and members by their declared texts, and the
// lines of one call.
#pragma once

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "RecordingHost.h"

namespace statebuilder_test
{

// Declared handles (names, kinds, classes, stages) by label, as the texts they were declared with.
inline std::map<std::string, std::string> DeclaredTexts(const RecordingHost& host)
{
    std::map<std::string, std::string> texts;
    for (const std::string& line : host.lines)
    {
        const size_t arrow = line.rfind(" -> ");
        const std::string result = arrow == std::string::npos ? "" : line.substr(arrow + 4);
        const size_t quote = line.find("(\"");
        if (line.rfind("Declare", 0) == 0 && quote != std::string::npos && !result.empty())
        {
            texts[result] = line.substr(quote + 2, line.find('"', quote + 2) - quote - 2);
            continue;
        }
        const size_t dot = line.find('.');
        if (dot == std::string::npos)
            continue;
        const std::string owner = line.substr(0, dot);
        const auto known = texts.find(owner);
        if (known == texts.end())
            continue;
        if (!result.empty())
            texts[result] = known->second; // derived names and kinds keep their text
        else if (line.compare(dot, 11, ".SetLabel(\"") == 0)
            known->second += " " + line.substr(dot + 11, line.size() - dot - 13);
    }
    return texts;
}

inline std::vector<std::string> Arguments(const std::string& line)
{
    const size_t open = line.find('(');
    const size_t close = line.find(')', open);
    std::vector<std::string> args;
    std::string current;
    for (size_t i = open + 1; i < close; ++i)
    {
        if (line[i] == ',')
        {
            args.push_back(current);
            current.clear();
        }
        else if (line[i] != ' ')
            current += line[i];
    }
    args.push_back(current);
    return args;
}

inline std::string Element(const std::string& hex)
{
    const uint64_t value = std::stoull(hex, nullptr, 16);
    return value == std::numeric_limits<uint64_t>::max() ? "all" : std::to_string(value);
}

// What a record received, one line per field and per member with what its member received, handles shown
// by their declared texts.
inline std::string RecordSummary(const RecordingHost& host, const std::string& record)
{
    const auto texts = DeclaredTexts(host);
    const auto text = [&](const std::string& label)
    {
        const auto found = texts.find(label);
        return found == texts.end() ? label : found->second;
    };
    std::vector<std::string> out;
    std::map<std::string, size_t> members;
    std::string holder;
    for (const std::string& line : host.lines)
    {
        const size_t dot = line.find('.');
        const std::string owner = line.substr(0, dot == std::string::npos ? 0 : dot);
        const std::string rest = dot == std::string::npos ? "" : line.substr(dot + 1);
        const auto args = Arguments(line);
        if (owner == record && rest.rfind("SetField(", 0) == 0)
            out.push_back("field " + text(args[0]));
        else if (owner == record && rest.rfind("AddMember(", 0) == 0)
        {
            members[line.substr(line.rfind(" -> ") + 4)] = out.size();
            out.push_back("member " + text(args[0]) + " " + args[1] + " " + args[2] + "-" + Element(args[3]));
        }
        else if (owner == record && rest.rfind("InputLayoutHolder(", 0) == 0)
            holder = line.substr(line.rfind(" -> ") + 4);
        else if (owner == holder && !holder.empty())
            out.push_back("holder " + rest.substr(0, rest.find('(')) +
                          (rest.find("layout") != std::string::npos ? "" : "(" + args[0] + ")"));
        else if (const auto member = members.find(owner); member != members.end())
        {
            std::string& entry = out[member->second];
            if (rest.rfind("AddRegister(", 0) == 0)
            {
                // A class of a space other than 0 carries its space label after the letter.
                const std::string cls = text(args[1]);
                const size_t space = cls.find(' ');
                entry += " | " + text(args[0]) + " " + cls.substr(0, space) + args[2] +
                         (space == std::string::npos ? "" : cls.substr(space));
            }
            else if (rest.rfind("SetStructure(", 0) == 0)
                entry += " | structure";
            else if (rest.rfind("SetLayout(", 0) == 0)
                entry += " | layout " + rest.substr(10, rest.size() - 11);
        }
    }
    std::string summary;
    for (const std::string& line : out)
        summary += line + "\n";
    return summary;
}

// The lines of the host's listing between the first line starting with `from` and the next one starting
// with `to`.
inline std::string Between(const RecordingHost& host, const std::string& from, const std::string& to)
{
    std::string text;
    bool on = false;
    for (const std::string& line : host.lines)
    {
        if (on && line.rfind(to, 0) == 0)
            break;
        on = on || line.rfind(from, 0) == 0;
        if (on)
            text += line + "\n";
    }
    return text;
}

// The host's lines of one frame call: those after the notification of the call before it.
inline std::string CallLines(const RecordingHost& host, int64_t index)
{
    std::string lines;
    const std::string end = "OnCallRecorded(" + std::to_string(index) + ", ";
    for (const std::string& line : host.lines)
    {
        if (line.rfind(end, 0) == 0)
            return lines;
        if (line.rfind("OnCallRecorded(", 0) == 0)
            lines.clear();
        else
            lines += line + "\n";
    }
    return "no call " + std::to_string(index);
}

} // namespace statebuilder_test
