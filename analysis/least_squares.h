#pragma once
// The statistics of linear least squares in double precision: the covariance of coefficients
// fitted by the engine (or of the linear step of a joint fit), with the zero points of each light
// curve taken out of the columns first so that only the small block of interest is inverted.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "input/observation_set.h"

namespace lcfit::analysis {

// Column-major weighted columns (each row already divided by its uncertainty), `rows` long.
struct Columns {
  std::size_t rows = 0;
  std::vector<double> values;
  std::size_t count() const { return rows ? values.size() / rows : 0; }
  std::span<double> column(std::size_t j) { return {values.data() + j * rows, rows}; }
  std::span<const double> column(std::size_t j) const { return {values.data() + j * rows, rows}; }
};

// Each column less its projection on the zero-point columns of `set`'s light curves (1 /
// uncertainty on the curve's rows): what is left is what no zero point can take up.
void removeZeroPoints(const ObservationSet& set, Columns& columns);

// The weighted magnitudes (magnitude / uncertainty) with the zero points taken out: the residuals
// of the constant model, which the signal searches and the false alarm figures start from.
std::vector<double> magnitudesWithoutZeroPoints(const ObservationSet& set);

// The inverse of the normal matrix of the columns (row-major n x n), by Cholesky; nothing where
// it is not positive definite to working precision (columns that are not independent).
std::optional<std::vector<double>> inverseNormal(const Columns& columns);

// The inverse of a symmetric positive definite row-major n x n matrix; nothing where it is not.
std::optional<std::vector<double>> symmetricInverse(std::vector<double> matrix, std::size_t n);

}  // namespace lcfit::analysis
