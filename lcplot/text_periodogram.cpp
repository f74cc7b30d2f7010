#include "lcplot/text_periodogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "lcplot/axis_ticks.h"

namespace lcfit::lcplot {

namespace {

// "  12.34567 |" before the chart: ten characters of DSP, a blank and the axis.
constexpr int kLabelWidth = 10;
constexpr int kChartColumns = kTextColumns - kLabelWidth - 2;

struct Range {
  double low;
  double high;
  // A range of one value still needs a width to place things in.
  void widen() {
    if (high - low <= 0) {
      const double pad = std::max(std::abs(low) * 0.01, 1e-5);
      low -= pad;
      high += pad;
    }
  }
};

int cell(double value, const Range& range, int cells) {
  const double at = (value - range.low) / (range.high - range.low) * (cells - 1);
  return std::clamp(static_cast<int>(std::lround(at)), 0, cells - 1);
}

// Round values of the range whose labels (fixed decimals) are short enough for the line; none
// where the range needs exponents.
std::vector<Tick> roundTicks(const Range& range, int target) {
  std::vector<Tick> ticks = linearTicks(range.low, range.high, target);
  for (const Tick& tick : ticks)
    if (tick.label.size() > static_cast<std::size_t>(kLabelWidth)) return {};
  return ticks;
}

}  // namespace

std::string textPeriodogram(const std::string& scanName, const Periodogram& periodogram,
                            std::span<const analysis::FoundMinimum> minima, int rows,
                            std::optional<std::pair<double, double>> periodRange) {
  const PeriodogramExtent extent = extentOf(periodogram);
  Range periods{extent.periods.low, extent.periods.high};
  if (periodRange && std::isfinite(periodRange->second)) periods = {periodRange->first, periodRange->second};
  Range dsps{extent.dsps.low, extent.dsps.high};
  periods.widen();
  dsps.widen();

  std::vector<std::string> grid(static_cast<std::size_t>(rows), std::string(kChartColumns, ' '));
  auto put = [&](double period, double dsp, char mark) {
    const int column = cell(period, periods, kChartColumns);
    const int row = rows - 1 - cell(dsp, dsps, rows);
    char& at = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    // Minima win over fits, fits over points.
    if (at == ' ' || at == 'o' || (mark >= '1' && mark <= '9')) at = mark;
  };
  for (const ScanRecord& record : periodogram.points) put(record.period, record.dsp, 'o');
  for (const Run& run : periodogram.runs)
    for (const ScanRecord& record : run.records) put(record.period, record.dsp, '*');
  for (std::size_t i = std::min<std::size_t>(minima.size(), 9); i-- > 0;)
    put(minima[i].scanPeriod, minima[i].scanDsp, static_cast<char>('1' + i));

  std::string text;
  std::string heading = scanName + ": DSP against trial period (h), lower is better";
  if (heading.size() > static_cast<std::size_t>(kTextColumns)) heading.resize(kTextColumns);
  text += heading + "\n";
  // The DSP labels: round values, each beside the row nearest to it; the top, middle and
  // bottom rows' values where the range is too narrow or wide for round ones.
  std::vector<std::string> rowLabels(static_cast<std::size_t>(rows));
  char label[64];
  const std::vector<Tick> dspTicks = roundTicks(dsps, 3);
  if (dspTicks.size() >= 2) {
    for (const Tick& tick : dspTicks) rowLabels[static_cast<std::size_t>(rows - 1 - cell(tick.value, dsps, rows))] = tick.label;
  } else {
    for (const int row : {0, rows / 2, rows - 1}) {
      std::snprintf(label, sizeof label, "%.5g", dsps.high - (dsps.high - dsps.low) * row / (rows - 1));
      rowLabels[static_cast<std::size_t>(row)] = label;
    }
  }
  for (int row = 0; row < rows; ++row) {
    std::snprintf(label, sizeof label, "%*s", kLabelWidth, rowLabels[static_cast<std::size_t>(row)].c_str());
    text += std::string(label) + " |" + grid[static_cast<std::size_t>(row)];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += "\n";
  }
  text += std::string(kLabelWidth, ' ') + " +" + std::string(kChartColumns, '-') + "\n";
  std::string axis(kTextColumns, ' ');
  const int left = kLabelWidth + 2;
  const std::vector<Tick> periodTicks = roundTicks(periods, 5);
  if (periodTicks.size() >= 2) {
    // Each round period centred under its column, where it leaves a blank to the one before.
    int free = 0;
    for (const Tick& tick : periodTicks) {
      const int length = static_cast<int>(tick.label.size());
      const int column = left + cell(tick.value, periods, kChartColumns);
      const int start = std::clamp(column - length / 2, 0, kTextColumns - length);
      if (start < free) continue;
      axis.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), tick.label);
      free = start + length + 1;
    }
  } else {
    // The ends and the middle of a range that round values cannot label (periods with exponents
    // from a scan file: 9.5D100 reads as 9.5e100) in exponent form, within a few characters.
    auto place = [&](double value, int column, int alignment) {
      char number[32];
      int length = std::snprintf(number, sizeof number, "%.5f", value);
      if (length < 0 || length > kLabelWidth + 6) length = std::snprintf(number, sizeof number, "%.5g", value);
      int start = column - (alignment == 0 ? length / 2 : (alignment > 0 ? length - 1 : 0));
      start = std::clamp(start, 0, kTextColumns - length);
      axis.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), number);
    };
    place(periods.low, left, -1);
    place((periods.low + periods.high) / 2, left + (kChartColumns - 1) / 2, 0);
    place(periods.high, left + kChartColumns - 1, 1);
  }
  while (!axis.empty() && axis.back() == ' ') axis.pop_back();
  text += axis + "\n";
  return text;
}

}  // namespace lcfit::lcplot
