#pragma once
// The order and period of the fit that the solution report showed: the values the output
// pass writes, one step back from the settings that the fit run left advanced.

#include <cstdint>

namespace lcfit {

struct ReportedFit {
  std::int32_t fitOrder = 0;  // harmonics, as the report showed them
  double period = 0.0;        // hours
};

}  // namespace lcfit
