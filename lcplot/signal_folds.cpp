/*
 * Fits a group of periodic signals to one set of observations jointly, then gives each signal its
 * own copy of the data with the fitted parts of the others removed, folded on its own period. The
 * drawing half takes those folds in the same order and stacks one phase panel per signal on a
 * single picture. The order of the signals given is thus the numbering f1, f2 and so on in the
 * titles.
 */
#include "lcplot/signal_folds.h"

#include <cstdio>

#include "analysis/signals.h"
#include "lcplot/draw_phase.h"
#include "lcplot/input_error.h"
#include "records/text.h"

namespace lcfit::lcplot {

std::vector<SignalFold> foldSignals(const std::string& name, const ObservationSet& set,
                                    std::span<const MarkedPeriod> signals) {
  std::vector<double> frequencies;
  std::vector<std::int32_t> orders;
  std::string periods;
  for (const MarkedPeriod& signal : signals) {
    // The joint fit takes cycles per day, the signals come in hours: 8 h becomes 3.
    frequencies.push_back(24.0 / signal.period);
    orders.push_back(signal.order);
    char text[48];
    std::snprintf(text, sizeof text, "%s%.10g h", periods.empty() ? "" : ", ", signal.period);
    periods += text;
  }
  // At the periods given: lcscan's were refined together already, and a period typed is the one
  // to be drawn.
  const analysis::JointFit joint = analysis::jointFit(set, frequencies, orders, false);
  // Checked before the model is read below; the periods were collected as text just for this
  // message.
  if (!joint.fitted)
    throw InputError(name, "the signals at " + periods + " cannot be fitted together (" +
                               std::to_string(set.NTOT()) +
                               " observations; too few for the zero points and the harmonics, or harmonics "
                               "that the observations cannot tell apart)");
  std::vector<SignalFold> folds;
  for (std::size_t s = 0; s < signals.size(); ++s) {
    std::vector<double> others(set.observations.size(), 0.0);
    // The whole model less this signal's own part: of three signals, the first keeps its own
    // variation while the second and third are subtracted.
    for (std::size_t i = 0; i < others.size(); ++i) others[i] = joint.model[i] - joint.signalModels[s][i];
    SignalFold fold{signals[s], analysis::withoutModel(set, others), {}};
    // The fold is made from the reduced observations, so they must already be in place in the same
    // element.
    fold.fold = foldObservations(name, fold.observations, signals[s].period, signals[s].order);
    folds.push_back(std::move(fold));
  }
  return folds;
}

void drawSignalFolds(const std::string& output, PictureFormat format, std::span<const SignalFold> folds,
                     const std::string& sourceName) {
  Picture picture(output, format, static_cast<int>(folds.size()));
  for (std::size_t s = 0; s < folds.size(); ++s) {
    const SignalFold& fold = folds[s];
    PhaseStyle style;
    style.sourceName = sourceName;
    const std::string title = withoutTrailingBlanks(fold.fold.result.title);
    char text[160];
    const char* others = folds.size() == 1 ? "" : folds.size() == 2 ? ", the other taken out" : ", the others taken out";
    std::snprintf(text, sizeof text, "%s%sf%zu of %zu: P = %.6f h, %d harmonic%s%s", title.c_str(),
                  title.empty() ? "" : "   ", s + 1, folds.size(), fold.signal.period,
                  static_cast<int>(fold.signal.order), fold.signal.order == 1 ? "" : "s", others);
    style.title = text;
    drawPhasedLightCurve(picture, fold.fold.result, fold.fold.summaries, style);
  }
  picture.finish();
}

}  // namespace lcfit::lcplot
