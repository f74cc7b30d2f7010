#include "lcplot/draw_periodogram.h"

#include <plstream.h>

#include <cstdio>
#include <vector>

#include "lcplot/plot_helpers.h"
#include "lcplot/plot_text.h"

namespace lcfit::lcplot {

namespace {

// More runs than this share one legend line, so the legend never covers the picture.
constexpr std::size_t kLegendRuns = 8;

std::string periodText(double hours) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", hours);
  return text;
}

// The ends of a run in the legend, without trailing zeros.
std::string shortPeriod(double hours) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", hours);
  return text;
}

}  // namespace

void drawPeriodogram(Picture& picture, const std::string& scanName, const Periodogram& periodogram,
                     std::span<const Minimum> minima) {
  plstream& plot = picture.plot();
  const PeriodogramExtent extent = extentOf(periodogram);
  const AxisRange periods{extent.periods.low, extent.periods.high};
  const AxisRange dsps{extent.dsps.low, extent.dsps.high};
  const AxisRange x = periods.padded(0.02);
  const AxisRange y = dsps.padded(0.08);

  plot.adv(0);
  plot.vpor(0.09, 0.66, 0.11, 0.91);
  plot.wind(x.low, x.high, y.low, y.high);
  plot.col0(kForeground);
  plot.box("bcnst", 0, 0, "bcnstv", 0, 0);
  plot.lab("trial period (h)", "DSP (lower is better)",
           plotText("Periodogram of " + scanName).c_str());

  std::vector<LegendEntry> legend;
  for (std::size_t i = 0; i < periodogram.runs.size(); ++i) {
    const auto& run = periodogram.runs[i];
    std::vector<PLFLT> px, py;
    for (const ScanRecord& record : run) {
      px.push_back(record.period);
      py.push_back(record.dsp);
    }
    const int colour = seriesColour(i);
    plot.col0(colour);
    plot.width(2.0);
    plot.line(static_cast<PLINT>(px.size()), px.data(), py.data());
    if (i < kLegendRuns) {
      legend.push_back({"run " + std::to_string(i + 1) + ": " + shortPeriod(run.front().period) +
                            "-" + shortPeriod(run.back().period) + " h, " +
                            std::to_string(run.size()) + " fits",
                        colour, nullptr});
    } else if (i == kLegendRuns) {
      legend.push_back(
          {"runs " + std::to_string(i + 1) + " to " + std::to_string(periodogram.runs.size()),
           colour, nullptr});
    }
  }
  plot.width(1.0);
  if (!periodogram.points.empty()) {
    std::vector<PLFLT> px, py;
    for (const ScanRecord& record : periodogram.points) {
      px.push_back(record.period);
      py.push_back(record.dsp);
    }
    const int colour = seriesColour(periodogram.runs.size());
    const char* symbol = seriesSymbol(0);
    plot.col0(colour);
    plot.schr(0, kSymbolScale);
    plot.string(static_cast<PLINT>(px.size()), px.data(), py.data(), symbol);
    plot.schr(0, 1.0);
    legend.push_back({"single periods, " + std::to_string(px.size()) + " fits", colour, symbol});
  }

  // The minima: an open triangle on the lowest fit, its rank and refined period beside it.
  plot.col0(kForeground);
  for (std::size_t i = 0; i < minima.size(); ++i) {
    PLFLT px = minima[i].lowest.period;
    PLFLT py = minima[i].lowest.dsp;
    plot.string(1, &px, &py, kMinimumSymbol);
    const std::string label = std::to_string(i + 1) + ": " + periodText(minima[i].period) + " h";
    plot.schr(0, 0.8);
    // Near an end of the axis the label grows inwards, so the frame does not cut it.
    const double at = (px - x.low) / (x.high - x.low);
    const PLFLT justification = at < 0.15 ? 0.0 : (at > 0.85 ? 1.0 : 0.5);
    plot.ptex(px, py - (y.high - y.low) * 0.035, 0, 0, justification, label.c_str());
    plot.schr(0, 1.0);
  }
  if (!minima.empty())
    legend.push_back({"deepest minima, best first", kForeground, kMinimumSymbol});
  drawLegend(plot, legend, 0.67, 0.91, 0.02);
}

}  // namespace lcfit::lcplot
