#include "lcplot/periodogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lcfit::lcplot {

namespace {

constexpr double kStepChangeLimit = 4.0;
// The scan file holds periods to five decimals, so steps that differ by a unit of the last
// decimal are the same step.
constexpr double kPeriodResolution = 1e-5;

bool sameStep(double previous, double next) {
  const double a = std::abs(previous);
  const double b = std::abs(next);
  if (std::abs(a - b) <= 2 * kPeriodResolution) return true;
  return b <= a * kStepChangeLimit && a <= b * kStepChangeLimit;
}

}  // namespace

Periodogram splitRuns(std::span<const ScanRecord> records) {
  Periodogram result;
  std::vector<ScanRecord> run;
  auto closeRun = [&] {
    if (run.size() >= 2)
      result.runs.push_back(run);
    else
      result.points.insert(result.points.end(), run.begin(), run.end());
    run.clear();
  };
  bool runClosedByRepeat = false;
  for (const ScanRecord& record : records) {
    if (!run.empty() && record.period == run.back().period) {
      // Order stepping: the record before belongs to the run it ended (or stands alone), the
      // repeated fits are points.
      closeRun();
      runClosedByRepeat = true;
      result.points.push_back(record);
      continue;
    }
    if (runClosedByRepeat) {
      if (!result.points.empty() && record.period == result.points.back().period) {
        result.points.push_back(record);
        continue;
      }
      runClosedByRepeat = false;
    }
    if (run.size() >= 2) {
      const double previousStep = run[run.size() - 1].period - run[run.size() - 2].period;
      const double step = record.period - run.back().period;
      if ((step > 0) != (previousStep > 0) || !sameStep(previousStep, step)) closeRun();
    }
    run.push_back(record);
  }
  closeRun();
  return result;
}

std::vector<Minimum> deepestMinima(const Periodogram& periodogram, std::size_t maxCount) {
  std::vector<Minimum> candidates;
  for (const auto& run : periodogram.runs) {
    for (std::size_t i = 1; i + 1 < run.size(); ++i) {
      const ScanRecord& a = run[i - 1];
      const ScanRecord& b = run[i];
      const ScanRecord& c = run[i + 1];
      // The first record of a flat bottom counts; the rest of it does not.
      if (!(b.dsp < a.dsp && b.dsp <= c.dsp)) continue;
      // Parabola through the three records (Newton's divided differences).
      const double slopeAB = (b.dsp - a.dsp) / (b.period - a.period);
      const double slopeBC = (c.dsp - b.dsp) / (c.period - b.period);
      const double curvature = (slopeBC - slopeAB) / (c.period - a.period);
      if (!(curvature > 0)) continue;
      Minimum minimum;
      minimum.lowest = b;
      minimum.step = std::abs(c.period - a.period) / 2;
      minimum.curvature = curvature;
      minimum.period = (a.period + b.period) / 2 - slopeAB / (2 * curvature);
      minimum.dsp = a.dsp + slopeAB * (minimum.period - a.period) +
                    curvature * (minimum.period - a.period) * (minimum.period - b.period);
      candidates.push_back(minimum);
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Minimum& x, const Minimum& y) { return x.lowest.dsp < y.lowest.dsp; });
  std::vector<Minimum> chosen;
  for (const Minimum& candidate : candidates) {
    if (chosen.size() >= maxCount) break;
    const bool apart = std::all_of(chosen.begin(), chosen.end(), [&](const Minimum& deeper) {
      return std::abs(candidate.lowest.period - deeper.lowest.period) >
             std::max(candidate.step, deeper.step);
    });
    if (apart) chosen.push_back(candidate);
  }
  return chosen;
}

std::optional<double> periodSigma(const Minimum& minimum, int degreesOfFreedom) {
  if (degreesOfFreedom <= 0 || !(minimum.curvature > 0) || !(minimum.dsp > 0)) return std::nullopt;
  // DSP(P) = dsp + b d^2 reaches dsp * sqrt(1 + 1/nu) at the distance d.
  const double rise = minimum.dsp * (std::sqrt(1.0 + 1.0 / degreesOfFreedom) - 1.0);
  return std::sqrt(rise / minimum.curvature);
}

std::string settingsLine(const Minimum& minimum, int order) {
  double increment = std::round(minimum.step / kPeriodResolution) * kPeriodResolution;
  if (increment < kPeriodResolution) increment = kPeriodResolution;
  char line[80];
  std::snprintf(line, sizeof line, "%d,%.5f,%.5f,1", order, minimum.period, increment);
  return line;
}

PeriodogramExtent extentOf(const Periodogram& periodogram) {
  PeriodogramExtent extent;
  const auto add = [&extent](const ScanRecord& record) {
    extent.periods.add(record.period);
    extent.dsps.add(record.dsp);
  };
  for (const auto& run : periodogram.runs)
    for (const ScanRecord& record : run) add(record);
  for (const ScanRecord& record : periodogram.points) add(record);
  return extent;
}

}  // namespace lcfit::lcplot
