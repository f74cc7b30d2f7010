/*
 * Loads an observation file in a single pass and prepares the values a fit needs.
 * loadObservationFile forms both file names, opens the units and hands the file to
 * readObservations, which tells records apart by their first character, echoes them and fills the
 * set. Weights and weighted times add up in LoadSums during the pass, because T0 and the weighted
 * mean error depend on every observation; closeLoad derives them once the records end.
 */
#include "input/load_observations.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "input/file_names.h"
#include "input/float_capacity.h"
#include "input/input_layouts.h"
#include "records/fatal_error.h"
#include "records/file_identity.h"
#include "records/held_file.h"
#include "records/layout.h"
#include "records/rounding.h"

namespace lcfit {

namespace {

// Parsed at the first call and then shared by later loads; the other layout functions below work
// the same way.
const RecordLayout& recordLayout() {
  static const RecordLayout layout = parseLayout(kFileRecordLayout);
  return layout;
}
const RecordLayout& echoLayout() {
  static const RecordLayout layout = parseLayout(kRecordEchoLayout);
  return layout;
}
const RecordLayout& observationLayout() {
  static const RecordLayout layout = parseLayout(kObservationLayout);
  return layout;
}
const RecordLayout& observationEchoLayout() {
  static const RecordLayout layout = parseLayout(kObservationEchoLayout);
  return layout;
}
const RecordLayout& headerLayout() {
  static const RecordLayout layout = parseLayout(kHeaderLayout);
  return layout;
}

// Working values of one load that nothing else reads.
struct LoadSums {
  bool curveStarted = false;
  float weightSum = 0.0f;
  double weightedTimeSum = 0.0;
};

// Each header overwrites the title, so the set ends with that of the last one; label and phase
// text wait in nextCurve until an observation opens the curve.
void readHeader(const std::string& record, ObservationSet& set, LightCurve& nextCurve) {
  MemorySource source(record);
  const Target targets[] = {&set.title, &nextCurve.label, &nextCurve.phaseText};
  readRecords(source, headerLayout(), targets);
}

void readObservation(const std::string& record, ConsoleSink& console, ObservationSet& set,
                     LightCurve& nextCurve, LoadSums& sums) {
  // Opening the curve only here means that a header with no observations after it leaves no empty
  // curve. Observations ahead of the first header get a curve with blank label and phase text.
  if (!sums.curveStarted) {
    sums.curveStarted = true;
    nextCurve.count = 0;
    set.lightCurves.push_back(nextCurve);
  }
  set.lightCurves.back().count += 1;

  Observation obs;
  MemorySource source(record);
  const Target targets[] = {&obs.time, &obs.magnitude, &obs.uncertainty};
  readRecords(source, observationLayout(), targets);

  // The negated test also catches NaN. The replacement must come before the weight: 0 becomes
  // 0.01, hence a weight of about 10000 instead of a division by zero.
  if (!(obs.uncertainty > 0.0f)) obs.uncertainty = 0.01f;
  const float sigma = obs.uncertainty;
  const float weight = rounded::reciprocalOfProduct(sigma, sigma);
  sums.weightedTimeSum = rounded::plusProduct<double>(sums.weightedTimeSum, weight, obs.time);
  sums.weightSum = rounded::sum(sums.weightSum, weight);

  const Value echo[] = {obs.time, obs.magnitude, obs.uncertainty};
  writeRecords(console, observationEchoLayout(), echo);

  // Divided by sigma, so that its square is the weight times the squared magnitude: 12.0 at 0.02
  // gives 600.
  obs.weightedMagnitude = rounded::quotient(obs.magnitude, sigma);
  set.observations.push_back(obs);
}

// Needs at least one observation: with none, weightSum is 0 and the mean time would be 0 / 0.
void closeLoad(ObservationSet& set, const LoadSums& sums) {
  const double meanTime = rounded::quotient<double>(sums.weightedTimeSum, sums.weightSum);
  set.T0 = referenceEpoch(meanTime);
  for (Observation& obs : set.observations) {
    obs.centredTime = rounded::difference<double>(obs.time, set.T0);
  }
  set.weightedMeanError = rounded::rootOfReciprocal(sums.weightSum);
}

}  // namespace

// Gives the half-integer nearest the mean: 59000.3 becomes 59000.8, rounds to 59001 and yields
// 59000.5; 59000.9 becomes 59001.4 and yields 59000.5 too.
double referenceEpoch(double weightedMeanTime) {
  // Rounds the extended sum: the half is not added in 64 bits first.
  return rounded::difference<double>(std::round(rounded::widen(weightedMeanTime) + 0.5L), 0.5L);
}

bool readObservations(RecordSource& file, ConsoleSink& console, ObservationSet& set) {
  set = ObservationSet{};
  LightCurve nextCurve;  // the slot that the next header fills and the next observation opens
  LoadSums sums;
  std::string record(80, ' ');
  const Target recordTarget[] = {&record};

  long recordNumber = 0;
  while (readRecords(file, recordLayout(), recordTarget, {.endOfInput = true}) ==
         ReadOutcome::Done) {
    ++recordNumber;
    if (record[0] == 'V') {
      try {
        readObservation(record, console, set, nextCurve, sums);
      } catch (const FatalError& error) {
        // The report alone would not tell the observer which record to mend.
        std::string where = "at record " + std::to_string(recordNumber);
        if (!file.fileName().empty()) where += " of file " + std::string(file.fileName());
        throw error.withLocation(where).withRecord(recordNumber);
      }
      continue;
    }
    const Value echo[] = {record};
    writeRecords(console, echoLayout(), echo);
    // A skipped record leaves the curve open, so observations after it still join the same curve.
    if (record[0] == 'X') continue;
    if (record[0] == '*') break;
    sums.curveStarted = false;
    readHeader(record, set, nextCurve);
  }
  if (set.observations.empty()) return false;
  closeLoad(set, sums);
  return true;
}

LoadOutcome loadObservationFile(std::string_view nameField, ConsoleSink& console, InputUnits& units,
                                ObservationSet& set) {
  const std::optional<InputNames> names = makeInputNames(nameField);
  if (!names) {
    // With a path, the limit still counts from the field's first character.
    const bool hasDirectory = nameField.find('/') != std::string_view::npos;
    writeMessage(console, hasDirectory ? "File name too long: at most 12 characters before the "
                                         "extension, directory included"
                                       : "File name too long: at most 12 characters before the "
                                         "extension");
    return LoadOutcome::NameTooLong;
  }

  // Closed before the new open; the assignment alone would hold the old file until the new one was
  // open.
  units.observationFile.reset();
  units.observationFile = FileSource::open(names->observationFile);
  // Must come before createHeldFile, which would treat the observation file as an earlier scan
  // file: the answer M31.SCN gives M31.SCN for both names. The set keeps its earlier content on
  // this return.
  if (sameFile(names->observationFile, names->scanFile)) {
    writeMessage(console,
                 "Observation file and scan file would be the same: " + names->observationFile);
    return LoadOutcome::SameFile;
  }
  // Closed first: reloading the same file must not find its own lock.
  units.scanFile.reset();
  units.scanFile = createHeldFile(names->scanFile);

  if (!readObservations(*units.observationFile, console, set)) {
    writeMessage(console, "No observation records in file " + names->observationFile);
    return LoadOutcome::NoObservations;
  }
  // Said once, here: every fit of this file shares the limit.
  if (set.NTOT() > kMostObservationsFitWell) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Note: %d observations, more than the %lld that 32-bit sums fit well: a DSP may be off by 1%% "
                  "or more",
                  set.NTOT(), static_cast<long long>(kMostObservationsFitWell));
    writeMessage(console, text);
  }
  return LoadOutcome::Loaded;
}

}  // namespace lcfit
