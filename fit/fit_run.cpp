#include "fit/fit_run.h"

#include <cmath>

#include "fit/fit_layouts.h"
#include "fit/fit_once.h"
#include "records/layout.h"
#include "records/rounding.h"

namespace lcfit {

namespace {

constexpr int kBarWidth = 30;

const RecordLayout& scanRecordLayout() {
  static const RecordLayout layout = parseLayout(kScanRecordLayout);
  return layout;
}
const RecordLayout& progressLayout() {
  static const RecordLayout layout = parseLayout(kProgressLineLayout);
  return layout;
}
const RecordLayout& failureLayout() {
  static const RecordLayout layout = parseLayout(kInversionErrorLayout);
  return layout;
}

void writeProgressLine(ConsoleSink& console, const FitSettings& settings, const FitSolution& solution,
                       float scaledPE, float barFactor, std::int32_t step) {
  const std::string bar = scatterBar(barFactor, solution.DSP);
  Values values{settings.fitOrder, settings.period, solution.DSP};
  for (char c : bar) values.emplace_back(std::string(1, c));
  values.insert(values.end(), {Value{solution.PE}, Value{scaledPE}, Value{step},
                               Value{settings.scanLength}});
  writeRecords(console, progressLayout(), values);
}

}  // namespace

std::int32_t barPosition(float barFactor, float dsp) {
  if (!std::isfinite(dsp)) return 0;
  // The product and the sum are 32-bit values, each rounded as it is formed.
  const float product = rounded::product(barFactor, dsp);
  const float position = rounded::sum(product, 0.5L);
  if (!(position >= 0.0f)) return 0;
  if (position >= kBarWidth) return kBarWidth;
  return static_cast<std::int32_t>(position);
}

std::string scatterBar(float barFactor, float dsp) {
  std::string bar(kBarWidth, ' ');
  const std::int32_t position = barPosition(barFactor, dsp);
  if (position >= 1) bar[static_cast<std::size_t>(position - 1)] = '+';
  return bar;
}

void advanceSettings(FitSettings& settings) {
  if (settings.scanIncrement == 0.0) settings.fitOrder += 1;
  if (settings.orderEntry < 0) {
    settings.scanIncrement = rounded::product<double>(settings.scanIncrement, settings.scanRatio);
  }
  settings.period = rounded::sum<double>(settings.period, settings.scanIncrement);
}

void runFits(ConsoleSink& console, RecordSink& scanFile, const ObservationSet& set,
             FitSettings& settings, FitSolution& solution, FitTables& tables) {
  const float barFactor = rounded::quotient(30.0L, settings.plotScale);
  const std::int32_t steps = settings.scanLength;
  for (std::int32_t step = 1; step <= steps; ++step) {
    if (!(settings.period > 0.0)) {
      solution.valid = false;
      console.putRecord(" Period must be positive - fit run ended.", false);
      return;
    }
    const FitResult result = fitOnce(set, settings, tables, solution);
    if (result.tablesTooLarge) {
      console.putRecord(" Not enough memory for this fit - fit run ended.", false);
      return;
    }
    if (result.status != 0) {
      const Value status[] = {result.status};
      writeRecords(console, failureLayout(), status);
      return;
    }
    const Value scanRecord[] = {settings.period, solution.DSP};
    writeRecords(scanFile, scanRecordLayout(), scanRecord);
    writeProgressLine(console, settings, solution, result.scaledPE, barFactor, step);
    advanceSettings(settings);
  }
}

}  // namespace lcfit
