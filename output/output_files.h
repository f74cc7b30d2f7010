#pragma once
// Writing the output file set for the answer typed at the post-fit menu.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fit/fit_solution.h"
#include "input/observation_set.h"
#include "output/output_names.h"
#include "output/reported_fit.h"
#include "records/sink.h"

namespace lcfit {

enum class OutputOutcome {
  Written,     // both files written and closed
  NoSolution,  // no fit of the current observations to write; nothing created
  Refused,     // a name would overwrite a file that must stay; nothing created
};

// Names the result and summary files from nameField, refuses (with one console message) when
// there is no solution, when both names designate one file, or when either is one of filesInUse
// (the observation and scan files the program holds open: same name or same file on disk).
// An existing entry under either name (a link itself) is kept as NAME~ (refused when NAME~ is a
// file in use). Either name or its NAME~ a folder ends the run with FatalError before anything
// is renamed or created. Otherwise writes the output pass into both files under temporary
// names and renames them into place when both are complete. A file that cannot be created or
// written ends the run (FatalError) with both names and both NAME~ as they were.
OutputOutcome writeOutputFiles(std::string_view nameField, ConsoleSink& console,
                               const ObservationSet& set, const FitSolution& solution,
                               ReportedFit fit, const std::vector<std::string>& filesInUse);

// Why the files cannot be written under `names` with filesInUse open, as the console message
// (its text, then the name it ends with), or nothing.
struct OutputFilesRefusal {
  std::string_view text;
  std::string name;
};
std::optional<OutputFilesRefusal> outputFilesRefusal(const OutputNames& names,
                                                    const std::vector<std::string>& filesInUse);

// The records of both files (CR LF after each), written as writeOutputFiles writes them, once
// outputFilesRefusal has found nothing: for Python's Solution.write.
void writeOutputRecords(const OutputNames& names, std::span<const std::string> resultRecords,
                        std::span<const std::string> summaryRecords);

}  // namespace lcfit
