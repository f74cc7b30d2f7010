#include "output/output_files.h"

#include "output/output_names.h"
#include "output/output_pass.h"
#include "records/earlier_version.h"
#include "records/file_identity.h"
#include "records/replacement_file.h"
#include "records/text.h"

namespace lcfit {

namespace {

bool inUse(const std::string& name, const std::vector<std::string>& filesInUse) {
  for (const std::string& open : filesInUse)
    if (sameFile(name, open)) return true;
  return false;
}

}  // namespace

std::optional<OutputFilesRefusal> outputFilesRefusal(const OutputNames& names,
                                                    const std::vector<std::string>& filesInUse) {
  // Creating the summary file would empty the result file just written.
  if (sameFile(names.resultFile, names.summaryFile))
    return OutputFilesRefusal{"Result file and summary file would be the same: ", names.resultFile};
  for (const std::string* name : {&names.resultFile, &names.summaryFile}) {
    if (inUse(*name, filesInUse)) return OutputFilesRefusal{"File in use, not overwritten: ", *name};
  }
  // Keeping an earlier version must not replace an open file either.
  for (const std::string* name : {&names.resultFile, &names.summaryFile}) {
    const std::string earlier = earlierVersionName(*name);
    if (entryExists(withoutTrailingBlanks(*name)) && inUse(earlier, filesInUse))
      return OutputFilesRefusal{"File in use, not overwritten: ", earlier};
  }
  return std::nullopt;
}

OutputOutcome writeOutputFiles(std::string_view nameField, ConsoleSink& console,
                               const ObservationSet& set, const FitSolution& solution,
                               ReportedFit fit, const std::vector<std::string>& filesInUse) {
  if (!solution.valid) {
    writeMessage(console, "No solution to write - make a fit first.");
    return OutputOutcome::NoSolution;
  }

  const OutputNames names = makeOutputNames(nameField);
  if (const auto refusal = outputFilesRefusal(names, filesInUse)) {
    writeMessage(console, refusal->text, refusal->name);
    return OutputOutcome::Refused;
  }
  // Every check that can fail comes before anything is renamed or created, and the files are
  // written under temporary names: a run that ends with the error report, or is broken off,
  // leaves both names and both earlier versions as they were.
  checkReplaceable(withoutTrailingBlanks(names.resultFile));
  checkReplaceable(withoutTrailingBlanks(names.summaryFile));
  ReplacementFile resultFile(names.resultFile, EarlierFile::KeptAsBackup, FileLock::None, LinkToStream::PutAside);
  ReplacementFile summaryFile(names.summaryFile, EarlierFile::KeptAsBackup, FileLock::None, LinkToStream::PutAside);
  writeOutputPass(console, resultFile.sink(), summaryFile.sink(), set, solution, fit);
  resultFile.finish();
  summaryFile.finish();
  ReplacementFile* const both[] = {&resultFile, &summaryFile};
  ReplacementFile::commit(both);
  return OutputOutcome::Written;
}

void writeOutputRecords(const OutputNames& names, std::span<const std::string> resultRecords,
                        std::span<const std::string> summaryRecords) {
  checkReplaceable(names.resultFile);
  checkReplaceable(names.summaryFile);
  ReplacementFile resultFile(names.resultFile);
  ReplacementFile summaryFile(names.summaryFile);
  for (const std::string& record : resultRecords) resultFile.sink().putRecord(record, false);
  for (const std::string& record : summaryRecords) summaryFile.sink().putRecord(record, false);
  resultFile.finish();
  summaryFile.finish();
  ReplacementFile* const both[] = {&resultFile, &summaryFile};
  ReplacementFile::commit(both);
}

}  // namespace lcfit
