/*
 * Fills blank light curve labels in place and numbers every piece of a set cut into several
 * nights, all in a fixed 12-character field.
 */
#include "lcplot/curve_names.h"

#include "records/text.h"

namespace lcfit::lcplot {

namespace {

constexpr std::size_t kLabelLength = 12;

// `name` cut so that `suffix` fits after it, padded to the field.
std::string label(std::string name, const std::string& suffix) {
  // The name gives way, not the number: "ABCDEFGHIJKL" with " n12" becomes "ABCDEFGH n12".
  if (name.size() + suffix.size() > kLabelLength) name.resize(kLabelLength - std::min(kLabelLength, suffix.size()));
  std::string text = withoutTrailingBlanks(name) + suffix;
  text.resize(kLabelLength, ' ');
  return text;
}

}  // namespace

void nameLightCurves(ObservationSet& set, const std::string& stem, analysis::Grouping grouping) {
  const std::size_t curves = set.lightCurves.size();
  for (std::size_t i = 0; i < curves; ++i) {
    std::string& text = set.lightCurves[i].label;
    const std::string given = withoutTrailingBlanks(text);
    const std::string number = std::to_string(i + 1);
    // A single curve needs no night number, so it keeps its label or, if blank, gets the stem.
    if (grouping == analysis::Grouping::Nights && curves > 1)
      text = given.empty() ? label("night", " " + number) : label(given, " n" + number);
    else if (given.empty())
      text = label(stem, curves > 1 ? " " + number : "");
  }
}

}  // namespace lcfit::lcplot
