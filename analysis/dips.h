#pragma once
// The minima of a scan, one per dip. 32-bit DSP is rough on fine steps, so a dip's bottom can
// hold many local minima; a local minimum counts as a dip of its own only when the scan rises
// between it and every deeper point by more than a threshold (its prominence).

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/period_scan.h"

namespace lcfit::analysis {

struct Dip {
  std::size_t lowest = 0;  // index of the dip's lowest fitted point in the scan
  double prominence = 0.0;  // DSP; infinite for the deepest point of the scan
};

// The rise above a minimum's DSP that a fit one standard deviation away makes when the
// uncertainties are scaled to DSP 1 there: DSP^2 grows by the factor 1 + 1/nu. Never less than a
// few units of the DSP's last place, the roughness of the 32-bit figures.
double dipThreshold(double dsp, double degreesOfFreedom);

// The dips of a scan ordered by period, deepest first, at most `maxCount`. Points that were not
// fitted are left out; a point at either end of the scan is never a minimum. A local minimum is
// a dip when its prominence exceeds dipThreshold(its DSP, nu).
std::vector<Dip> findDips(std::span<const ScanPoint> scan, double degreesOfFreedom, std::size_t maxCount);
// The same for the DSPs of a scan's fitted points alone, in order: `lowest` is a position in
// `values`.
std::vector<Dip> findDipsOfValues(std::span<const double> values, double degreesOfFreedom, std::size_t maxCount);

// The bottom of a dip: a parabola in DSP^2 (the chi-square's shape) through the points near the
// lowest one, those whose DSP^2 lies within 4/nu of the lowest (two standard deviations), with
// at least one neighbour on each side.
struct Bottom {
  double period = 0.0;     // hours, the vertex (inside the points used)
  double dsp = 0.0;        // the parabola's DSP at the vertex
  double curvature = 0.0;  // c in DSP^2 = dsp^2 + c (P - period)^2, per hour squared
  std::size_t points = 0;  // points the parabola was fitted through
};
std::optional<Bottom> fitBottom(std::span<const ScanPoint> scan, std::size_t lowest, double degreesOfFreedom);

// The 1-sigma period uncertainty (hours) from the curvature, the uncertainties scaled so that
// the fit at the minimum has DSP 1: DSP^2 rises by the factor 1 + 1/nu at one sigma.
std::optional<double> periodSigma(const Bottom& bottom, double degreesOfFreedom);

}  // namespace lcfit::analysis
