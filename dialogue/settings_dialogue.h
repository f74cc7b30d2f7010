#pragma once
// The settings dialogue: shows the counts and current settings, reads one entry line and
// applies the keep-unchanged rules.

#include <cstdint>

#include "fit/fit_settings.h"
#include "input/observation_set.h"
#include "records/sink.h"
#include "records/source.h"

namespace lcfit {

enum class SettingsOutcome {
  StartRun,     // settings applied: run scanLength fits
  ShowReport,   // an entry that is not a number asks for the solution report
  EndOfInput,   // the console closed
};

// The five fields of one entry line; the order entry goes straight into FitSettings::orderEntry.
struct SettingsEntry {
  double period = 0.0;
  double increment = 0.0;
  std::int32_t length = 0;
  float plotScale = 0.0f;
};

SettingsOutcome runSettingsDialogue(ConsoleSink& console, RecordSource& keyboard,
                                    const ObservationSet& set, FitSettings& settings);

// Applies an entry line that was read completely (orderEntry already holds the order entry).
void applySettingsEntry(const SettingsEntry& entry, FitSettings& settings);

// The order shown at the prompt and taken for an empty order field.
void updateShownOrder(FitSettings& settings);

}  // namespace lcfit
