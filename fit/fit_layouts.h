#pragma once
// The records of the settings dialogue and the fit run.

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
// Scan file record: period and DSP.
inline constexpr std::string_view kScanRecordLayout = "(2F9.5)";
// Progress line: order, period, DSP, the 30-column scatter bar, PE, scaled PE, step "of" length.
inline constexpr std::string_view kProgressLineLayout =
    "(I3, F10.5, F8.5, 30A1, 2F9.7, I4, 3H of, I4)";
inline constexpr std::string_view kInversionErrorLayout = "(' INVERSION ERROR =', I3)";

inline constexpr NamedLayout kFitLayouts[] = {
    {"SettingsPrompt", kSettingsPromptLayout}, {"SettingsEntry", kSettingsEntryLayout},
    {"ScanRecord", kScanRecordLayout},         {"ProgressLine", kProgressLineLayout},
    {"InversionError", kInversionErrorLayout},
};

}  // namespace lcfit
