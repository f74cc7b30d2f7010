#pragma once
// The console records of the settings dialogue and the fit run (the scan file's record is
// output/output_layouts.h's: lcscan writes it too, and lcplot reads it).

#include <string_view>

#include "records/layout.h"

namespace lcfit {

// The counts, the three lines of instructions and the current settings.
inline constexpr std::string_view kSettingsPromptLayout =
    "(6H0NLC =, I3, 9H   NTOT =, I4//' Enter fit order, period, scan increment, scan length, "
    "and plot scale below'/' current values (No entry to leave unchanged, negative fit order "
    "for period'/' scan, letter entry to display solution):'/1X, I5, 2F10.5,  I5, F10.2)";
// The entry line: order, period, increment, length, plot scale.
inline constexpr std::string_view kSettingsEntryLayout = "(I5, 2F10.5, I5, F10.2)";
// Progress line: order, period, DSP, the 30-column scatter bar, PE, scaled PE, step "of" length.
inline constexpr std::string_view kProgressLineLayout =
    "(I3, F10.5, F8.5, 30A1, 2F9.7, I4, 3H of, I4)";
inline constexpr std::string_view kInversionErrorLayout = "(' INVERSION ERROR =', I3)";

inline constexpr NamedLayout kFitLayouts[] = {
    {"SettingsPrompt", kSettingsPromptLayout}, {"SettingsEntry", kSettingsEntryLayout},
    {"ProgressLine", kProgressLineLayout},
    {"InversionError", kInversionErrorLayout},
};

}  // namespace lcfit
