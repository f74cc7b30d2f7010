/*
 * Sorts each light curve by time and, when a night gap is given, cuts it into labelled pieces. The
 * sort has to come first, because the cuts compare neighbouring times only.
 */
#include "import/light_curves.h"

#include <algorithm>
#include <cmath>

namespace lcfit::import {

namespace {

std::string wholeDay(double days) {
  // floor rounds down below zero too: -0.5 gives day -1, where a plain cast would give 0.
  return std::to_string(static_cast<long long>(std::floor(days)));
}

}  // namespace

void arrangeCurves(ImportedSet& set, std::optional<double> nightGapHours) {
  std::vector<ImportedCurve> arranged;
  for (ImportedCurve& curve : set.curves) {
    auto& observations = curve.observations;
    if (observations.empty()) continue;
    std::stable_sort(observations.begin(), observations.end(),
                     [](const ImportedObservation& a, const ImportedObservation& b) { return a.time < b.time; });
    if (!nightGapHours) {
      arranged.push_back(std::move(curve));
      continue;
    }
    std::size_t start = 0;
    // i runs one past the last observation to close the final piece. With a gap of 12 hours, times
    // 10.1, 10.2 and 11.1 lie 2.4 and 21.6 hours apart, giving pieces "10" and "11". A step equal
    // to the gap does not cut.
    for (std::size_t i = 1; i <= observations.size(); ++i) {
      if (i < observations.size() && (observations[i].time - observations[i - 1].time) * 24.0 <= *nightGapHours) {
        continue;
      }
      ImportedCurve piece;
      const std::string day = wholeDay(observations[start].time);
      piece.label = curve.label.empty() ? day : curve.label + " " + day;
      piece.phaseText = curve.phaseText;
      piece.observations.assign(observations.begin() + static_cast<long>(start),
                                observations.begin() + static_cast<long>(i));
      arranged.push_back(std::move(piece));
      start = i;
    }
  }
  set.curves = std::move(arranged);
}

std::size_t observationCount(const ImportedSet& set) {
  std::size_t count = 0;
  for (const ImportedCurve& curve : set.curves) count += curve.observations.size();
  return count;
}

}  // namespace lcfit::import
