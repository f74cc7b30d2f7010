#pragma once
// Loading: opens the observation file (unit 1) and the scan file (unit 3), resets the fit
// settings, reads and echoes the observation file and prepares the observation set.

#include <memory>
#include <string_view>

#include "fit/fit_settings.h"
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

// Any failure to open a file, or a malformed number in an observation record, ends the run
// (FatalError).
LoadOutcome loadObservationFile(std::string_view nameField, ConsoleSink& console, InputUnits& units,
                                ObservationSet& set, FitSettings& settings);

// Reads and echoes the observation records of an open file into `set` and computes T0, the
// centred times and the weighted mean error. Returns false when the file holds no observation.
bool readObservations(RecordSource& file, ConsoleSink& console, ObservationSet& set);

// NINT(m + 0.5) - 0.5, halves away from zero.
double referenceEpoch(double weightedMeanTime);

}  // namespace lcfit
