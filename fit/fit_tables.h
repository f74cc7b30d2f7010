#pragma once
// The tables that one fit works in: the weighted design matrix, its right-hand side and the
// solver's pivot and work tables. They only grow, so a run of fits allocates nothing per fit.

#include <cstdint>
#include <vector>

namespace lcfit {

struct FitTables {
  std::vector<float> designMatrix;   // by columns, leading dimension NTOT
  std::vector<float> rightHandSide;  // one per observation
  std::vector<std::int32_t> pivots;
  std::vector<float> work;           // 2 x parameterCount; element 0 the residual sum of squares
  std::vector<float> phaseAngles;    // one per observation, while the matrix is built
  std::vector<float> harmonicAngles; // one per observation, while the matrix is built
  std::vector<float> uncertainties;  // one per observation, while the matrix is built
  std::vector<double> centredTimes;  // one per observation, while the matrix is built
};

// Makes the tables large enough for `rows` observations and `columns` design columns. Returns
// false, leaving the tables as they were, when that would not fit in the machine's memory.
bool reserveFitTables(FitTables& tables, std::int64_t rows, std::int64_t columns);

}  // namespace lcfit
