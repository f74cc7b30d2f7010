#pragma once
// What an import reads from an observer's file, before it is written as observation records.

#include <string>
#include <vector>

namespace lcfit::import {

struct ImportedObservation {
  double time = 0.0;         // days, reduced to the time field's range
  double magnitude = 0.0;    // as given
  double uncertainty = 0.0;  // as given, also when zero or below
  long line = 0;             // line of the input file it was read from
};

struct ImportedCurve {
  std::string label;      // at most 12 characters are written
  std::string phaseText;  // at most 6
  std::vector<ImportedObservation> observations;
};

// A line left out under --skip-bad, with the reason shown in the summary.
struct SkippedLine {
  long line = 0;
  std::string reason;
};

struct ImportedSet {
  std::string format;  // "ALCDEF" or the kind of delimited text, for the summary
  std::string title;
  std::vector<ImportedCurve> curves;
  std::vector<SkippedLine> skipped;
  long blocks = 0;  // ALCDEF blocks read (0 for delimited text)
};

}  // namespace lcfit::import
