#pragma once
// Loading: opens the observation file (unit 1) and the scan file (unit 3), reads and echoes the
// observation file and prepares the observation set. The driver resets the fit settings.

#include <memory>
#include <string_view>

#include "input/observation_set.h"
#include "records/sink.h"
#include "records/source.h"

namespace lcfit {

// The two files that a load keeps open until the next load or the end of the run.
struct InputUnits {
  std::unique_ptr<FileSource> observationFile;  // unit 1
  std::unique_ptr<FileSink> scanFile;           // unit 3
};

enum class LoadOutcome {
  Loaded,
  NameTooLong,     // nothing opened
  SameFile,        // the scan file would be the observation file: only unit 1 was reopened
  NoObservations,  // both files open, the set is empty
};

// An earlier scan file is kept as NAME.SCN~, and the new one is held by this process alone
// (records/held_file.h). Any failure to open a file, a scan file in use by another process, or
// a malformed number in an observation record ends the run (FatalError). A file of more
// observations than 32-bit sums fit well (input/float_capacity.h) is said so
// in one console record after the echo.
LoadOutcome loadObservationFile(std::string_view nameField, ConsoleSink& console, InputUnits& units,
                                ObservationSet& set);

// True when the load got as far as opening both files: the outcomes after which the fit settings
// start again from their defaults.
inline bool bothFilesOpened(LoadOutcome outcome) {
  return outcome == LoadOutcome::Loaded || outcome == LoadOutcome::NoObservations;
}

// Reads and echoes the observation records of an open file into `set` and computes T0, the
// centred times and the weighted mean error. Returns false when the file holds no observation.
bool readObservations(RecordSource& file, ConsoleSink& console, ObservationSet& set);

// NINT(m + 0.5) - 0.5, halves away from zero.
double referenceEpoch(double weightedMeanTime);

}  // namespace lcfit
