/*
 * Repeats the Fourier fit in double precision, as weighted linear least squares, to judge the DSP
 * of a 32-bit fit. checkPrecision makes the reference with fitInDouble, turns its condition and
 * residual into a tolerance with precisionBound, and flags the 32-bit result when the two DSPs
 * differ by more. scanInDouble runs the same fit over a list of periods and returns ordinary scan
 * points.
 */
#include "analysis/double_check.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/parameter_count.h"

namespace lcfit::analysis {

DoubleFit fitInDouble(const ObservationSet& set, double periodHours, std::int32_t order) {
  const Eigen::Index rows = set.NTOT();
  const Eigen::Index curves = set.NLC();
  const Eigen::Index columns = parameterCount(set.NLC(), order);
  DoubleFit out;
  if (columns > rows || columns <= 0) return out;
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(rows, columns);
  Eigen::VectorXd b(rows);
  const double periodDays = periodHours / 24.0;
  // Runs on across the curves, so the observations must lie in light-curve order and the counts
  // must add up to NTOT.
  Eigen::Index at = 0;
  for (Eigen::Index curve = 0; curve < curves; ++curve) {
    for (std::int32_t i = 0; i < set.lightCurves[static_cast<std::size_t>(curve)].count; ++i, ++at) {
      const Observation& obs = set.observations[static_cast<std::size_t>(at)];
      const double weight = 1.0 / static_cast<double>(obs.uncertainty);
      a(at, curve) = weight;
      b(at) = static_cast<double>(obs.magnitude) * weight;
      // The phase as the 32-bit fit takes it: the fraction of a cycle from T0.
      const double cycles = obs.centredTime / periodDays;
      const double phase = 2.0 * M_PI * (cycles - std::trunc(cycles));
      for (std::int32_t k = 1; k <= order; ++k) {
        // The zero points fill the first columns and the harmonics follow in pairs: with 3 curves,
        // the second harmonic's sine is column 5 and its cosine column 6.
        a(at, curves + 2 * (k - 1)) = std::sin(k * phase) * weight;
        a(at, curves + 2 * (k - 1) + 1) = std::cos(k * phase) * weight;
      }
    }
  }
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(a);
  out.rank = static_cast<std::int32_t>(qr.rank());
  // Column pivoting leaves this diagonal in falling order of size, so first over last estimates
  // the condition number.
  const auto diagonal = qr.matrixR().diagonal().cwiseAbs();
  out.condition = diagonal(columns - 1) > 0 ? diagonal(0) / diagonal(columns - 1) : INFINITY;
  out.determined = out.rank == columns;
  if (!out.determined) return out;
  const Eigen::VectorXd x = qr.solve(b);
  const Eigen::VectorXd r = b - a * x;
  out.chiSquare = r.squaredNorm();
  const double nu = static_cast<double>(rows - columns);
  // With as many parameters as points this is NaN, which the negated test in checkPrecision turns
  // away along with a DSP of 0.
  out.dsp = nu > 0 ? std::sqrt(out.chiSquare / nu) : NAN;
  out.pe = out.dsp * static_cast<double>(set.weightedMeanError);
  out.coefficients.assign(x.data(), x.data() + x.size());
  out.rhsOverResidual = out.chiSquare > 0 ? b.norm() / std::sqrt(out.chiSquare) : INFINITY;
  return out;
}

std::vector<ScanPoint> scanInDouble(const ObservationSet& set, std::span<const double> periods, std::int32_t order) {
  std::vector<ScanPoint> points;
  points.reserve(periods.size());
  for (const double period : periods) {
    const DoubleFit fit = fitInDouble(set, period, order);
    ScanPoint point;
    point.period = period;
    point.order = order;
    // A rank of 0 must not pass as status 0, which marks a determined fit.
    point.status = fit.determined ? 0 : std::max(fit.rank, 1);
    if (fit.determined) {
      point.dsp = static_cast<float>(fit.dsp);
      point.pe = static_cast<float>(fit.pe);
      point.chiSquare = static_cast<float>(fit.chiSquare);
    }
    points.push_back(point);
  }
  return points;
}

double precisionBound(const DoubleFit& reference) {
  // The rounding unit of a 32-bit float. A condition of 9 and a rhsOverResidual of 100 give a
  // bound of about 2.4e-4, relative to the DSP.
  constexpr double u = 0x1p-24;
  return 4.0 * u * (1.0 + reference.condition) * reference.rhsOverResidual;
}

PrecisionCheck checkPrecision(const ObservationSet& set, double periodHours, std::int32_t order,
                              const TrialFit& fit) {
  PrecisionCheck check;
  if (fit.status != 0 || fit.tablesTooLarge) return check;
  // Widened before the multiplication, which could overflow 32 bits, and compared with the limit
  // before fitInDouble allocates the matrix.
  const std::int64_t entries = std::int64_t{set.NTOT()} * parameterCount(set.NLC(), order);
  if (entries > kMostDoubleEntries) {
    check.reason = "not checked in double precision: its design matrix of " + std::to_string(entries) +
                   " entries is above the " + std::to_string(kMostDoubleEntries) + " the check makes";
    return check;
  }
  check.reference = fitInDouble(set, periodHours, order);
  if (!check.reference.determined || !(check.reference.dsp > 0)) return check;
  check.checked = true;
  check.bound = precisionBound(check.reference);
  check.difference = std::abs(static_cast<double>(fit.DSP) - check.reference.dsp) / check.reference.dsp;
  // Negated so that a NaN difference, from a 32-bit DSP that is NaN, also counts as beyond the
  // bound.
  if (!(check.difference <= check.bound)) {
    check.usesDouble = true;
    char text[240];
    std::snprintf(text, sizeof text,
                  "the 32-bit DSP %.6g differs from the double-precision %.6g by %.2g of it, beyond the %.2g "
                  "that 32-bit rounding explains for %d observations",
                  static_cast<double>(fit.DSP), check.reference.dsp, check.difference, check.bound, set.NTOT());
    check.reason = text;
  }
  return check;
}

}  // namespace lcfit::analysis
