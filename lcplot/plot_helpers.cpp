/*
 * Draws a legend box into a strip of the page, shortened to the lines that fit, by spreading its
 * entries over the parallel arrays that plstream::legend reads.
 */
#include "lcplot/plot_helpers.h"

#include "lcplot/picture.h"

namespace lcfit::lcplot {

void drawLegend(plstream& plot, std::span<const LegendEntry> all, double left, double top,
                double bottom) {
  if (all.empty()) return;
  // A legend longer than its strip would run into the next one or off the page: the rest is
  // counted on one line.
  const auto fitting =
      static_cast<std::size_t>(std::max(2.0, std::floor((top - bottom) / kLegendLineHeight)));
  std::vector<LegendEntry> entries(all.begin(), all.end());
  const bool cut = entries.size() > fitting;
  if (cut) {
    // The count line takes one place itself. With room for 10 lines and 15 entries, nine stay and
    // the last line reads "and 6 more". The minimum of two lines above keeps at least one real
    // entry.
    const std::size_t rest = entries.size() - (fitting - 1);
    entries.resize(fitting - 1);
    entries.push_back({"and " + std::to_string(rest) + " more", kForeground, nullptr});
  }
  const auto n = static_cast<PLINT>(entries.size());
  std::vector<PLINT> options, textColours, lineColours, lineStyles, symbolColours, symbolNumbers;
  std::vector<PLFLT> lineWidths, symbolScales;
  std::vector<const char*> texts, symbols;
  for (const LegendEntry& entry : entries) {
    // The count line has no symbol and would otherwise be drawn with a line sample. It is
    // recognised by its address, so the loop must go by reference.
    const bool countLine = cut && &entry == &entries.back();
    options.push_back(countLine ? PL_LEGEND_NONE
                                : (entry.symbol ? PL_LEGEND_SYMBOL : PL_LEGEND_LINE));
    textColours.push_back(kForeground);
    lineColours.push_back(entry.colour);
    lineStyles.push_back(1);
    lineWidths.push_back(2.0);
    symbolColours.push_back(entry.colour);
    symbolScales.push_back(kSymbolScale);
    symbolNumbers.push_back(1);
    // Points into the strings of entries, which must not change until legend() has returned.
    texts.push_back(entry.text.c_str());
    symbols.push_back(entry.symbol ? entry.symbol : "");
  }
  PLFLT width = 0, height = 0;
  plot.col0(kForeground);
  // A window from 0 to 1 over the strip gives the legend a plain coordinate system whatever was
  // plotted before.
  plot.vpor(left, 0.995, bottom, top);
  plot.wind(0, 1, 0, 1);
  plot.legend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
              PL_POSITION_LEFT | PL_POSITION_TOP | PL_POSITION_INSIDE, 0.0, 0.0, 0.1, 0,
              kForeground, 1, 0, 0, n, options.data(), 0.6, 0.75, 1.6, 0.0, textColours.data(),
              texts.data(), nullptr, nullptr, nullptr, nullptr, lineColours.data(),
              lineStyles.data(), lineWidths.data(), symbolColours.data(), symbolScales.data(),
              symbolNumbers.data(), symbols.data());
}

}  // namespace lcfit::lcplot
