/*
 * Shows the current settings, reads one line of answers and merges it into the settings that the
 * next run uses. runSettingsDialogue first brings the shown order up to date, then prompts and
 * reads, and calls applySettingsEntry only after a complete read. In the merge a zero mostly means
 * "keep the present value", and the sign of the order entry chooses between a ratio scan and an
 * ordinary one.
 */
#include "dialogue/settings_dialogue.h"

#include "dialogue/fit_layouts.h"
#include "records/layout.h"
#include "records/rounding.h"

namespace lcfit {

namespace {

const RecordLayout& promptLayout() {
  static const RecordLayout layout = parseLayout(kSettingsPromptLayout);
  return layout;
}

const RecordLayout& entryLayout() {
  static const RecordLayout layout = parseLayout(kSettingsEntryLayout);
  return layout;
}

// A negative order entry -n starts a ratio scan of order n, whose increment grows by the
// ratio after every fit.
void setUpRatioScan(const SettingsEntry& entry, FitSettings& settings) {
  settings.fitOrder = -settings.orderEntry;
  if (entry.period > 0.0) settings.period = entry.period;
  // Unlike the ordinary scan, a negative increment is stored here as it is and gives a ratio below
  // 1.
  if (entry.increment != 0.0) settings.scanIncrement = entry.increment;
  // 1 + (2 x increment) / period, the doubling exact, rounded once to 64 bits.
  settings.scanRatio = rounded::plusQuotient<double>(
      1.0L, 2.0L * rounded::widen(settings.scanIncrement), settings.period);
}

}  // namespace

void updateShownOrder(FitSettings& settings) {
  // A ratio scan keeps its minus sign in the shown order, so an empty answer carries the scan on.
  // An entry of 0 leaves the shown order alone.
  if (settings.orderEntry < 0) {
    settings.shownOrder = settings.orderEntry;
  } else if (settings.orderEntry > 0) {
    settings.shownOrder = settings.fitOrder;
  }
}

void applySettingsEntry(const SettingsEntry& entry, FitSettings& settings) {
  if (settings.orderEntry == 0) settings.orderEntry = settings.shownOrder;
  if (settings.orderEntry < 0) {
    setUpRatioScan(entry, settings);
  } else {
    if (settings.orderEntry > 0) settings.fitOrder = settings.orderEntry;
    if (entry.period > 0.0) settings.period = entry.period;
    if (entry.increment > 0.0) {
      settings.scanIncrement = entry.increment;
    } else if (entry.increment < 0.0) {
      settings.scanIncrement = 0.0;  // order stepping at a fixed period
    }
  }
  if (entry.length > 0) settings.scanLength = entry.length;
  if (entry.plotScale > 0.0f) settings.plotScale = entry.plotScale;
}

SettingsOutcome runSettingsDialogue(ConsoleSink& console, RecordSource& keyboard,
                                    const ObservationSet& set, FitSettings& settings) {
  // Has to come before the read, which overwrites orderEntry with the new answer.
  updateShownOrder(settings);
  const Value shown[] = {set.NLC(),          set.NTOT(),           settings.shownOrder,
                         settings.period,    settings.scanIncrement, settings.scanLength,
                         settings.plotScale};
  writeRecords(console, promptLayout(), shown);

  SettingsEntry entry;
  // The targets follow the field order of the entry layout. Four of them are local, so a read that
  // stops early leaves the period, increment, length and plot scale of the settings untouched.
  const Target targets[] = {&settings.orderEntry, &entry.period, &entry.increment, &entry.length,
                            &entry.plotScale};
  switch (readRecords(keyboard, entryLayout(), targets,
                      {.endOfInput = true, .conversionFailure = true})) {
    case ReadOutcome::EndOfInput:
      return SettingsOutcome::EndOfInput;
    case ReadOutcome::ConversionFailure:
      return SettingsOutcome::ShowReport;
    case ReadOutcome::Done:
      break;
  }
  applySettingsEntry(entry, settings);
  return SettingsOutcome::StartRun;
}

}  // namespace lcfit
