#pragma once
// The record layouts of the observation file, shared by the loader's readers and by anything
// that writes observation files, so that both agree column for column.

#include <string_view>

namespace lcfit {

// Column 1 holds "V"; time in 11-21, magnitude in 29-34, uncertainty in 35-39.
inline constexpr std::string_view kObservationRecordLayout = "(10X, F11.5, 7X, F6.3, F5.3)";
// Title in columns 1-9, label in 10-21, phase text in 36-41.
inline constexpr std::string_view kHeaderRecordLayout = "(A9, A12, 14X, A6)";

// Field widths and decimals of the observation record, for checking that a value fits.
inline constexpr int kTimeWidth = 11, kTimeDecimals = 5;
inline constexpr int kMagnitudeWidth = 6, kMagnitudeDecimals = 3;
inline constexpr int kUncertaintyWidth = 5, kUncertaintyDecimals = 3;
inline constexpr int kTitleWidth = 9, kLabelWidth = 12, kPhaseTextWidth = 6;

}  // namespace lcfit
