#pragma once
// What one lcplot command does: read, draw, report on the console.

#include <iosfwd>
#include <string>

#include "lcplot/command_line.h"

namespace lcfit::lcplot {

// Throws InputError for any file that cannot be used, UsageError for an input that needs other
// options or a picture that would replace a file it reads; no picture is left behind then.
void runLcplot(const Options& options, std::ostream& console);

// STAR -> STAR.SCN; a name with an extension stays as it is.
std::string inputName(const std::string& typed);
// True for a scan file (extension .SCN in any letter case).
bool isScanFile(const std::string& name);
// The picture's default name: STAR.SCN and STAR.scan.csv -> STAR-scan.png, FIT.CMP -> FIT-phase.png.
// (A fold of observations STAR.V or STAR.raw.txt draws STAR-phase.png.)
std::string defaultOutputName(const std::string& input);
// The same for a periodogram (phased false) or a phased light curve.
std::string defaultOutputName(const std::string& input, bool phased);
// The summary file that lcfit writes beside a result file: the three characters after the
// extension's dot become FAZ (FIT.CMP -> FIT.FAZ, FIT.LONGX -> FIT.FAZGX).
std::string summaryFileName(const std::string& resultName);

}  // namespace lcfit::lcplot
