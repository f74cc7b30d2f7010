#pragma once
// Files the project writes, told from observations by their first bytes: a folder of stars
// after a run holds each star's scan table beside it, and a survey or a second lcscan over the
// folder must not search a table of 40,000 trial periods as a star of 40,000 observations.

#include <optional>
#include <string>
#include <string_view>

namespace lcfit::analysis {

// The header row of lcscan's scan table. Tables of earlier versions lack its last columns, and
// readers and the test below take any table whose header starts with its first four.
inline constexpr std::string_view kScanTableHeader = "period_h,frequency_per_day,dsp,pe,status,exact\n";
inline constexpr std::string_view kScanTableFirstColumns = "period_h,frequency_per_day,dsp,pe";
// The record of the scan's input and order that lcscan writes before the header row.
inline constexpr std::string_view kScanTableRecordStart = "# lcscan ";

// What the file is when the project wrote it ("lcscan's scan table", "a summary of many
// objects", "lcscan's JSON report", "a PNG picture", "the dialogue's result file", ...);
// nothing for any other file, and for one that cannot be read (its reader says why).
// `head`: the file's first bytes (a few hundred are enough); `name` for the dialogue's files,
// told by their extension as well.
std::optional<std::string> projectFileKind(std::string_view head, const std::string& name);
std::optional<std::string> projectFileKindOf(const std::string& path);

}  // namespace lcfit::analysis
