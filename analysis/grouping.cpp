/*
 * Rewrites only the light curve list over an unchanged observation sequence, so the counts must
 * still add up to the observations in their stored order.
 */
#include "analysis/grouping.h"

#include <cmath>

namespace lcfit::analysis {

std::string_view groupingName(Grouping grouping) {
  switch (grouping) {
    case Grouping::One:
      return "one";
    case Grouping::LightCurves:
      return "curves";
    case Grouping::Nights:
      return "nights";
  }
  return "";
}

ObservationSet regrouped(const ObservationSet& set, Grouping grouping, double nightGapHours) {
  ObservationSet result = set;
  if (grouping == Grouping::LightCurves || set.lightCurves.empty()) return result;
  result.lightCurves.clear();
  if (grouping == Grouping::One) {
    // The merged curve keeps the first curve's other fields.
    LightCurve all = set.lightCurves.front();
    all.count = set.NTOT();
    result.lightCurves.push_back(all);
    return result;
  }
  const double gapDays = nightGapHours / 24.0;
  std::size_t i = 0;
  for (const LightCurve& curve : set.lightCurves) {
    LightCurve piece = curve;
    piece.count = 0;
    for (std::int32_t n = 0; n < curve.count; ++n, ++i) {
      // The index runs on across curves, and the count test keeps a curve's first observation from
      // being compared with the previous curve's last. A 12 hour gap splits only above 0.5 days.
      if (piece.count > 0 && std::abs(set.observations[i].time - set.observations[i - 1].time) > gapDays) {
        result.lightCurves.push_back(piece);
        piece.count = 0;
      }
      piece.count += 1;
    }
    result.lightCurves.push_back(piece);
  }
  return result;
}

}  // namespace lcfit::analysis
