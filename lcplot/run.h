#pragma once
// What one lcplot command does: read, draw, report on the console.

#include <iosfwd>
#include <string>

#include "lcplot/command_line.h"

namespace lcfit::lcplot {

// Throws InputError for any file that cannot be used, UsageError for a picture that would
// replace a file it reads; no picture is left behind then.
void runLcplot(const Options& options, std::ostream& console);

// STAR -> STAR.SCN; a name with an extension stays as it is.
std::string inputName(const std::string& typed);
// True for a scan file (extension .SCN in any letter case).
bool isScanFile(const std::string& name);
// The picture's default name: STAR.SCN -> STAR-scan.png, FIT.CMP -> FIT-phase.png.
std::string defaultOutputName(const std::string& input);
// The summary file that lcfit writes beside a result file: the three characters after the
// extension's dot become FAZ (FIT.CMP -> FIT.FAZ, FIT.LONGX -> FIT.FAZGX).
std::string summaryFileName(const std::string& resultName);
// The observation file beside a scan file: STAR.SCN -> STAR.V.
std::string observationFileName(const std::string& scanName);

}  // namespace lcfit::lcplot
