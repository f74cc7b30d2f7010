/*
 * Weighted columns have each light curve's zero point projected out, and their products then form
 * a normal matrix that is inverted by Cholesky. removeZeroPoints has to run before inverseNormal,
 * which multiplies the columns as it finds them and passes the matrix to symmetricInverse. Columns
 * that are not independent come back as an empty optional, so callers must test the result.
 */
#include "analysis/least_squares.h"

#include <cmath>
#include <utility>

namespace lcfit::analysis {

void removeZeroPoints(const ObservationSet& set, Columns& columns) {
  std::size_t first = 0;
  for (const LightCurve& curve : set.lightCurves) {
    const auto count = static_cast<std::size_t>(curve.count);
    // The squared length of this curve's zero-point column, the divisor of the projection below.
    double weights = 0.0;
    for (std::size_t i = first; i < first + count; ++i) {
      const double w = 1.0 / set.observations[i].uncertainty;
      weights += w * w;
    }
    for (std::size_t j = 0; j < columns.count(); ++j) {
      const std::span<double> x = columns.column(j);
      double along = 0.0;
      for (std::size_t i = first; i < first + count; ++i) along += x[i] / set.observations[i].uncertainty;
      // Rows 2 and 6 with uncertainties of 0.5 give along 16 and weights 8, so mean is 2; each row
      // loses 2 / 0.5 = 4 and becomes -2 and 2, which no longer have a component along the zero
      // point.
      const double mean = along / weights;
      for (std::size_t i = first; i < first + count; ++i) x[i] -= mean / set.observations[i].uncertainty;
    }
    // Rows are taken in light curve order, so the observations must lie curve after curve.
    first += count;
  }
}

std::vector<double> magnitudesWithoutZeroPoints(const ObservationSet& set) {
  Columns target;
  target.rows = set.observations.size();
  target.values.resize(target.rows);
  for (std::size_t i = 0; i < target.rows; ++i)
    target.values[i] = double(set.observations[i].magnitude) / set.observations[i].uncertainty;
  removeZeroPoints(set, target);
  // A member of a local is not moved implicitly, so without std::move the vector would be copied.
  return std::move(target.values);
}

std::optional<std::vector<double>> symmetricInverse(std::vector<double> a, std::size_t n) {
  // Cholesky a = L L^T in place (lower triangle), then the inverse from L^-1.
  double largest = 0.0;
  // The largest diagonal entry sets the scale for the pivot test; an empty or all-zero matrix
  // stops here.
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::abs(a[i * n + i]));
  if (!(largest > 0.0)) return std::nullopt;
  // For rows (4, 2) and (2, 5), L has 2 on the diagonal, then 1 and a pivot of 5 - 1 = 4, whose
  // root is 2. Written as !(d > ...), the pivot test also turns away NaN.
  for (std::size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    // A pivot lost to rounding says the columns are not independent.
    if (!(d > largest * 1e-12)) return std::nullopt;
    const double l = std::sqrt(d);
    a[j * n + j] = l;
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = s / l;
    }
  }
  // inv(L), lower triangular.
  std::vector<double> li(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    li[j * n + j] = 1.0 / a[j * n + j];
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = 0.0;
      for (std::size_t k = j; k < i; ++k) s -= a[i * n + k] * li[k * n + j];
      li[i * n + j] = s / a[i * n + i];
    }
  }
  std::vector<double> inverse(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      double s = 0.0;
      // The sum starts at i, the larger index, because inv(L) is zero above its diagonal.
      for (std::size_t k = i; k < n; ++k) s += li[k * n + i] * li[k * n + j];
      inverse[i * n + j] = inverse[j * n + i] = s;
    }
  return inverse;
}

std::optional<std::vector<double>> inverseNormal(const Columns& columns) {
  const std::size_t n = columns.count();
  std::vector<double> normal(n * n);
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b <= a; ++b) {
      const auto x = columns.column(a);
      const auto y = columns.column(b);
      double s = 0.0;
      for (std::size_t i = 0; i < columns.rows; ++i) s += x[i] * y[i];
      normal[a * n + b] = normal[b * n + a] = s;
    }
  return symmetricInverse(std::move(normal), n);
}

}  // namespace lcfit::analysis
