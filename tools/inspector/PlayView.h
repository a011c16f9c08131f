// The player's replay of one erg as the inspector shows it: each kind of result record by name, with the
// call, texts and values every record holds.
#pragma once

#include "vastel/IDXFrameFile.h"
#include "vastel/PlaybackRecords.h"

#include <nlohmann/json.hpp>

#include <string>

namespace inspector
{

// The result stream of a replay: the pending flag, then one entry per kind of record in the order of its
// tag, each with its name, its count and its records (lists cut to a cap, the full count beside them).
nlohmann::ordered_json PlayResults(const vastel::ReplayResults& results, vastel::IDXFrameFile& frame);

// The text form of PlayResults' entries, at the play view's indentation.
std::string PlayResultsText(const nlohmann::ordered_json& results);

} // namespace inspector
