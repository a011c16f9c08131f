// The filter file "disabled.lgs": parsing, writing and merging into the logger's source maps.
#pragma once

#include "vastel/LogInterface.h"

#include <array>
#include <iosfwd>
#include <optional>

namespace Qor
{

inline constexpr const char* kSourceFilterFileName = "disabled.lgs";

using SourceMaps = std::array<CLogInterface::SourceMap, CLogInterface::kSectionCount>;

// The four sections of a filter file; nothing when the file is invalid as a whole (an entry outside the
// four sections).
std::optional<SourceMaps> ParseSourceFilter(std::istream& in);

// The file layout: two comment lines, then per section a separator and one line per source.
void WriteSourceFilter(std::ostream& out, const SourceMaps& maps);

// Every source the file does not list becomes enabled, every listed one takes the file's state; true when
// any state changed.
bool MergeSourceFilter(SourceMaps& maps, const SourceMaps& parsed);

} // namespace Qor
