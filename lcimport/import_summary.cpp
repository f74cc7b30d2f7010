/*
 * Builds the text that reports an import: input and output, a line per light curve, the overall
 * time and magnitude ranges, the skipped lines and the observations whose uncertainty lcfit will
 * replace. One pass over the curves writes their lines and gathers the overall ranges and the line
 * numbers needed further down. Times and magnitudes go through the same field functions as the
 * records, so the extremes appear with the file's rounding.
 */
#include "lcimport/import_summary.h"

#include <algorithm>
#include <cstdio>

#include "import/light_curves.h"
#include "import/observation_fields.h"
#include "records/observation_layouts.h"
#include "records/text.h"

namespace lcfit::import {

namespace {

// Values are shown as the file holds them.
std::string shown(const std::optional<std::string>& field) {
  // The field must hold a value with at least one character that is not blank: an empty optional
  // must not be dereferenced, and substr throws when no such character is found. "  12.345"
  // becomes "12.345".
  const std::string& text = *field;
  return text.substr(text.find_first_not_of(' '));
}

// The flag makes the first value set both ends; without it the initial zeros would count as
// values, and magnitudes of 12 to 14 would show as 0 to 14.
struct Range {
  double low = 0.0, high = 0.0;
  bool empty = true;
  void add(double value) {
    if (empty || value < low) low = value;
    if (empty || value > high) high = value;
    empty = false;
  }
};

// Only a count of 1 takes the singular, so zero gives "0 light curves".
std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string importSummary(const ImportedSet& set, const std::string& input, const std::string& output) {
  std::string text = input + ": " + set.format;
  if (set.blocks > 0) text += ", " + plural(static_cast<std::size_t>(set.blocks), "block", "blocks");
  text += " -> " + output + "\n";
  text += plural(set.curves.size(), "light curve", "light curves") + ", " +
          plural(observationCount(set), "observation", "observations") + "; title '" +
          withoutTrailingBlanks(set.title.substr(0, kTitleWidth)) + "'\n";

  Range times, magnitudes;
  std::vector<long> floored;
  for (std::size_t k = 0; k < set.curves.size(); ++k) {
    const ImportedCurve& curve = set.curves[k];
    Range curveTimes, curveMagnitudes;
    for (const ImportedObservation& observation : curve.observations) {
      curveTimes.add(observation.time);
      curveMagnitudes.add(observation.magnitude);
      // Also catches a positive value that its field writes with zeros alone, such as 0.0004.
      // Testing the sign first means that the field is formed only for positive values, and those
      // must fit it.
      if (!(observation.uncertainty > 0.0) || uncertaintyField(observation.uncertainty)->find_first_of("123456789") ==
                                                   std::string::npos) {
        floored.push_back(observation.line);
      }
    }
    // The two ends of a curve are enough to widen the overall range, so the observations need no
    // second pass.
    times.add(curveTimes.low);
    times.add(curveTimes.high);
    magnitudes.add(curveMagnitudes.low);
    magnitudes.add(curveMagnitudes.high);
    char line[200];
    // The blank after the singular "observation," keeps the columns aligned with the plural. The
    // label is cut to its field's width, as in the header record.
    std::snprintf(line, sizeof line, "%4zu %-12s %5zu %s times %s to %s, magnitudes %s to %s\n", k + 1,
                  curve.label.substr(0, kLabelWidth).c_str(), curve.observations.size(),
                  curve.observations.size() == 1 ? "observation, " : "observations,",
                  shown(timeField(curveTimes.low)).c_str(), shown(timeField(curveTimes.high)).c_str(),
                  shown(magnitudeField(curveMagnitudes.low)).c_str(),
                  shown(magnitudeField(curveMagnitudes.high)).c_str());
    text += line;
  }
  // Without any light curve there is no range to show, and the initial zeros must not be printed
  // as one.
  if (!times.empty) {
    char span[32];
    // Taken from the unrounded times, so its last digit can differ from the difference of the two
    // times shown.
    std::snprintf(span, sizeof span, "%.5f", times.high - times.low);
    text += "time span " + shown(timeField(times.low)) + " to " + shown(timeField(times.high)) + " (" + span +
            " days)\n";
    text += "magnitude range " + shown(magnitudeField(magnitudes.low)) + " to " +
            shown(magnitudeField(magnitudes.high)) + "\n";
  }
  if (!set.skipped.empty()) {
    text += "skipped " + plural(set.skipped.size(), "line", "lines") + ":\n";
    for (const SkippedLine& skipped : set.skipped) {
      text += "  line " + std::to_string(skipped.line) + ": " + skipped.reason + "\n";
    }
  }
  if (!floored.empty()) {
    // The numbers were gathered curve by curve, which need not be the order of the lines in the
    // input.
    std::sort(floored.begin(), floored.end());
    text += plural(floored.size(), "observation has", "observations have") +
            " an uncertainty of zero or below, written as given; lcfit uses 0.010 for " +
            (floored.size() == 1 ? "it" : "them") + " (line";
    text += floored.size() == 1 ? "" : "s";
    for (std::size_t i = 0; i < floored.size(); ++i) text += (i == 0 ? " " : ", ") + std::to_string(floored[i]);
    text += ")\n";
  }
  return text;
}

}  // namespace lcfit::import
