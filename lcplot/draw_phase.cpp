#include "lcplot/draw_phase.h"

#include <plstream.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "lcplot/plot_helpers.h"
#include "lcplot/plot_text.h"
#include "records/text.h"

namespace lcfit::lcplot {

namespace {

// Right end of the phase axis in both panels. Points are neither wrapped nor repeated here, so one
// appears beyond 1 only if its phaseTime exceeds the period.
constexpr double kLastPhase = 1.1;

// Parallel arrays, one index per observation, since PLplot takes each coordinate as a separate
// array.
struct Folded {
  std::vector<PLFLT> phase, magnitude, low, high, residual;
};

// Light curve L of the file's order (the last light curve first) keeps the colour and symbol of
// its number, so a light curve looks the same in every picture of the same observation file.
std::size_t series(const ResultFile& result, std::size_t fileIndex) {
  // With three curves, file indices 0, 1, 2 give 2, 1, 0. The index must be below the number of
  // curves, or the unsigned subtraction wraps.
  return result.curves.size() - 1 - fileIndex;
}

// Observations up to this phase are drawn again one period on, where the picture runs on.
constexpr double kRepeatedPhase = kLastPhase - 1.0;

// The phases of the result file as they are (phase 0 at T0), or moved by `shift` periods: each
// observation once at its new phase, and again one period on up to kLastPhase.
Folded fold(const ResultFile& result, const PhasedCurve& curve, std::optional<double> shift) {
  Folded folded;
  const auto add = [&](double shown, double phase, const PhasedPoint& point) {
    folded.phase.push_back(shown);
    folded.magnitude.push_back(point.magnitude);
    folded.low.push_back(point.magnitude - point.uncertainty);
    folded.high.push_back(point.magnitude + point.uncertainty);
    folded.residual.push_back(point.magnitude - modelMagnitude(result, 2 * std::numbers::pi * phase));
  };
  for (const PhasedPoint& point : curve.points) {
    const double phase = point.phaseTime / result.period;
    if (!shift) {
      add(phase, phase, point);
      continue;
    }
    // The file repeats its first tenth one period on: those lines are drawn again from the
    // observation's own line.
    if (point.phaseTime >= result.period) continue;
    double shown = phase - *shift;
    if (shown < 0) shown += 1.0;
    if (shown >= 1.0) shown -= 1.0;
    add(shown, phase, point);
    if (shown <= kRepeatedPhase) add(shown + 1.0, phase, point);
  }
  return folded;
}

std::string epochText(const Epoch& epoch) {
  switch (epoch.kind) {
    case Epoch::Kind::MinimumLight:
      return "0 at minimum light";
    case Epoch::Kind::MaximumLight:
      return "0 at maximum light";
    case Epoch::Kind::Time:
      break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "0 at JD %.5f", epoch.days + 2400000.0);
  return text;
}

// A light curve's name in the legends: its label, else the file's.
std::string curveName(const PhasedCurve& curve, const PhaseStyle& style, std::size_t number, std::size_t curves) {
  std::string name = withoutTrailingBlanks(curve.label);
  if (name.empty()) name = style.sourceName.empty() ? "light curve" : style.sourceName;
  if (withoutTrailingBlanks(curve.label).empty() && curves > 1) name.append(" ").append(std::to_string(number));
  return plotText(name);
}

std::string orderText(int order) {
  return std::to_string(order) + (order == 1 ? " harmonic" : " harmonics");
}

}  // namespace

// Takes the extremes of the tabulated model points, without the padding the plot adds.
double peakToPeak(const ResultFile& result) {
  AxisRange range;
  for (const ModelPoint& point : result.model) range.add(point.magnitude);
  return range.high - range.low;
}

double epochPhase(const ResultFile& result, const std::optional<Epoch>& epoch) {
  if (!epoch) return 0.0;
  if (epoch->kind == Epoch::Kind::Time) {
    const double cycles = (epoch->days - result.T0) * 24.0 / result.period;
    const double phase = cycles - std::floor(cycles);
    return phase >= 1.0 ? 0.0 : phase;
  }
  // The model's extreme: the best of a fine grid, then golden sections around it (the model is
  // smooth there, a Fourier series of a few harmonics).
  const double sign = epoch->kind == Epoch::Kind::MinimumLight ? 1.0 : -1.0;  // faintest: largest magnitude
  const auto value = [&](double phase) { return sign * modelMagnitude(result, 2 * std::numbers::pi * phase); };
  constexpr int kSamples = 4096;
  int best = 0;
  for (int i = 1; i < kSamples; ++i)
    if (value(static_cast<double>(i) / kSamples) > value(static_cast<double>(best) / kSamples)) best = i;
  double low = (best - 1.0) / kSamples, high = (best + 1.0) / kSamples;
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int step = 0; step < 60; ++step) {
    const double a = high - ratio * (high - low), b = low + ratio * (high - low);
    if (value(a) > value(b))
      high = b;
    else
      low = a;
  }
  double phase = (low + high) / 2;
  phase -= std::floor(phase);
  return phase >= 1.0 ? 0.0 : phase;
}

void drawPhasedLightCurve(Picture& picture, const ResultFile& result,
                          const std::optional<std::vector<CurveSummary>>& summaries, const PhaseStyle& style) {
  plstream& plot = picture.plot();
  std::vector<Folded> folded;
  AxisRange magnitudes, residuals;
  const std::optional<double> shift =
      style.epoch ? std::optional<double>(epochPhase(result, style.epoch)) : std::nullopt;
  for (const PhasedCurve& curve : result.curves) {
    folded.push_back(fold(result, curve, shift));
    for (std::size_t i = 0; i < folded.back().phase.size(); ++i) {
      magnitudes.add(folded.back().low[i]);
      magnitudes.add(folded.back().high[i]);
      residuals.add(folded.back().residual[i]);
    }
  }
  for (const ModelPoint& point : result.model) magnitudes.add(point.magnitude);
  const AxisRange y = magnitudes.padded(0.06);

  char periodText[64];
  std::snprintf(periodText, sizeof periodText, "P = %.6f h", result.period);
  const std::string title = style.title ? plotText(*style.title)
                                        : plotText(withoutTrailingBlanks(result.title)) + "   " + periodText +
                                              ", " + orderText(result.fitOrder);
  const std::string phaseName = style.epoch ? "phase (" + epochText(*style.epoch) + ")" : "phase";

  plot.adv(0);
  if (summaries)
    plot.vpor(0.09, 0.72, 0.40, 0.91);
  else
    plot.vpor(0.09, 0.72, 0.11, 0.91);
  // Magnitudes grow downwards: brighter is higher.
  plot.wind(0.0, kLastPhase, y.high, y.low);
  plot.col0(kForeground);
  plot.box(summaries ? "bcst" : "bcnst", 0, 0, "bcnstv", 0, 0);
  plot.lab(summaries ? "" : phaseName.c_str(), "relative magnitude", title.c_str());

  std::vector<LegendEntry> legend(result.curves.size());
  for (std::size_t i = 0; i < result.curves.size(); ++i) {
    const std::size_t s = series(result, i);
    const Folded& f = folded[i];
    const auto n = static_cast<PLINT>(f.phase.size());
    plot.col0(seriesColour(s));
    plot.erry(n, f.phase.data(), f.low.data(), f.high.data());
    plot.schr(0, kSymbolScale);
    plot.string(n, f.phase.data(), f.magnitude.data(), seriesSymbol(s));
    plot.schr(0, 1.0);
    legend[s] = {curveName(result.curves[i], style, result.curves.size() - i, result.curves.size()),
                 seriesColour(s), seriesSymbol(s)};
  }
  std::vector<PLFLT> mx, my;
  if (shift) {
    // The model over the same phases as the observations, from its coefficients.
    const std::size_t points = result.model.size() > 1 ? result.model.size() : 221;
    for (std::size_t i = 0; i < points; ++i) {
      const double shown = kLastPhase * static_cast<double>(i) / static_cast<double>(points - 1);
      mx.push_back(shown);
      my.push_back(modelMagnitude(result, 2 * std::numbers::pi * (shown + *shift)));
    }
  } else {
    for (const ModelPoint& point : result.model) {
      mx.push_back(point.phaseTime / result.period);
      my.push_back(point.magnitude);
    }
  }
  plot.col0(kModelColour);
  plot.width(2.0);
  plot.line(static_cast<PLINT>(mx.size()), mx.data(), my.data());
  plot.width(1.0);
  // The model first: a long legend is cut at its end.
  legend.insert(legend.begin(), {"model, " + orderText(result.fitOrder), kModelColour, nullptr});
  drawLegend(plot, legend, 0.73, 0.91, summaries ? 0.40 : 0.02);

  if (!summaries) return;
  const AxisRange r = residuals.padded(0.1);
  const double extent = std::max(std::abs(r.low), std::abs(r.high));
  plot.vpor(0.09, 0.72, 0.10, 0.36);
  plot.wind(0.0, kLastPhase, extent, -extent);
  plot.col0(kForeground);
  plot.box("bcnst", 0, 0, "bcnstv", 0, 0);
  plot.lab(phaseName.c_str(), "residual (mag)", "");
  const PLFLT zeroX[] = {0.0, kLastPhase};
  const PLFLT zeroY[] = {0.0, 0.0};
  plot.line(2, zeroX, zeroY);
  std::vector<LegendEntry> scatter(result.curves.size());
  for (std::size_t i = 0; i < result.curves.size(); ++i) {
    const std::size_t s = series(result, i);
    const Folded& f = folded[i];
    plot.col0(seriesColour(s));
    plot.schr(0, kSymbolScale);
    plot.string(static_cast<PLINT>(f.phase.size()), f.phase.data(), f.residual.data(),
                seriesSymbol(s));
    plot.schr(0, 1.0);
    char pe[48];
    // The light curves named, in the order, colours and symbols of the legend above.
    std::snprintf(pe, sizeof pe, ", PE %.3f", (*summaries)[i].PE);
    scatter[s] = {curveName(result.curves[i], style, result.curves.size() - i, result.curves.size()) + pe,
                  seriesColour(s), seriesSymbol(s)};
  }
  drawLegend(plot, scatter, 0.73, 0.36, 0.02);
}

}  // namespace lcfit::lcplot
