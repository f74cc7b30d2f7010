#include "lcplot/draw_periodogram.h"

#include <plstream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <vector>

#include "lcplot/axis_ticks.h"
#include "analysis/decimate.h"
#include "lcplot/label_layout.h"
#include "lcplot/plot_helpers.h"
#include "lcplot/plot_text.h"

namespace lcfit::lcplot {

namespace {

// More runs than this share one legend line, so the legend never covers the picture.
constexpr std::size_t kLegendRuns = 8;
// Columns of the decimated lines and cells of the decimated points: finer than any output's
// pixels.
constexpr int kColumns = 2400;
constexpr int kPointRows = 1200;
constexpr int kAliasColour = 8;  // grey
constexpr double kLabelScale = 0.8;
// A label's box, in character heights (the height of a capital): room for the descenders below
// the baseline and for the capitals and brackets above it, with a margin; the text's reference
// point (the middle of the capitals) stands this far above the box's bottom.
constexpr double kLabelBoxHeight = 1.6;
constexpr double kLabelMiddle = 0.95;
// Rows of alias names kept clear above the curves at the top of the plot.
constexpr int kAliasRows = 2;
// Width of one character, as a fraction of the character height: of digits (the tick labels),
// and of the mixed text of the minima's labels, generously.
constexpr double kDigitWidth = 0.66;
constexpr double kCharacterWidth = 0.8;

// The ends of a run in the legend, without trailing zeros: scan records to their digits, the
// full-precision periods of a table to four digits (the range at a glance).
std::string shortPeriod(double hours, bool table) {
  // A table period of 5.123456 reads 5.123, and the same period from scan records reads 5.123456.
  char text[32];
  std::snprintf(text, sizeof text, table ? "%.4g" : "%.7g", hours);
  return text;
}

// Converts between world coordinates and millimetres from the plot's lower left corner. Both
// ranges must have a width above 0, as they are divisors. On a logarithmic axis the x values here
// are already logarithms.
struct Frame {
  double xLow, xHigh, yLow, yHigh;  // world
  double widthMm, heightMm;
  double toMmX(double x) const { return (x - xLow) / (xHigh - xLow) * widthMm; }
  double toMmY(double y) const { return (y - yLow) / (yHigh - yLow) * heightMm; }
  double toWorldX(double mm) const { return xLow + mm / widthMm * (xHigh - xLow); }
  double toWorldY(double mm) const { return yLow + mm / heightMm * (yHigh - yLow); }
};

// The tick marks inside the frame: those of the period axis (bottom and top) as a share of the
// plot's height, those of the DSP axis (left and right) as a share of its width. Labels keep
// clear of them.
constexpr double kXTickShare = 0.015;
constexpr double kYTickShare = 0.01;

// Where the plot stands on its subpage, as fractions of the subpage's height; with the spectral
// window, the periodogram stands higher and the window's panel under it.
constexpr double kPlotBottom = 0.11;
constexpr double kPlotHeight = 0.80;
constexpr double kPlotBottomOverWindow = 0.40;
constexpr double kWindowBottom = 0.11;
constexpr double kWindowHeight = 0.21;
// The signals and the adopted period: lines across the plot, named at its top.
constexpr int kSignalColour = 3;   // vermillion
constexpr int kAdoptedColour = 4;  // bluish green

// How far up and down the curves and points reach in each millimetre-wide column of the plot:
// the boxes that the labels keep clear of where they can.
class CurveExtent {
 public:
  explicit CurveExtent(double widthMm)
      : low_(static_cast<std::size_t>(std::max(1.0, std::ceil(widthMm))), kNone),
        high_(low_.size(), -kNone) {}
  // A stretch of a curve (or the box of a symbol) from (x0, y0) to (x1, y1), millimetres.
  void addSegment(double x0, double y0, double x1, double y1) {
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return;
    const double last = static_cast<double>(low_.size() - 1);
    const auto first = static_cast<std::size_t>(std::clamp(std::floor(std::min(x0, x1)), 0.0, last));
    const auto end = static_cast<std::size_t>(std::clamp(std::floor(std::max(x0, x1)), 0.0, last));
    for (std::size_t c = first; c <= end; ++c) {
      low_[c] = std::min({low_[c], y0, y1});
      high_[c] = std::max({high_[c], y0, y1});
    }
  }
  std::vector<Box> boxes() const {
    std::vector<Box> result;
    for (std::size_t c = 0; c < low_.size(); ++c) {
      if (low_[c] > high_[c]) continue;
      const double left = static_cast<double>(c);
      result.push_back({left, left + 1.0, low_[c] - kMarginMm, high_[c] + kMarginMm});
    }
    return result;
  }

 private:
  static constexpr double kNone = std::numeric_limits<double>::infinity();
  static constexpr double kMarginMm = 0.3;
  std::vector<double> low_, high_;
};

// The DSP axis over `dsps`, padded, and widened where needed so that a label fits under the lowest
// mark (where there are minima) and the names of the aliases (`aliases` of them, in up to
// kAliasRows rows at the top of a plot `plotHeightMm` high) stand clear above the curves, each
// inside the tick marks.
AxisRange withRoomForLabels(const AxisRange& dsps, bool minima, std::size_t aliases, double labelHeightMm,
                            double plotHeightMm) {
  AxisRange axis = dsps.padded(0.08);
  if (!(plotHeightMm > 0) || !(labelHeightMm > 0)) return axis;
  const double box = labelHeightMm * kLabelBoxHeight;
  // The layout's first row starts 0.4 box heights from its mark (or from the top), and rows are
  // 1.1 apart; a minimum's mark reaches 0.6 character heights below it.
  const double rows = static_cast<double>(std::min<std::size_t>(aliases, kAliasRows));
  const double top = aliases > 0 ? box * (0.4 + (rows - 1.0) * 1.1 + 1.0) + labelHeightMm * 0.2 : 0.0;
  const double bottom = minima ? labelHeightMm * 0.6 + box * 1.4 + labelHeightMm * 0.2 : 0.0;
  double topShare = aliases > 0 ? top / plotHeightMm + kXTickShare : 0.0;
  double bottomShare = minima ? bottom / plotHeightMm + kXTickShare : 0.0;
  if (topShare + bottomShare > 0.6) {
    const double scale = 0.6 / (topShare + bottomShare);
    topShare *= scale;
    bottomShare *= scale;
  }
  // Each widening also widens the axis the shares apply to; a few rounds settle it.
  for (int round = 0; round < 4; ++round) {
    const double width = axis.high - axis.low;
    axis.low = std::min(axis.low, dsps.low - bottomShare * width);
    axis.high = std::max(axis.high, dsps.high + topShare * width);
  }
  return axis;
}

// The current height, with any schr scale applied, so a caller has to set the scale before
// measuring.
double characterHeightMm(plstream& plot) {
  PLFLT defaultHeight = 0, height = 0;
  plot.gchr(defaultHeight, height);
  return height;
}

double textWidthMm(const std::string& text, double heightMm, double characterWidth = kCharacterWidth) {
  // Count characters, not bytes.
  std::size_t characters = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a letter stored in two
  // bytes counts once.
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  return static_cast<double>(characters) * heightMm * characterWidth;
}

// Ticks whose labels fit side by side along an axis of `lengthMm` with room between them; in
// smaller characters (`scale` below 1) where the full size leaves fewer than three.
struct AxisTicks {
  std::vector<Tick> ticks;
  double scale = 1.0;
};
// Asks for fewer and fewer ticks, from 8 down to 2, until they fit. With characters of 3 mm, a
// label such as "12.5" takes 4 x 3 x 0.66 = 7.92 mm, or about 10.3 mm with its gap, so nine fit on
// 100 mm and ten do not. If even the last try is too wide, its ticks are kept.
AxisTicks fittingTicks(bool logarithmic, double low, double high, double lengthMm, double heightMm,
                       bool sideBySide) {
  AxisTicks chosen;
  for (const double scale : {1.0, 0.8}) {
    chosen.scale = scale;
    for (int target = 8; target >= 2; --target) {
      chosen.ticks = logarithmic ? logTicks(low, high, target) : linearTicks(low, high, target);
      double widest = 0;
      for (const Tick& tick : chosen.ticks)
        widest = std::max(widest, textWidthMm(tick.label, heightMm * scale, kDigitWidth));
      const double each = sideBySide ? widest * 1.3 : heightMm * 2.0;
      if (static_cast<double>(chosen.ticks.size()) * each <= lengthMm) break;
    }
    // Labels stacked vertically never reach the smaller size, which is why drawYAxis can ignore
    // the scale.
    if (chosen.ticks.size() >= 3 || !sideBySide) break;
  }
  return chosen;
}

void drawXAxis(plstream& plot, const Frame& frame, bool logarithmic, double heightMm) {
  const double low = logarithmic ? std::pow(10.0, frame.xLow) : frame.xLow;
  const double high = logarithmic ? std::pow(10.0, frame.xHigh) : frame.xHigh;
  const AxisTicks chosen = fittingTicks(logarithmic, low, high, frame.widthMm, heightMm, true);
  const double tick = (frame.yHigh - frame.yLow) * kXTickShare;
  plot.schr(0, chosen.scale);
  for (const Tick& t : chosen.ticks) {
    const double x = logarithmic ? std::log10(t.value) : t.value;
    if (x < frame.xLow || x > frame.xHigh) continue;
    plot.join(x, frame.yLow, x, frame.yLow + tick);
    plot.join(x, frame.yHigh, x, frame.yHigh - tick);
    plot.mtex("b", 1.6 / chosen.scale, (x - frame.xLow) / (frame.xHigh - frame.xLow), 0.5, t.label.c_str());
  }
  plot.schr(0, 1.0);
}

// Returns the width of its widest label, millimetres.
double drawYAxis(plstream& plot, const Frame& frame, double heightMm) {
  const std::vector<Tick> ticks = fittingTicks(false, frame.yLow, frame.yHigh, frame.heightMm, heightMm, false).ticks;
  double widest = 0;
  const double tick = (frame.xHigh - frame.xLow) * kYTickShare;
  for (const Tick& t : ticks) {
    if (t.value < frame.yLow || t.value > frame.yHigh) continue;
    plot.join(frame.xLow, t.value, frame.xLow + tick, t.value);
    plot.join(frame.xHigh, t.value, frame.xHigh - tick, t.value);
    plot.mtex("lv", 0.6, (t.value - frame.yLow) / (frame.yHigh - frame.yLow), 1.0, t.label.c_str());
    widest = std::max(widest, textWidthMm(t.label, heightMm, kDigitWidth));
  }
  return widest;
}

// The widest label of the DSP axis, for the room left of the plot.
double widestYLabel(double low, double high, double lengthMm, double heightMm) {
  double widest = 0;
  for (const Tick& t : fittingTicks(false, low, high, lengthMm, heightMm, false).ticks)
    widest = std::max(widest, textWidthMm(t.label, heightMm, kDigitWidth));
  return widest;
}

// One name over the lines of one or more aliases that stand too close to tell apart.
struct AliasName {
  double x = 0;               // world, where the name is centred
  std::vector<double> lines;  // world
  std::string text;
};

// "1-year +1" and "1-year -1" together are "1-year \u00B11"; other names are listed.
std::string joinedNames(const std::vector<std::string>& names) {
  if (names.size() == 2) {
    const std::string& a = names[0];
    const std::string& b = names[1];
    if (a.size() == b.size() && a.size() > 2 && a.compare(0, a.size() - 2, b, 0, b.size() - 2) == 0 &&
        a.substr(a.size() - 1) == b.substr(b.size() - 1) &&
        ((a[a.size() - 2] == '+' && b[b.size() - 2] == '-') || (a[a.size() - 2] == '-' && b[b.size() - 2] == '+')))
      return a.substr(0, a.size() - 2) + "\u00B1" + a.substr(a.size() - 1);
  }
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

template <typename World>
std::vector<AliasName> namedAliases(std::span<const analysis::AliasPosition> aliases, const World& world,
                                    const AxisRange& x, double widthMm, double closeMm) {
  std::vector<std::pair<double, std::string>> inside;
  for (const analysis::AliasPosition& alias : aliases) {
    const double ax = world(alias.periodHours);
    if (ax > x.low && ax < x.high) inside.emplace_back(ax, alias.relation);
  }
  std::stable_sort(inside.begin(), inside.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const double close = closeMm / widthMm * (x.high - x.low);
  std::vector<AliasName> named;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (i == 0 || inside[i].first - inside[i - 1].first > close) {
      if (!named.empty()) named.back().text = joinedNames(names);
      named.push_back({});
      names.clear();
    }
    named.back().lines.push_back(inside[i].first);
    names.push_back(inside[i].second);
  }
  if (!named.empty()) named.back().text = joinedNames(names);
  for (AliasName& name : named) name.x = (name.lines.front() + name.lines.back()) / 2;
  return named;
}

}  // namespace

// The limits of the view in hours, whichever unit its range uses. For frequencies the ends swap: 2
// to 6 cycles per day become 4 to 12 h, and a lower frequency of 0 leaves the period without an
// upper limit.
AxisLimits periodLimits(const PeriodogramView& view) {
  constexpr double kEverything = std::numeric_limits<double>::infinity();
  if (!view.range) return {0.0, kEverything};
  if (!view.frequency) return *view.range;
  return {24.0 / view.range->high, view.range->low > 0 ? 24.0 / view.range->low : kEverything};
}

DrawnPeriodogram drawPeriodogram(Picture& picture, const std::string& title, const Periodogram& periodogram,
                                 std::span<const analysis::FoundMinimum> minima, const PeriodogramView& view,
                                 std::span<const analysis::AliasPosition> aliases, const PeriodogramMarks& marked) {
  DrawnPeriodogram drawn;
  plstream& plot = picture.plot();
  const bool windowPanel = !marked.window.empty();
  const double plotBottom = windowPanel ? kPlotBottomOverWindow : kPlotBottom;
  const double plotHeight = kPlotBottom + kPlotHeight - plotBottom;
  auto world = [&](double periodHours) {
    const double value = axisValue(view, periodHours);
    return view.logarithmic ? std::log10(value) : value;
  };
  const PeriodogramExtent extent = extentOf(periodogram);
  AxisRange x;
  if (view.range) {
    x.low = view.logarithmic ? std::log10(view.range->low) : view.range->low;
    x.high = view.logarithmic ? std::log10(view.range->high) : view.range->high;
  } else {
    AxisRange values;
    values.add(world(extent.periods.low));
    values.add(world(extent.periods.high));
    x = values.padded(0.02);
  }
  AxisRange dsps;
  dsps.add(extent.dsps.low);
  dsps.add(extent.dsps.high);
  for (const analysis::FoundMinimum& minimum : minima) dsps.add(minimum.scanDsp);

  plot.adv(0);
  PLFLT subLeft = 0, subRight = 0, subBottom = 0, subTop = 0, vpLeft = 0, vpRight = 0, vpBottom = 0, vpTop = 0;
  plot.gspa(subLeft, subRight, subBottom, subTop);
  const double axisText = characterHeightMm(plot);
  plot.schr(0, kLabelScale);
  const double labelHeight = characterHeightMm(plot);
  plot.schr(0, 1.0);
  // The aliases inside the plot, those whose lines stand closer than a character height named
  // together (the yearly aliases of a long baseline lie a hair's breadth from each other).
  const double plotWidthMm = (0.62 - 0.09) * (subRight - subLeft);
  const std::vector<AliasName> aliasNames = namedAliases(aliases, world, x, plotWidthMm, labelHeight);
  const std::size_t aliasesShown = aliasNames.size();
  const AxisRange y =
      withRoomForLabels(dsps, !minima.empty(), aliasesShown + (marked.adopted ? 1 : 0) + marked.signals.size(),
                        labelHeight, plotHeight * (subTop - subBottom));
  // Room left of the plot for the DSP labels and the axis name beside them.
  const double labelRoom =
      widestYLabel(y.low, y.high, 0.8 * (subTop - subBottom), axisText) + 3.0 * axisText;
  const double left = std::max(0.09, labelRoom / (subRight - subLeft) + 0.01);
  plot.vpor(left, 0.62, plotBottom, plotBottom + plotHeight);
  plot.wind(x.low, x.high, y.low, y.high);
  plot.gvpd(vpLeft, vpRight, vpBottom, vpTop);
  const Frame frame{x.low, x.high, y.low, y.high, (vpRight - vpLeft) * (subRight - subLeft),
                    (vpTop - vpBottom) * (subTop - subBottom)};

  plot.col0(kForeground);
  plot.box("bc", 0, 0, "bc", 0, 0);
  drawXAxis(plot, frame, view.logarithmic, axisText);
  const double widest = drawYAxis(plot, frame, axisText);
  std::string xLabel = view.frequency ? "frequency (cycles per day)" : "trial period (h)";
  if (view.logarithmic) xLabel += ", logarithmic";
  if (!windowPanel) plot.mtex("b", 3.2, 0.5, 0.5, xLabel.c_str());
  plot.mtex("l", 0.6 + widest / axisText + 1.5, 0.5, 0.5, "DSP (lower is better)");
  plot.mtex("t", 2.0, 0.5, 0.5, plotText(title).c_str());

  std::vector<LegendEntry> legend;
  std::vector<double> px, py;
  CurveExtent curves(frame.widthMm);
  for (std::size_t i = 0; i < periodogram.runs.size(); ++i) {
    const Run& run = periodogram.runs[i];
    px.clear();
    py.clear();
    for (const ScanRecord& record : run.records) {
      px.push_back(world(record.period));
      py.push_back(record.dsp);
    }
    const analysis::LinePoints line = analysis::decimateLine(px, py, x.low, x.high, kColumns);
    const int colour = seriesColour(i);
    plot.col0(colour);
    plot.width(2.0);
    plot.line(static_cast<PLINT>(line.x.size()), line.x.data(), line.y.data());
    for (std::size_t p = 0; p < line.x.size(); ++p) {
      const std::size_t previous = p > 0 ? p - 1 : 0;
      curves.addSegment(frame.toMmX(line.x[previous]), frame.toMmY(line.y[previous]), frame.toMmX(line.x[p]),
                        frame.toMmY(line.y[p]));
    }
    const std::string name = run.order > 0 ? "order " + std::to_string(run.order) : "run " + std::to_string(i + 1);
    const std::string what = run.order > 0 ? " trials" : " fits";
    if (i < kLegendRuns) {
      const bool table = run.order > 0;
      legend.push_back({name + ": " + shortPeriod(run.records.front().period, table) + "-" +
                            shortPeriod(run.records.back().period, table) + " h, " + std::to_string(run.records.size()) +
                            what,
                        colour, nullptr});
    } else if (i == kLegendRuns) {
      legend.push_back({"runs " + std::to_string(i + 1) + " to " + std::to_string(periodogram.runs.size()), colour,
                        nullptr});
    }
  }
  plot.width(1.0);
  if (!periodogram.points.empty()) {
    // One symbol per cell of the plot: points on the same cell would draw over each other.
    std::set<std::pair<long, long>> cells;
    px.clear();
    py.clear();
    for (const ScanRecord& record : periodogram.points) {
      const double wx = world(record.period);
      const auto cell = std::make_pair(std::lround((wx - x.low) / (x.high - x.low) * kColumns),
                                       std::lround((record.dsp - y.low) / (y.high - y.low) * kPointRows));
      if (!cells.insert(cell).second) continue;
      px.push_back(wx);
      py.push_back(record.dsp);
    }
    const int colour = seriesColour(periodogram.runs.size());
    const char* symbol = seriesSymbol(0);
    plot.col0(colour);
    plot.schr(0, kSymbolScale);
    plot.string(static_cast<PLINT>(px.size()), px.data(), py.data(), symbol);
    const double symbolHalf = axisText * kSymbolScale * 0.5;
    for (std::size_t p = 0; p < px.size(); ++p) {
      const double sx = frame.toMmX(px[p]);
      const double sy = frame.toMmY(py[p]);
      curves.addSegment(sx - symbolHalf, sy - symbolHalf, sx + symbolHalf, sy + symbolHalf);
    }
    plot.schr(0, 1.0);
    legend.push_back({"single periods, " + std::to_string(periodogram.points.size()) + " fits", colour, symbol});
  }

  // The aliases of the best period: dotted lines across the plot, named at its top.
  std::vector<double> aliasX;
  std::vector<std::string> aliasText;
  plot.col0(kAliasColour);
  plot.lsty(3);
  for (const AliasName& alias : aliasNames) {
    for (const double ax : alias.lines) plot.join(ax, y.low, ax, y.high);
    aliasX.push_back(alias.x);
    aliasText.push_back(alias.text);
  }
  plot.lsty(1);
  const std::size_t aliasLegend = legend.size();
  if (!aliasX.empty()) legend.push_back({"aliases of the best period", kAliasColour, nullptr});

  // The adopted period and the signals: lines across the plot, the adopted one named "adopted",
  // the signals f1, f2, ... in the order found (f1 starts at the adopted period and is refined
  // with the others: where the two still lie on one line, they are one line named together).
  struct Line {
    double x;
    std::string name;
    int colour, style;
  };
  std::vector<Line> lines;
  const auto inside = [&](double period) {
    const double at = world(period);
    return at > x.low && at < x.high;
  };
  constexpr double kSameLineMm = 0.3;
  const double closeWorld = kSameLineMm / frame.widthMm * (x.high - x.low);
  bool adoptedJoined = false;
  for (std::size_t i = 0; i < marked.signals.size(); ++i) {
    const MarkedPeriod& signal = marked.signals[i];
    if (!inside(signal.period)) continue;
    std::string name = std::to_string(i + 1);
    name.insert(0, 1, 'f');  // GCC 12 warns wrongly of "f" + std::to_string(...) (-Wrestrict)
    if (i == 0 && marked.adopted && marked.adopted->order == signal.order &&
        std::abs(world(marked.adopted->period) - world(signal.period)) < closeWorld) {
      name += " = adopted";
      adoptedJoined = true;
    }
    lines.push_back({world(signal.period), name, kSignalColour, 2});
  }
  if (marked.adopted && !adoptedJoined && inside(marked.adopted->period))
    lines.insert(lines.begin(), {world(marked.adopted->period), "adopted", kAdoptedColour, 4});
  for (const Line& line : lines) {
    plot.col0(line.colour);
    plot.lsty(line.style);
    plot.width(1.5);
    plot.join(line.x, y.low, line.x, y.high);
  }
  plot.lsty(1);
  plot.width(1.0);
  const std::size_t signalLegend = legend.size();
  if (marked.adopted) {
    char text[128];
    std::snprintf(text, sizeof text, "adopted %.7g h, order %d%s", marked.adopted->period,
                  static_cast<int>(marked.adopted->order), adoptedJoined ? " (f1)" : "");
    legend.push_back({text, adoptedJoined ? kSignalColour : kAdoptedColour, nullptr});
  }
  if (!marked.signals.empty()) {
    std::string text = "signal f1";
    if (marked.signals.size() > 1) text = "signals f1-f" + std::string(std::to_string(marked.signals.size()));
    text += ", fitted together";
    legend.push_back({text, kSignalColour, nullptr});
  }
  const std::size_t linesLegend = legend.size() > signalLegend ? legend.size() - 1 : signalLegend;

  // The minima: an open triangle on the lowest fit; labels with rank, period and relation
  // placed where they overlap nothing.
  plot.schr(0, kLabelScale);
  const double boxHeight = labelHeight * kLabelBoxHeight;
  std::vector<LabelRequest> requests;
  std::vector<std::string> labels, shortLabels;
  std::vector<Box> marks;
  const double xTick = frame.heightMm * kXTickShare;
  const double yTick = frame.widthMm * kYTickShare;
  const Box bounds{yTick, frame.widthMm - yTick, xTick, frame.heightMm - xTick};
  for (const analysis::FoundMinimum& minimum : minima) {
    const double mx = frame.toMmX(world(minimum.scanPeriod));
    const double my = frame.toMmY(minimum.scanDsp);
    marks.push_back({mx - labelHeight * 0.6, mx + labelHeight * 0.6, my - labelHeight * 0.6, my + labelHeight * 0.6});
    std::string label = std::to_string(minimum.rank) + ": " + minimum.periodText + " h";
    if (!minimum.alias.empty() && minimum.alias != "best") label += " (" + minimum.alias + ")";
    labels.push_back(label);
    shortLabels.push_back(std::to_string(minimum.rank));
    requests.push_back({mx, my - labelHeight * 0.6, textWidthMm(label, labelHeight) + labelHeight * 0.4, boxHeight,
                        textWidthMm(shortLabels.back(), labelHeight) + labelHeight * 0.4, true});
  }
  // The names of the adopted period and the signals come before the aliases': they were asked for.
  for (const Line& line : lines) {
    labels.push_back(line.name);
    shortLabels.push_back("");
    requests.push_back({frame.toMmX(line.x), bounds.top, textWidthMm(line.name, labelHeight) + labelHeight * 0.4,
                        boxHeight, 0.0, true, true});
  }
  const std::size_t firstAlias = minima.size() + lines.size();
  for (std::size_t i = 0; i < aliasX.size(); ++i) {
    labels.push_back(aliasText[i]);
    shortLabels.push_back("");
    const double ax = frame.toMmX(aliasX[i]);
    requests.push_back({ax, bounds.top, textWidthMm(aliasText[i], labelHeight) + labelHeight * 0.4, boxHeight,
                        0.0, true, true});
  }
  const std::vector<std::optional<PlacedLabel>> placed = placeLabels(requests, bounds, marks, curves.boxes());
  // An alias name with no place clear of the curves and of the other names is given in the
  // legend instead: never printed over them.
  std::string unnamed, unnamedLines;
  for (std::size_t i = firstAlias; i < placed.size(); ++i)
    if (!placed[i]) unnamed += (unnamed.empty() ? "" : ", ") + labels[i];
  if (!unnamed.empty()) legend[aliasLegend].text += " (unnamed: " + plotText(unnamed) + ")";
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const bool named = placed[minima.size() + l].has_value();
    drawn.marks.push_back({lines[l].x, lines[l].name, named});
    if (!named) unnamedLines += (unnamedLines.empty() ? "" : ", ") + lines[l].name;
  }
  if (!unnamedLines.empty()) legend[linesLegend].text += " (unnamed: " + plotText(unnamedLines) + ")";
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const bool isMinimum = i < minima.size();
    const bool isLine = !isMinimum && i < firstAlias;
    plot.col0(isMinimum ? kForeground : isLine ? lines[i - minima.size()].colour : kAliasColour);
    if (isMinimum) {
      plot.schr(0, 1.0);
      PLFLT mx = world(minima[i].scanPeriod);
      PLFLT my = minima[i].scanDsp;
      plot.string(1, &mx, &my, kMinimumSymbol);
      plot.schr(0, kLabelScale);
    }
    if (!placed[i]) continue;
    const Box& box = placed[i]->box;
    if (isMinimum) {
      // A label pushed away from its mark by others gets a thin line to it.
      const double nearX = std::clamp(requests[i].x, box.left, box.right);
      const double nearY = std::clamp(requests[i].y, box.bottom, box.top);
      if (std::hypot(nearX - requests[i].x, nearY - requests[i].y) > labelHeight * 1.2) {
        plot.col0(kAliasColour);
        plot.join(frame.toWorldX(requests[i].x), frame.toWorldY(requests[i].y), frame.toWorldX(nearX),
                  frame.toWorldY(nearY));
        plot.col0(kForeground);
      }
    }
    const std::string& text = placed[i]->shortForm ? shortLabels[i] : labels[i];
    plot.ptex(frame.toWorldX((box.left + box.right) / 2), frame.toWorldY(box.bottom + labelHeight * kLabelMiddle), 1,
              0, 0.5, plotText(text).c_str());
  }
  plot.schr(0, 1.0);
  plot.col0(kForeground);
  if (!minima.empty()) legend.push_back({"deepest minima, best first", kForeground, kMinimumSymbol});

  if (windowPanel) {
    // The window on the same period axis, power 0 to 1 (1 at the sinusoid's own period): its
    // peaks are where the sampling alone puts aliases of the best period.
    plot.vpor(left, 0.62, kWindowBottom, kWindowBottom + kWindowHeight);
    const AxisRange power{-0.05, 1.1};
    plot.wind(x.low, x.high, power.low, power.high);
    PLFLT wLeft = 0, wRight = 0, wBottom = 0, wTop = 0;
    plot.gvpd(wLeft, wRight, wBottom, wTop);
    const Frame panel{x.low, x.high, power.low, power.high, (wRight - wLeft) * (subRight - subLeft),
                      (wTop - wBottom) * (subTop - subBottom)};
    plot.col0(kForeground);
    plot.box("bc", 0, 0, "bc", 0, 0);
    drawXAxis(plot, panel, view.logarithmic, axisText);
    drawYAxis(plot, panel, axisText);
    plot.mtex("b", 3.2, 0.5, 0.5, xLabel.c_str());
    plot.mtex("l", 0.6 + widest / axisText + 1.5, 0.5, 0.5, "window");
    // A trial without a fit breaks the line rather than joining its neighbours across it.
    std::vector<double> wx, wy;
    const auto flush = [&] {
      if (wx.size() >= 2) {
        const analysis::LinePoints line = analysis::decimateLine(wx, wy, x.low, x.high, kColumns);
        plot.col0(seriesColour(0));
        plot.line(static_cast<PLINT>(line.x.size()), line.x.data(), line.y.data());
        drawn.windowX.insert(drawn.windowX.end(), line.x.begin(), line.x.end());
        drawn.windowY.insert(drawn.windowY.end(), line.y.begin(), line.y.end());
      }
      wx.clear();
      wy.clear();
    };
    for (const WindowPoint& point : marked.window) {
      const double at = world(point.period);
      if (std::isnan(point.power) || at < x.low || at > x.high) {
        flush();
        continue;
      }
      wx.push_back(at);
      wy.push_back(point.power);
    }
    flush();
    plot.col0(kForeground);
  }
  drawLegend(plot, legend, 0.63, 0.91, windowPanel ? plotBottom : 0.02);
  if (windowPanel) {
    // One entry: a legend line is a series, so a caption broken over lines would read as three.
    const LegendEntry windowLegend[] = {{"spectral window at the best period", seriesColour(0), nullptr}};
    drawLegend(plot, windowLegend, 0.63, kWindowBottom + kWindowHeight, kWindowBottom);
  }
  return drawn;
}

}  // namespace lcfit::lcplot
