#include "output/output_files.h"

#include <memory>

#include "output/earlier_version.h"
#include "output/output_names.h"
#include "output/output_pass.h"
#include "records/file_identity.h"

namespace lcfit {

namespace {

bool inUse(const std::string& name, const std::vector<std::string>& filesInUse) {
  for (const std::string& open : filesInUse)
    if (sameFile(name, open)) return true;
  return false;
}

}  // namespace

OutputOutcome writeOutputFiles(std::string_view nameField, ConsoleSink& console,
                               const ObservationSet& set, const FitSolution& solution,
                               ReportedFit fit, const std::vector<std::string>& filesInUse) {
  if (!solution.valid) {
    writeMessage(console, "No solution to write - make a fit first.");
    return OutputOutcome::NoSolution;
  }

  const OutputNames names = makeOutputNames(nameField);
  // Creating the summary file would empty the result file just written.
  if (sameFile(names.resultFile, names.summaryFile)) {
    writeMessage(console, "Result file and summary file would be the same: ", names.resultFile);
    return OutputOutcome::Refused;
  }
  for (const std::string* name : {&names.resultFile, &names.summaryFile}) {
    if (inUse(*name, filesInUse)) {
      writeMessage(console, "File in use, not overwritten: ", *name);
      return OutputOutcome::Refused;
    }
  }

  // Keeping an earlier version must not replace an open file either.
  for (const std::string* name : {&names.resultFile, &names.summaryFile}) {
    const std::string earlier = earlierVersionName(*name);
    if (isExistingRegularFile(*name) && inUse(earlier, filesInUse)) {
      writeMessage(console, "File in use, not overwritten: ", earlier);
      return OutputOutcome::Refused;
    }
  }
  // Both earlier versions are put aside before anything is written, so that a failing rename
  // ends the run with no output file half made.
  keepEarlierVersion(names.resultFile);
  keepEarlierVersion(names.summaryFile);

  const std::unique_ptr<FileSink> resultFile = FileSink::create(names.resultFile);
  const std::unique_ptr<FileSink> summaryFile = FileSink::create(names.summaryFile);
  writeOutputPass(console, *resultFile, *summaryFile, set, solution, fit);
  resultFile->close();
  summaryFile->close();
  return OutputOutcome::Written;
}

}  // namespace lcfit
