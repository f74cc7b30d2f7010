#pragma once
// The options of a period search that more than one command takes: the grid (lcscan, the
// explorer, the Python survey), the order and the minima (lcplot too), the zero points. One
// range each, wherever they are taken.

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/grouping.h"
#include "analysis/search.h"
#include "cli/option_table.h"

namespace lcfit::cli {

// Harmonics of the Fourier series. The engine fits any order the observations allow; the
// dialogue's records hold 100 coefficients (lcplot's --fold says when a fit has more).
inline constexpr WholeRange kOrderRange{1, 999};
// Minima reported or marked.
inline constexpr WholeRange kMinimaRange{1, 1000};
inline constexpr WholeRange kMaxTrialsRange{1};
inline constexpr WholeRange kBootstrapRange{0, 100000};
inline constexpr WholeRange kSignalsRange{1, 20};
inline constexpr WholeRange kSeedRange{0};

// --order K; `help` says what the order is of (the range and default are added).
Option orderOption(std::int32_t& order, const std::string& help, bool* given = nullptr);

// --minima N; `help` says what is done with them (the range and default are added).
Option minimaOption(std::size_t& minima, const std::string& help);

// --periods, --frequencies, --order, --oversample, --step, --max-trials, --exact-scan.
Section gridSection(analysis::SearchOptions& search, std::int64_t& maxTrials);

// --zero-points one|curves|nights; `given` says it was on the command line (a --night-gap
// otherwise makes them nights).
Section zeroPointSection(analysis::Grouping& grouping, bool& given);

}  // namespace lcfit::cli
