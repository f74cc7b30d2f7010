/*
 * Formats the minima as fixed-width text, with rows in the order received: the ranks are simply
 * counted, so the caller must pass the best first. Known observation counts add an uncertainty
 * column and the lines explaining it.
 */
#include "lcplot/minima_table.h"

#include <cstdio>

namespace lcfit::lcplot {

std::string minimaTable(const std::string& scanName, std::span<const Minimum> minima, int order,
                        std::optional<ObservationCounts> counts) {
  std::string text;
  char line[200];
  if (minima.empty()) {
    return "No minimum inside a run of " + scanName +
           ": the lowest DSP lies at the end of a scan; scan further.\n";
  }
  // Every line fits the 72 columns of the text periodogram above it.
  text += "Deepest minima of " + scanName + ", best first.\n";
  text += "Period: the vertex of the parabola through the lowest fit and its two\n";
  text += "neighbours. To see its solution, type the settings line at lcfit's\n";
  text += "prompt, then a letter.\n";
  // The zero is never used: without counts no uncertainty is computed.
  const int nu = counts ? degreesOfFreedom(*counts, order) : 0;
  if (counts) {
    std::snprintf(line, sizeof line,
                  "1-sigma: from the curvature, uncertainties scaled to DSP 1 at the fit;\n"
                  "order %d, %d observations, %d light curves, %d degrees of freedom.\n",
                  order, counts->observations, counts->lightCurves, nu);
    text += line;
    // The headings match the widths in the row formats below; change them together.
    text += "  #  period (h)  1-sigma (h)       DSP  settings line\n";
  } else {
    text += "  #  period (h)       DSP  settings line\n";
  }
  int rank = 0;
  for (const Minimum& minimum : minima) {
    ++rank;
    const std::string settings = settingsLine(minimum, order);
    if (counts) {
      const std::optional<double> sigma = periodSigma(minimum, nu);
      // The dash stands where periodSigma gives no value. It is padded to 11 characters, the width
      // of %11.6f, so the DSP column stays aligned.
      char sigmaText[32] = "          -";
      if (sigma) std::snprintf(sigmaText, sizeof sigmaText, "%11.6f", *sigma);
      std::snprintf(line, sizeof line, "%3d %11.5f  %s %9.5f  %s\n", rank, minimum.period,
                    sigmaText, minimum.dsp, settings.c_str());
    } else {
      std::snprintf(line, sizeof line, "%3d %11.5f %9.5f  %s\n", rank, minimum.period, minimum.dsp,
                    settings.c_str());
    }
    text += line;
  }
  return text;
}

}  // namespace lcfit::lcplot
