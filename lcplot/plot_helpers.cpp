#include "lcplot/plot_helpers.h"

#include "lcplot/picture.h"

namespace lcfit::lcplot {

void drawLegend(plstream& plot, std::span<const LegendEntry> entries, double left, double top) {
  if (entries.empty()) return;
  const auto n = static_cast<PLINT>(entries.size());
  std::vector<PLINT> options, textColours, lineColours, lineStyles, symbolColours, symbolNumbers;
  std::vector<PLFLT> lineWidths, symbolScales;
  std::vector<const char*> texts, symbols;
  for (const LegendEntry& entry : entries) {
    options.push_back(entry.symbol ? PL_LEGEND_SYMBOL : PL_LEGEND_LINE);
    textColours.push_back(kForeground);
    lineColours.push_back(entry.colour);
    lineStyles.push_back(1);
    lineWidths.push_back(2.0);
    symbolColours.push_back(entry.colour);
    symbolScales.push_back(kSymbolScale);
    symbolNumbers.push_back(1);
    texts.push_back(entry.text.c_str());
    symbols.push_back(entry.symbol ? entry.symbol : "");
  }
  PLFLT width = 0, height = 0;
  plot.col0(kForeground);
  plot.vpor(left, 0.995, 0.02, top);
  plot.wind(0, 1, 0, 1);
  plot.legend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
              PL_POSITION_LEFT | PL_POSITION_TOP | PL_POSITION_INSIDE, 0.0, 0.0, 0.1, 0,
              kForeground, 1, 0, 0, n, options.data(), 0.6, 0.75, 2.0, 0.0, textColours.data(),
              texts.data(), nullptr, nullptr, nullptr, nullptr, lineColours.data(),
              lineStyles.data(), lineWidths.data(), symbolColours.data(), symbolScales.data(),
              symbolNumbers.data(), symbols.data());
}

}  // namespace lcfit::lcplot
