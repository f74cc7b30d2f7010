/*
 * Builds the option entries for the grid, order, minima and zero points, each pairing its help
 * with a setter that checks the text and stores the result. The setters hold references to the
 * caller's variables, which must outlive the entries. A rejected text throws BadValue before
 * anything is stored, so the earlier value stays.
 */
#include "cli/search_options.h"

namespace lcfit::cli {

namespace {

// `byDefault` is the value the caller's variable holds when the option is built, so defaults must
// be in place by then.
std::string rangeHelp(const WholeRange& range, std::int64_t byDefault) {
  std::string text = "(";
  text += range.shortText() + ", default " + std::to_string(byDefault) + ")";
  return text;
}

}  // namespace

// `given` may be null when the caller need not know whether the option was used. It is set only
// after the number has been accepted.
Option orderOption(std::int32_t& order, const std::string& help, bool* given) {
  return {"--order", "K", help + " " + rangeHelp(kOrderRange, order), [&order, given](const std::string& text) {
            order = static_cast<std::int32_t>(wholeNumber(text, kOrderRange));
            if (given) *given = true;
          }};
}

Option minimaOption(std::size_t& minima, const std::string& help) {
  return {"--minima", "N", help + " " + rangeHelp(kMinimaRange, static_cast<std::int64_t>(minima)),
          [&minima](const std::string& text) { minima = static_cast<std::size_t>(wholeNumber(text, kMinimaRange)); }};
}

Section gridSection(analysis::SearchOptions& search, std::int64_t& maxTrials) {
  analysis::GridRequest& grid = search.grid;
  // Shared by --periods and --frequencies, which write the same two fields, so whichever is
  // applied last wins. It is copied into both setters, and the copies still refer to the caller's
  // grid.
  auto periodRange = [&grid](const std::string& text, bool periods) {
    const std::size_t colon = text.find(':');
    std::optional<double> low, high;
    // Exactly one colon is required. "5" and "1:2:3" leave both ends empty and so get the same
    // message as an unreadable number.
    if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
      const std::string first = text.substr(0, colon), second = text.substr(colon + 1);
      low = periods ? parseHours(first) : positive(first);
      high = periods ? parseHours(second) : positive(second);
    }
    if (!low || !high) {
      throw BadValue(periods ? "takes PMIN:PMAX in hours above 0 (h or d after a number: 1h:12d), not " + quoted(text)
                             : "takes FMIN:FMAX in cycles per day above 0, not " + quoted(text));
    }
    // Equal ends are refused too, and the negated form also refuses a NaN, for which every
    // comparison is false.
    if (!(*low < *high)) throw BadValue(": the first value must be below the second, not " + quoted(text));
    // Period is 24 / frequency, which reverses the order, so the ends swap: 2:4 cycles per day
    // gives 24 / 4 = 6 hours as the shortest and 24 / 2 = 12 as the longest.
    grid.shortestPeriod = periods ? *low : 24.0 / *high;
    grid.longestPeriod = periods ? *high : 24.0 / *low;
  };
  return {
      "Grid:",
      {
          {"--periods", "PMIN:PMAX", "trial periods in hours (h or d after a number: 1h:12d); default 1h:300h",
           [periodRange](const std::string& text) { periodRange(text, true); }},
          {"--frequencies", "A:B", "the same range given in cycles per day",
           [periodRange](const std::string& text) { periodRange(text, false); }},
          orderOption(grid.order, "harmonics of the Fourier series"),
          {"--oversample", "N",
           "even in frequency, with the highest harmonic drifting 1/N cycle\n"
           "across the baseline T from one trial to the next: df = 1/(N K T)\n"
           "(default 10)",
           [&grid](const std::string& text) {
             const auto factor = positive(text);
             if (!factor) throw BadValue("takes a number above 0, not " + quoted(text));
             grid.oversample = *factor;
           }},
          {"--step", "HOURS", "an even period grid with this step instead",
           [&grid](const std::string& text) {
             const auto step = parseHours(text);
             if (!step) throw BadValue("takes a period step in hours above 0, not " + quoted(text));
             // Engages the optional and leaves `oversample` as it was.
             grid.periodStep = *step;
           }},
          {"--max-trials", "N", "refuse a grid of more trials (default " + std::to_string(maxTrials) + ")",
           [&maxTrials](const std::string& text) { maxTrials = wholeNumber(text, kMaxTrialsRange); }},
          {"--exact-scan", "", "an exact fit at every trial rather than the screen",
           [&search](const std::string&) { search.exactScan = true; }},
      }};
}

// `given` records that the option was typed, which the grouping alone cannot show when the typed
// word names the default.
Section zeroPointSection(analysis::Grouping& grouping, bool& given) {
  return {"Zero points:",
          {{"--zero-points", "one|curves|nights",
            "one for all observations, one per light curve of the input\n"
            "(default), or one per night (curves split at --night-gap, default 8 h)",
            [&grouping, &given](const std::string& text) {
              // The words are matched exactly, so "Nights" or "night" is refused.
              if (text == "one") {
                grouping = analysis::Grouping::One;
              } else if (text == "curves") {
                grouping = analysis::Grouping::LightCurves;
              } else if (text == "nights") {
                grouping = analysis::Grouping::Nights;
              } else {
                throw BadValue("takes one, curves or nights, not " + quoted(text));
              }
              given = true;
            }}}};
}

}  // namespace lcfit::cli
