/*
 * Folds each light curve on the fitted period and draws the observations with the model through
 * them. The fold is done once, before any drawing, because the vertical scales must cover all
 * curves; the same arrays then serve both panels. With summaries the upper panel gives up room to
 * a panel of residuals below it. Both panels and both legends take colour, symbol and legend place
 * from the one index that series() computes.
 */
#include "lcplot/draw_phase.h"

#include <plstream.h>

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

// A phaseTime of 1.5 at a period of 6 gives phase 0.25, and the model is evaluated at a quarter
// turn, pi/2. The residual is observed minus model, so a positive one means fainter than the
// model.
Folded fold(const ResultFile& result, const PhasedCurve& curve) {
  Folded folded;
  for (const PhasedPoint& point : curve.points) {
    const double phase = point.phaseTime / result.period;
    folded.phase.push_back(phase);
    folded.magnitude.push_back(point.magnitude);
    folded.low.push_back(point.magnitude - point.uncertainty);
    folded.high.push_back(point.magnitude + point.uncertainty);
    folded.residual.push_back(point.magnitude -
                              modelMagnitude(result, 2 * std::numbers::pi * phase));
  }
  return folded;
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

void drawPhasedLightCurve(Picture& picture, const ResultFile& result,
                          const std::optional<std::vector<CurveSummary>>& summaries) {
  plstream& plot = picture.plot();
  std::vector<Folded> folded;
  AxisRange magnitudes, residuals;
  // The magnitude range takes the ends of the error bars so that none is cut; the residual panel
  // draws no bars, so its range needs the values alone.
  for (const PhasedCurve& curve : result.curves) {
    folded.push_back(fold(result, curve));
    for (std::size_t i = 0; i < folded.back().phase.size(); ++i) {
      magnitudes.add(folded.back().low[i]);
      magnitudes.add(folded.back().high[i]);
      residuals.add(folded.back().residual[i]);
    }
  }
  // The model may swing beyond the observations where a phase gap hides an extremum.
  for (const ModelPoint& point : result.model) magnitudes.add(point.magnitude);
  const AxisRange y = magnitudes.padded(0.06);

  char periodText[64];
  std::snprintf(periodText, sizeof periodText, "P = %.6f h", result.period);
  const std::string title = plotText(withoutTrailingBlanks(result.title)) + "   " + periodText +
                            ", " + orderText(result.fitOrder);

  plot.adv(0);
  // The bottom edge at 0.40 leaves room for the residual panel, which ends at 0.36 and carries the
  // phase numbers and axis label for both.
  if (summaries)
    plot.vpor(0.09, 0.72, 0.40, 0.91);
  else
    plot.vpor(0.09, 0.72, 0.11, 0.91);
  // Magnitudes grow downwards: brighter is higher.
  plot.wind(0.0, kLastPhase, y.high, y.low);
  plot.col0(kForeground);
  plot.box(summaries ? "bcst" : "bcnst", 0, 0, "bcnstv", 0, 0);
  plot.lab(summaries ? "" : "phase", "relative magnitude", title.c_str());

  // Sized beforehand because series() fills it from the back.
  std::vector<LegendEntry> legend(result.curves.size());
  for (std::size_t i = 0; i < result.curves.size(); ++i) {
    const std::size_t s = series(result, i);
    const Folded& f = folded[i];
    const auto n = static_cast<PLINT>(f.phase.size());
    plot.col0(seriesColour(s));
    plot.erry(n, f.phase.data(), f.low.data(), f.high.data());
    plot.schr(0, kSymbolScale);
    plot.string(n, f.phase.data(), f.magnitude.data(), seriesSymbol(s));
    // Back to normal size, or later text would be drawn at the symbols' scale.
    plot.schr(0, 1.0);
    legend[s] = {plotText(withoutTrailingBlanks(result.curves[i].label)), seriesColour(s),
                 seriesSymbol(s)};
  }
  std::vector<PLFLT> mx, my;
  for (const ModelPoint& point : result.model) {
    mx.push_back(point.phaseTime / result.period);
    my.push_back(point.magnitude);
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
  // The larger absolute limit is used on both sides, which keeps zero in the middle: limits of
  // -0.02 and 0.05 give an axis from -0.05 to 0.05.
  const double extent = std::max(std::abs(r.low), std::abs(r.high));
  plot.vpor(0.09, 0.72, 0.10, 0.36);
  plot.wind(0.0, kLastPhase, extent, -extent);
  plot.col0(kForeground);
  plot.box("bcnst", 0, 0, "bcnstv", 0, 0);
  plot.lab("phase", "residual (mag)", "");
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
    // The summaries are indexed like result.curves and must follow the same order.
    char pe[48];
    // The light curves named, in the order, colours and symbols of the legend above.
    std::snprintf(pe, sizeof pe, ", PE %.3f", (*summaries)[i].PE);
    scatter[s] = {plotText(withoutTrailingBlanks(result.curves[i].label)) + pe, seriesColour(s), seriesSymbol(s)};
  }
  drawLegend(plot, scatter, 0.73, 0.36, 0.02);
}

}  // namespace lcfit::lcplot
