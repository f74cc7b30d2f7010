/*
 * Turns the dips of one or more scans into a ranked list of minima. Dips found in each curve
 * become candidates; with several curves, repeats of a dip are dropped and the list is cut to the
 * requested count. The candidates are then refined together against the observations, or without
 * them read off a parabola through the scan's points. Both routes fill the same record, and
 * sorting, ranking and relations to the best come last because they need the final values.
 */
#include "analysis/scan_minima.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/aliases.h"
#include "analysis/dips.h"
#include "analysis/refine.h"
#include "analysis/settings_line.h"

namespace lcfit::analysis {

namespace {

// Holds indices only: `curve` into the caller's curves and `lowest` into that curve's points, so
// both stay meaningful only beside the same spans.
struct Candidate {
  std::size_t curve = 0;
  std::size_t lowest = 0;
  double step = 0.0;  // half the span of the lowest point's fitted neighbours: the local step
};

// The absolute value lets a curve run either way in period: neighbours at 5.4 and 5.0 h give a
// step of 0.2 h.
double localStep(std::span<const ScanPoint> scan, std::size_t index) {
  const auto [low, high] = bracketAround(scan, index);
  return std::abs(high - low) / 2;
}

// Without the observations: the bottom parabola through the scan's own points.
FoundMinimum fromScan(std::span<const ScanPoint> scan, std::size_t lowest, double nu) {
  FoundMinimum minimum;
  minimum.scanPeriod = scan[lowest].period;
  minimum.scanDsp = scan[lowest].dsp;
  double vertex = scan[lowest].period;
  double dsp = scan[lowest].dsp;
  // Where no parabola can be fitted, the lowest point itself stands as the minimum and sigma keeps
  // its default.
  if (const auto bottom = fitBottom(scan, lowest, nu)) {
    vertex = bottom->period;
    dsp = bottom->dsp;
    minimum.sigma = periodSigma(*bottom, nu);
  }
  const auto text = periodFieldText(vertex);
  minimum.periodText = text.value_or("");
  // Read back from the text, so that the number reported is the one a user would type; without a
  // text the unrounded vertex is kept.
  minimum.period = text ? periodFromField(*text) : vertex;
  // Set although no fit is made here, so that the final sort ranks these minima by dsp; `scanOnly`
  // tells them apart.
  minimum.fitted = true;
  minimum.scanOnly = true;
  minimum.dsp = static_cast<float>(dsp);
  minimum.pe = std::numeric_limits<float>::quiet_NaN();
  return minimum;
}

}  // namespace

std::vector<FoundMinimum> minimaOfScans(std::span<const std::span<const ScanPoint>> curves,
                                        const MinimaRequest& request, std::size_t* fits) {
  const double nu = request.degreesOfFreedom;
  std::vector<Candidate> candidates;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    // A dip crossed by another curve may push one of this curve's own dips out: room for both.
    const std::size_t room = curves.size() > 1 ? 2 * request.count : request.count;
    for (const Dip& dip : findDips(curves[c], nu, room))
      candidates.push_back({c, dip.lowest, localStep(curves[c], dip.lowest)});
  }
  auto dspOf = [&](const Candidate& k) { return curves[k.curve][k.lowest].dsp; };
  if (curves.size() > 1) {
    // The finest view of each dip first; a coarser curve's minimum within either one's step of
    // it is the same dip.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.step < b.step; });
    std::vector<Candidate> kept;
    for (const Candidate& candidate : candidates) {
      const double period = curves[candidate.curve][candidate.lowest].period;
      // Only dips of different curves can merge; two of one curve stay apart however close. With
      // steps of 0.01 and 0.04 h the reach is 0.06 h, so minima at 6.00 and 6.05 h are one dip.
      const bool same = std::any_of(kept.begin(), kept.end(), [&](const Candidate& finer) {
        return finer.curve != candidate.curve &&
               std::abs(curves[finer.curve][finer.lowest].period - period) <=
                   1.5 * std::max(finer.step, candidate.step);
      });
      if (!same) kept.push_back(candidate);
    }
    candidates = std::move(kept);
    // Back to depth order before the cut, which would otherwise keep the finest-stepped dips
    // instead of the deepest.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const Candidate& a, const Candidate& b) { return dspOf(a) < dspOf(b); });
    if (candidates.size() > request.count) candidates.resize(request.count);
  }

  std::vector<FoundMinimum> minima;
  std::size_t made = 0;
  // Every dip's fine scans in the same scans, the last fits side by side.
  std::vector<RefinedMinimum> refinedMinima;
  if (request.set) {
    std::vector<MinimumToRefine> toRefine;
    // Pushed in candidate order, which the loop below relies on when it pairs results by index.
    for (const Candidate& candidate : candidates) toRefine.push_back({curves[candidate.curve], candidate.lowest});
    refinedMinima = refineMinima(*request.set, toRefine, request.order, nu, request.fineScan, request.workers);
  }
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const Candidate& candidate = candidates[c];
    const std::span<const ScanPoint> scan = curves[candidate.curve];
    FoundMinimum minimum;
    if (request.set) {
      const RefinedMinimum& refined = refinedMinima[c];
      made += refined.fits;
      minimum.scanPeriod = refined.scanPeriod;
      minimum.scanDsp = refined.scanDsp;
      minimum.period = refined.period;
      minimum.periodText = refined.periodText;
      minimum.sigma = refined.sigma;
      minimum.fitted = refined.fitted;
      minimum.status = refined.status;
      minimum.doublePrecision = refined.doublePrecision;
      minimum.precisionReason = refined.precisionReason;
      minimum.dsp = refined.dsp;
      minimum.pe = refined.pe;
    } else {
      minimum = fromScan(scan, candidate.lowest, nu);
    }
    minimum.curve = candidate.curve;
    if (!minimum.periodText.empty()) minimum.settingsLine = settingsLine(request.order, minimum.periodText);
    minima.push_back(std::move(minimum));
  }
  // Refinement can reorder close minima: the deepest refined fit is the best.
  std::stable_sort(minima.begin(), minima.end(), [](const FoundMinimum& a, const FoundMinimum& b) {
    // An unfitted minimum goes last whatever its dsp, so it is best only when none was fitted.
    if (a.fitted != b.fitted) return a.fitted;
    return a.dsp < b.dsp;
  });
  for (std::size_t i = 0; i < minima.size(); ++i) {
    FoundMinimum& minimum = minima[i];
    minimum.rank = static_cast<std::int32_t>(i + 1);
    minimum.alias =
        i == 0 ? "best" : aliasRelation(minima[0].period, minimum.period, request.baselineDays, request.order);
  }
  // Stays 0 when the minima come from the scan's points alone.
  if (fits) *fits = made;
  return minima;
}

}  // namespace lcfit::analysis
