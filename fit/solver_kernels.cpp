#include "fit/solver_kernels.h"

#include "records/rounding.h"

namespace lcfit::solver_kernels {

float sumOfSquares(std::span<const float> x) {
  float s = 0.0f;
  for (const float v : x) s = rounded::plusProduct(s, v, v);
  return s;
}

float dotProduct(std::span<const float> u, std::span<const float> x) {
  float s = 0.0f;
  for (std::size_t i = 0; i < u.size(); ++i) s = rounded::plusProduct(s, u[i], x[i]);
  return s;
}

void subtractMultiple(std::span<float> x, std::span<const float> u, float t) {
  for (std::size_t i = 0; i < u.size(); ++i) x[i] = rounded::minusProduct(x[i], u[i], t);
}

void applyReflector(std::span<const float> u, float beta, std::span<float> columns,
                    std::size_t leadingDimension, std::size_t count) {
  for (std::size_t c = 0; c < count; ++c) {
    const std::span<float> column = columns.subspan(c * leadingDimension, u.size());
    const float t = rounded::product(beta, dotProduct(u, column));
    subtractMultiple(column, u, t);
  }
}

float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x) {
  float t = start;
  for (std::size_t j = 0; j < x.size(); ++j) t = rounded::minusProduct(t, row[j * stride], x[j]);
  return t;
}

}  // namespace lcfit::solver_kernels
