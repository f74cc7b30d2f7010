#pragma once
// The inner loops of the least-squares solver, as named kernels over float columns: the solver's
// steps call these the way a LAPACK routine calls its BLAS-level pieces. Each kernel is a fixed
// sequence of elementary steps (records/rounding.h): every value it stores is rounded to float
// once, and a running sum is rounded after every term, in ascending index from 0.0. A faster
// version of a kernel must reproduce these bits exactly.

#include <cstddef>
#include <span>

namespace lcfit::solver_kernels {

// Sum of x(i)^2, for the squared norm of a column.
float sumOfSquares(std::span<const float> x);

// Sum of u(i) x(i), for the product of a reflector with a column.
float dotProduct(std::span<const float> u, std::span<const float> x);

// x(i) = x(i) - u(i) t, for the update of a column by a reflector.
void subtractMultiple(std::span<float> x, std::span<const float> u, float t);

// Applies the reflection I - beta u u' to `count` columns of u.size() rows each, column c
// starting at element c x leadingDimension of `columns`: t = beta x (u' column), then the column
// update by u and t, one column after the other.
void applyReflector(std::span<const float> u, float beta, std::span<float> columns,
                    std::size_t leadingDimension, std::size_t count);

// start - sum of row(j) x(j) over j = 0..x.size()-1, rounded after every term, where row(j) is
// element j x stride of `row`: one row of the back substitution.
float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x);

}  // namespace lcfit::solver_kernels
