/*
 * Turns one fitted trial into two texts, a scan record and a progress line, and leaves both empty
 * when the trial gave no usable fit. renderFitText gathers the figures of the trial, the fit and
 * the run and passes them to writeProgressLine, which flattens them into one list for a layout
 * parsed once. The bar in that list is drawn by scatterBar at the column that barPosition works
 * out.
 */
#include "dialogue/fit_text.h"

#include <cmath>

#include "dialogue/fit_layouts.h"
#include "output/scan_record.h"
#include "records/layout.h"
#include "records/rounding.h"

namespace lcfit {

namespace {

constexpr int kBarWidth = 30;

// Parsed once, on first use from whichever thread; read-only afterwards.
const RecordLayout& progressLayout() {
  static const RecordLayout layout = parseLayout(kProgressLineLayout);
  return layout;
}

}  // namespace

void writeProgressLine(RecordSink& console, const ProgressFigures& figures) {
  const std::string bar = scatterBar(figures.run.barFactor, figures.DSP);
  // Values are matched to the layout by position, so this order must follow its fields: three
  // figures, one value per bar column, then four more, 37 in all.
  Values values{figures.fitOrder, figures.period, figures.DSP};
  for (char c : bar) values.emplace_back(std::string(1, c));
  values.insert(values.end(), {Value{figures.PE}, Value{figures.scaledPE}, Value{figures.step},
                               Value{figures.run.scanLength}});
  writeRecords(console, progressLayout(), values);
}

void renderFitText(const Trial& trial, const TrialFit& fit, const RunFigures& run, FitText& text) {
  // Cleared before the success test, because the reused text would otherwise still hold the
  // records of an earlier trial.
  text.scanRecord.clear();
  text.progressLine.clear();
  text.rendered = trial.period > 0.0 && !fit.tablesTooLarge && fit.status == 0;
  if (!text.rendered) return;
  text.fitOrder = trial.fitOrder;
  text.period = trial.period;
  writeScanRecord(text.scanRecord, trial.period, fit.DSP);
  writeProgressLine(text.progressLine,
                    ProgressFigures{.fitOrder = trial.fitOrder,
                                    .period = trial.period,
                                    .DSP = fit.DSP,
                                    .PE = fit.PE,
                                    .scaledPE = fit.scaledPE,
                                    .step = trial.step,
                                    .run = run});
}

std::int32_t barPosition(float barFactor, float dsp) {
  if (!std::isfinite(dsp)) return 0;
  // The product and the sum are 32-bit values, each rounded as it is formed.
  const float product = rounded::product(barFactor, dsp);
  const float position = rounded::sum(product, 0.5L);
  // Written as a negated comparison so that a NaN, which an infinite factor times a zero DSP
  // gives, also ends here and never reaches the integer cast.
  if (!(position >= 0.0f)) return 0;
  if (position >= kBarWidth) return kBarWidth;
  // The cast truncates, so the added half rounds to the nearest column: factor 60 and DSP 0.25
  // give 15.5, position 15, and the mark lands at index 14.
  return static_cast<std::int32_t>(position);
}

std::string scatterBar(float barFactor, float dsp) {
  std::string bar(kBarWidth, ' ');
  const std::int32_t position = barPosition(barFactor, dsp);
  if (position >= 1) bar[static_cast<std::size_t>(position - 1)] = '+';
  return bar;
}

}  // namespace lcfit
