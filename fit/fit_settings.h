#pragma once
// The settings of the next fit run, changed by the settings dialogue, the run and the report.

#include <cstdint>

namespace lcfit {

struct FitSettings {
  std::int32_t fitOrder = 4;     // harmonics of the next fit
  std::int32_t orderEntry = 4;   // order as last entered; its sign selects the kind of run
  std::int32_t shownOrder = 4;   // order shown at the prompt, taken for an empty order field
  double period = 10.0;          // hours
  double scanIncrement = static_cast<double>(0.01f);  // hours; the 32-bit 0.01 widened
  std::int32_t scanLength = 10;
  float plotScale = 10.0f;       // DSP at the full width of the scatter bar
  double scanRatio = 0.0;        // set when a ratio scan starts
  float solverTolerance = 0.0f;  // relative rank tolerance handed to the solver
};

}  // namespace lcfit
