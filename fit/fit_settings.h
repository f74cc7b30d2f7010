#pragma once
// The settings of the next fit run, changed by the settings dialogue, the run and the report.

#include <cstdint>

namespace lcfit {

// The three order fields, and who sets which:
// - orderEntry is the order field of the last entry line, read straight into it by the settings
//   dialogue; an empty field reads as 0 and is replaced there by shownOrder. Its sign chooses the
//   kind of run: negative for a ratio scan.
// - fitOrder, the harmonics of the next fit, is set from a non-zero orderEntry by the dialogue
//   (its absolute value), raised by one after every fit of order stepping (advanceSettings), and lowered by
//   one by every display of the solution report after order stepping (stepBackToLastFit).
// - shownOrder is what the prompt shows, set by the dialogue before it shows it
//   (updateShownOrder): orderEntry when that is negative, else fitOrder; a zero orderEntry
//   leaves it as it was.
// The driver resets all three to 4 with every load.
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
