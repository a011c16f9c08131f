// What the inspector prints about a loaded capture: the text for people and the JSON document for programs.
#pragma once

#include "capture/FrameDataLoader.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace vastel::inspector
{

struct ReportSettings
{
    std::string path;      // the capture, as given
    bool messages = false; // every call's message too
};

void PrintText(std::ostream& out, const ReportSettings& settings, const FrameDataLoader& loader);

// The document for a load that ended with status complete (true) or stopped at a bad token (false). Keys
// keep their order; texts from the capture are kept as they are until Dump.
nlohmann::ordered_json JsonReport(const ReportSettings& settings, const FrameDataLoader& loader,
                                  bool complete);

// A protobuf message as JSON: fields by their schema names, 64-bit numbers exact, enumerations by name,
// bytes fields in base64, unset fields left out.
nlohmann::ordered_json MessageJson(const google::protobuf::Message& message);

// Always valid JSON: bytes of a text that are not UTF-8 (names and system information come from the
// capture) become U+FFFD, and control characters are escaped.
std::string Dump(const nlohmann::ordered_json& document);

} // namespace vastel::inspector
