#pragma once
// The spectral window: the scan, on the search's grid with one harmonic, of a pure sinusoid at the
// best period sampled at the observation times (same uncertainties and zero points). Its dips
// away from the best period are where the sampling alone makes aliases of it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/period_scan.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

struct WindowPeak {
  double period = 0.0;  // hours
  float dsp = 0.0f;
  double power = 0.0;  // 1 - chi^2 / chi^2 of the zero points alone: 1 at the sinusoid's own period
  std::string relation;  // to the best period as aliasRelation names it, "" for none
};

struct SpectralWindow {
  double period = 0.0;  // of the sinusoid, hours
  std::vector<ScanPoint> scan;
  std::vector<double> power;     // of each scan point (NaN where not fitted)
  std::vector<WindowPeak> peaks;  // the deepest dips other than the sinusoid's own, deepest first
  // False when `keepGoing` ended the scan: `scan` and `power` stop short, and no dip is looked for.
  bool complete = true;
};

// The observations' times, uncertainties and light curves with magnitudes 12 + 0.1 sin(2 pi t / P).
ObservationSet sinusoidAtTimes(const ObservationSet& set, double periodHours);

// `order` is the search's: it sets how close a dip must be to the sinusoid's own period to be it.
// It is one more scan of the whole grid: `keepGoing` (a user's interrupt) can end it.
SpectralWindow spectralWindow(const ObservationSet& set, std::span<const double> grid, double periodHours,
                              std::int32_t order, double baselineDays, std::int32_t workers, std::size_t peaks = 10,
                              const KeepGoing& keepGoing = {});

// Whether `periodHours` lies on one of the window's peaks (within the alias relations' half
// cycle of the highest harmonic over the baseline) whose power is at least `least`.
bool onWindowPeak(const SpectralWindow& window, double periodHours, double baselineDays, std::int32_t order,
                  double least = 0.1);

}  // namespace lcfit::analysis
