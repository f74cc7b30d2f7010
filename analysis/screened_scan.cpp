#include "analysis/screened_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "analysis/dips.h"
#include "analysis/screen.h"
#include "fit/split_pool.h"

namespace lcfit::analysis {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Trials of the grid fitted exactly to measure and check the screen: half measure, half check.
constexpr std::size_t kSample = 512;

class HybridScan {
 public:
  HybridScan(const ObservationSet& set, std::span<const double> periods, const ScreenedScanRequest& request,
             std::vector<ScreenedTrial> screen, ScreenSummary& summary)
      : set_(set), periods_(periods), request_(request), screen_(std::move(screen)), summary_(summary),
        known_(periods.size(), false) {}

  // False where the screen was found out (the reason is in the summary).
  bool run() {
    if (!calibrate()) return false;
    return settle();
  }

  // Whether any trial's exact fit has a DSP at or below `dsp`; nothing where the screen was
  // found out. Only the trials whose range reaches it are fitted.
  std::optional<bool> reaches(float dsp) {
    if (!calibrate()) return std::nullopt;
    std::vector<std::size_t> needed;
    for (std::size_t i = 0; i < periods_.size(); ++i)
      if (!known_[i] && low(i) <= dsp) needed.push_back(i);
    fit(needed);
    if (!sound_) return std::nullopt;
    for (const auto& [i, point] : exact_)
      if (point.fitted() && point.dsp <= dsp) return true;
    return false;
  }

  // The sample fitted, the bound measured and checked, the trials the screen cannot vouch for
  // fitted.
  bool calibrate() {
    const std::size_t n = periods_.size();
    std::vector<std::size_t> measure, check, untrusted;
    const std::size_t stride = std::max<std::size_t>(1, n / kSample);
    for (std::size_t k = 0, i = stride / 2; i < n; ++k, i += stride) (k % 2 == 0 ? measure : check).push_back(i);
    for (std::size_t i = 0; i < n; ++i)
      if (!screen_[i].trusted) untrusted.push_back(i);
    summary_.untrusted = untrusted.size();
    fit(measure);
    if (!sound_) return false;
    // The bound is in DSP itself: the exact fit's 32-bit roundings, which make most of the
    // deviation, are about the same size at every trial, however deep.
    double deepest = kInfinity;
    for (const ScreenedTrial& trial : screen_)
      if (trial.trusted) deepest = std::min(deepest, trial.dsp);
    summary_.bound = std::max(kLeastScreenBound * deepest, kScreenSafety * summary_.largestDeviation);
    bound_ = summary_.bound;
    if (!(bound_ <= kMostScreenBound * deepest)) return giveUp("the screen lies too far from the exact fits");
    // Every exact fit from here on checks the bound.
    checking_ = true;
    fit(check);
    fit(untrusted);
    return sound_;
  }

  // Exact fits until nothing the minimum finder reports is in doubt.
  bool settle() {

    std::size_t wanted = request_.minima + std::max<std::size_t>(request_.minima, 10);
    // Any cutoff serves, so long as the last round's holds for all it checks: it is set once
    // and moved only when too few dips lie within it.
    double cutoff = cutoffFor(wanted);
    for (;;) {
      if (!sound_) return false;
      std::vector<std::size_t> needed;
      // Within the cutoff, every trial that could be a local minimum of the exact scan: lower
      // than the point before it and no higher than the one after, as far as their ranges say.
      for (const std::size_t at : candidates(cutoff)) {
        const std::size_t i = usable_[at];
        if (!known_[i] && low(i) < high(usable_[at - 1]) && low(i) <= high(usable_[at + 1])) needed.push_back(i);
      }
      if (!needed.empty()) {
        fit(needed);
        continue;
      }
      const std::vector<std::pair<double, std::size_t>> dips = certainDips(cutoff, needed);
      if (!needed.empty()) {
        fit(needed);
        continue;
      }
      if (dips.size() < request_.minima && cutoff < kInfinity) {
        // Too few certain dips within the cutoff: wider, until (on a scan of fewer dips than
        // asked for) every trial is fitted.
        wanted *= 2;
        widened_ = true;
        cutoff = std::max(cutoff, cutoffFor(wanted));
        continue;
      }
      for (std::size_t d = 0; d < std::min(dips.size(), request_.minima); ++d) bottomNeeds(dips[d].second, needed);
      if (!needed.empty()) {
        fit(needed);
        continue;
      }
      return sound_;
    }
  }

  std::vector<ScanPoint> points() const {
    const std::size_t n = periods_.size();
    std::vector<ScanPoint> out;
    out.resize(n);
    // Pieces on the pool: the table of a million points is tens of megabytes to fill.
    constexpr std::size_t kPiece = 1 << 15;
    const std::size_t pieces = (n + kPiece - 1) / kPiece;
    std::atomic<std::size_t> next{0};
    runInParts(std::min<std::size_t>(pieces, static_cast<std::size_t>(std::max(request_.workers, 1))), [&](std::size_t) {
      for (std::size_t piece = next.fetch_add(1); piece < pieces; piece = next.fetch_add(1)) {
        for (std::size_t i = piece * kPiece; i < std::min(n, (piece + 1) * kPiece); ++i) {
          if (known_[i]) {
            out[i] = exact_.at(i);
            continue;
          }
          ScanPoint& point = out[i];
          point.period = periods_[i];
          point.order = request_.order;
          point.dsp = static_cast<float>(screen_[i].dsp);
          point.pe = static_cast<float>(static_cast<double>(point.dsp) * set_.weightedMeanError);
          point.exact = false;
        }
      }
    });
    return out;
  }

 private:
  bool giveUp(const std::string& reason) {
    if (sound_) summary_.reason = reason;
    summary_.foundOut = true;
    sound_ = false;
    return false;
  }

  // The exact fits of the trials not fitted yet among `indices`, each checked against its screen.
  void fit(std::vector<std::size_t>& indices) {
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::erase_if(indices, [&](std::size_t i) { return known_[i]; });
    if (indices.empty() || !sound_) return;
    std::vector<double> periods;
    periods.reserve(indices.size());
    for (const std::size_t i : indices) periods.push_back(periods_[i]);
    const std::vector<ScanPoint> fits = scanPeriods(set_, periods, request_.order, request_.workers);
    summary_.exactFits += fits.size();
    for (std::size_t k = 0; k < indices.size(); ++k) {
      const std::size_t i = indices[k];
      exact_[i] = fits[k];
      known_[i] = true;
      if (!usable(i)) usableChanged_ = true;
      else refreshBlock(i);
      if (!screen_[i].trusted) continue;
      if (!fits[k].fitted() || !std::isfinite(fits[k].dsp)) {
        giveUp("an exact fit failed where the screen found a sound system");
        continue;
      }
      const double deviation = std::abs(screen_[i].dsp - fits[k].dsp);
      summary_.largestDeviation = std::max(summary_.largestDeviation, deviation);
      if (checking_ && !(deviation <= bound_)) giveUp("a screened value lies beyond the bound from its exact fit");
    }
    indices.clear();
  }

  // What the exact DSP of trial i can be: itself where fitted, else the screen's range.
  bool usable(std::size_t i) const {
    if (!known_[i]) return true;
    const ScanPoint& fit = exact_.at(i);
    return fit.fitted() && std::isfinite(fit.dsp);
  }
  double value(std::size_t i) const { return known_[i] ? static_cast<double>(exact_.at(i).dsp) : screen_[i].dsp; }
  double low(std::size_t i) const { return known_[i] ? value(i) : screen_[i].dsp - bound_; }
  double high(std::size_t i) const { return known_[i] ? value(i) : screen_[i].dsp + bound_; }

  // A DSP at or below which the `wanted` deepest dips of the scan as it stands lie.
  double cutoffFor(std::size_t wanted) {
    // The DSPs of points(), those findDips reads: the screened ones rounded to 32 bits.
    collectUsable();
    std::vector<double> values(usable_.size());
    for (std::size_t at = 0; at < usable_.size(); ++at) values[at] = static_cast<float>(value(usable_[at]));
    const std::vector<Dip> dips = findDipsOfValues(values, request_.degreesOfFreedom, wanted);
    // A scan of fewer dips than wanted still gives a cutoff at its highest, unless that was
    // already found too low.
    if (dips.size() < (widened_ ? wanted : request_.minima)) return kInfinity;
    return high(usable_[dips.back().lowest]);
  }

  // The positions among the usable points, neither at an end, of the screened points whose
  // range reaches `cutoff`: the points a round looks at for local minima (fitted ones are
  // passed over). Worked out again only when the usable points or the cutoff change.
  const std::vector<std::size_t>& candidates(double cutoff) {
    collectUsable();
    if (candidatesValid_ && candidateCutoff_ == cutoff) return candidates_;
    candidates_.clear();
    for (std::size_t at = 1; at + 1 < usable_.size(); ++at) {
      const std::size_t i = usable_[at];
      if (!known_[i] && low(i) <= cutoff) candidates_.push_back(at);
    }
    candidateCutoff_ = cutoff;
    candidatesValid_ = true;
    return candidates_;
  }

  struct Side {
    double low = kInfinity;   // the least the ridge to the nearest lower point can be
    double high = kInfinity;  // the most
    std::size_t from = 0, to = 0;  // positions in `usable_` strictly between
    bool inDoubt = false;          // a screened point might be the nearest lower one
    std::size_t doubtful = 0;      // that point
  };

  // The ridge on one side of the point at position `at` of the usable points, as findDips reads
  // it: the highest value between it and the nearest point below it (of equal ones, the earlier
  // counts as below).
  Side ridge(std::size_t at, bool leftwards) const {
    const double v = value(usable_[at]);
    double exactHighest = v, lowHighest = v, highHighest = v;
    Side side;
    std::size_t q = at;
    // Neither below v nor in doubt, by the least a point can be.
    const auto clear = [&](double least) { return leftwards ? least > v : least >= v; };
    for (;;) {
      if (leftwards ? q == 0 : q + 1 == usable_.size()) return side;  // no lower point: infinite
      q = leftwards ? q - 1 : q + 1;
      // A whole block of points all clear of v in one step (the deepest dips' ridges run over
      // much of the grid).
      const std::size_t block = q / kRidgeBlock;
      if ((leftwards ? q % kRidgeBlock == kRidgeBlock - 1 : q % kRidgeBlock == 0) && clear(blockLeast_[block])) {
        lowHighest = std::max(lowHighest, blockLowMost_[block]);
        highHighest = std::max(highHighest, blockHighMost_[block]);
        q = leftwards ? block * kRidgeBlock : std::min(usable_.size(), (block + 1) * kRidgeBlock) - 1;
        continue;
      }
      const std::size_t i = usable_[q];
      if (known_[i]) {
        const double x = value(i);
        if (leftwards ? x <= v : x < v) break;
        exactHighest = std::max(exactHighest, x);
      } else {
        // A screened point is certainly below v, certainly not, or in doubt: then it is
        // fitted before anything is decided here.
        if (leftwards ? high(i) <= v : high(i) < v) break;
        if (leftwards ? !(low(i) > v) : !(low(i) >= v)) {
          side.doubtful = i;
          side.inDoubt = true;
          return side;
        }
        lowHighest = std::max(lowHighest, low(i));
        highHighest = std::max(highHighest, high(i));
      }
    }
    side.low = std::max(exactHighest, lowHighest);
    side.high = std::max(exactHighest, highHighest);
    side.from = leftwards ? q + 1 : at + 1;
    side.to = leftwards ? at : q;
    return side;
  }

  // The dips (DSP, index) within `cutoff` whose standing findDips decides the same whatever the
  // screened values between are, deepest first; the trials that would settle an undecided one
  // go to `needed`. Every trial within the cutoff that could be a local minimum must be exact.
  void collectUsable() {
    // Only an exact fit that failed leaves the usable points.
    if (!usableChanged_) return;
    usable_.clear();
    usable_.reserve(periods_.size());
    for (std::size_t i = 0; i < periods_.size(); ++i)
      if (usable(i)) usable_.push_back(i);
    usableChanged_ = false;
    candidatesValid_ = false;
    const std::size_t blocks = (usable_.size() + kRidgeBlock - 1) / kRidgeBlock;
    blockLeast_.assign(blocks, kInfinity);
    blockLowMost_.assign(blocks, -kInfinity);
    blockHighMost_.assign(blocks, -kInfinity);
    for (std::size_t block = 0; block < blocks; ++block) summarise(block);
  }

  // The least and most of what the usable points of one block can be (their exact values, or
  // the screen's ranges).
  void summarise(std::size_t block) {
    double least = kInfinity, lowMost = -kInfinity, highMost = -kInfinity;
    for (std::size_t q = block * kRidgeBlock; q < std::min(usable_.size(), (block + 1) * kRidgeBlock); ++q) {
      const std::size_t i = usable_[q];
      least = std::min(least, low(i));
      lowMost = std::max(lowMost, low(i));
      highMost = std::max(highMost, high(i));
    }
    blockLeast_[block] = least;
    blockLowMost_[block] = lowMost;
    blockHighMost_[block] = highMost;
  }

  // Trial i, usable, was just fitted: its block's summary again.
  void refreshBlock(std::size_t i) {
    if (usableChanged_) return;  // summarised afresh before the next use
    const auto at = std::lower_bound(usable_.begin(), usable_.end(), i);
    if (at == usable_.end() || *at != i) return;
    summarise(static_cast<std::size_t>(at - usable_.begin()) / kRidgeBlock);
  }

  std::vector<std::pair<double, std::size_t>> certainDips(double cutoff, std::vector<std::size_t>& needed) {
    collectUsable();
    std::vector<std::pair<double, std::size_t>> dips;
    const double nu = request_.degreesOfFreedom;
    // Only a fitted point can be a certain dip: the fitted ones within the cutoff, in order.
    std::vector<std::size_t> fitted;
    for (const auto& [i, point] : exact_)
      if (usable(i) && !(value(i) > cutoff)) fitted.push_back(i);
    std::sort(fitted.begin(), fitted.end());
    for (const std::size_t i : fitted) {
      const std::size_t at =
          static_cast<std::size_t>(std::lower_bound(usable_.begin(), usable_.end(), i) - usable_.begin());
      if (at == 0 || at + 1 >= usable_.size()) continue;
      const double v = value(i);
      // A local minimum: below the point before, no higher than the one after. A screened
      // neighbour whose range straddles v decides nothing until it is fitted.
      const std::size_t before = usable_[at - 1], after = usable_[at + 1];
      if (!(v < high(before)) || !(v <= high(after))) continue;
      if (!(v < low(before)) || !(v <= low(after))) {
        if (!known_[before] && !(v < low(before))) needed.push_back(before);
        if (!known_[after] && !(v <= low(after))) needed.push_back(after);
        continue;
      }
      const Side left = ridge(at, true), right = ridge(at, false);
      if (left.inDoubt || right.inDoubt) {
        if (left.inDoubt) needed.push_back(left.doubtful);
        if (right.inDoubt) needed.push_back(right.doubtful);
        continue;
      }
      const double threshold = dipThreshold(v, nu);
      const auto stands = [&](double col) {
        const double prominence = col - v;
        return !std::isfinite(prominence) || prominence > threshold;
      };
      const bool least = stands(std::min(left.low, right.low));
      const bool most = stands(std::min(left.high, right.high));
      if (least != most) {
        for (const Side& side : {left, right}) {
          if (side.low == side.high) continue;
          for (std::size_t q = side.from; q < side.to; ++q) {
            const std::size_t j = usable_[q];
            if (!known_[j] && high(j) >= side.low) needed.push_back(j);
          }
        }
        continue;
      }
      if (least) dips.emplace_back(v, i);
    }
    std::stable_sort(dips.begin(), dips.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return dips;
  }

  // The trials fitBottom and bracketAround read around the dip at `lowest`: its nearest fitted
  // neighbours and every point out to the first beyond the band on each side.
  void bottomNeeds(std::size_t lowest, std::vector<std::size_t>& needed) const {
    const double nu = request_.degreesOfFreedom;
    const double s0 = value(lowest) * value(lowest);
    const double band = nu > 0 ? s0 * (1.0 + 4.0 / nu) : s0;
    for (const int direction : {-1, 1}) {
      bool neighbour = false;
      for (std::size_t i = lowest; direction < 0 ? i > 0 : i + 1 < periods_.size();) {
        i = direction < 0 ? i - 1 : i + 1;
        if (!usable(i)) break;
        if (!known_[i]) {
          if (neighbour && low(i) * low(i) > band) break;
          needed.push_back(i);
          break;
        }
        if (neighbour && value(i) * value(i) > band) break;
        neighbour = true;
      }
    }
  }

  const ObservationSet& set_;
  std::span<const double> periods_;
  const ScreenedScanRequest& request_;
  std::vector<ScreenedTrial> screen_;
  ScreenSummary& summary_;
  std::vector<bool> known_;
  std::unordered_map<std::size_t, ScanPoint> exact_;  // the few trials fitted exactly
  std::vector<std::size_t> usable_;
  bool usableChanged_ = true;
  // Of each block of kRidgeBlock usable points: the least any can be, the most of their least
  // and of their most.
  static constexpr std::size_t kRidgeBlock = 64;
  std::vector<double> blockLeast_, blockLowMost_, blockHighMost_;
  std::vector<std::size_t> candidates_;
  double candidateCutoff_ = 0.0;
  bool candidatesValid_ = false;
  double bound_ = 0.0;
  bool checking_ = false;
  bool widened_ = false;
  bool sound_ = true;
};

}  // namespace

std::optional<bool> screenedReaches(const ObservationSet& set, std::span<const double> periods,
                                    const ScreenedScanRequest& request, float dsp, bool& stopped) {
  stopped = false;
  if (periods.size() < request.fewestTrials || !screenable(set, request.order)) return std::nullopt;
  std::vector<ScreenedTrial> screen = screenTrials(set, periods, request.order, request.workers, [&](std::size_t done) {
    stopped = request.progress && !request.progress(done);
    return !stopped;
  });
  if (stopped) return std::nullopt;
  ScreenSummary summary;
  HybridScan scan(set, periods, request, std::move(screen), summary);
  return scan.reaches(dsp);
}

std::vector<ScanPoint> screenedScan(const ObservationSet& set, std::span<const double> periods,
                                    const ScreenedScanRequest& request, ScreenSummary* summary) {
  ScreenSummary own;
  ScreenSummary& told = summary ? *summary : own;
  told = ScreenSummary{};
  const auto exactly = [&](const std::string& reason) {
    told.screened = false;
    told.reason = reason;
    std::vector<ScanPoint> points;
    points.reserve(periods.size());
    scanTrials(set, periods, request.order, request.workers, [&](const ScanPoint& point) {
      points.push_back(point);
      return !request.progress || request.progress(points.size());
    });
    told.exactFits = points.size();
    return points;
  };
  if (periods.size() < request.fewestTrials) return exactly("a grid this small is fitted exactly");
  if (!screenable(set, request.order)) return exactly("this order or data cannot be screened");
  bool stopped = false;
  std::size_t screened = 0;
  std::vector<ScreenedTrial> screen = screenTrials(set, periods, request.order, request.workers, [&](std::size_t done) {
    screened = done;
    stopped = request.progress && !request.progress(done);
    return !stopped;
  });
  if (stopped) {
    // What was screened, as an interrupted exact scan keeps what it fitted; the trials the
    // screen could not vouch for fitted exactly. Nothing of it was checked.
    told.reason = "stopped while screening";
    std::vector<ScanPoint> points(screened);
    std::vector<double> doubtful;
    for (std::size_t i = 0; i < screened; ++i) {
      ScanPoint& point = points[i];
      point.period = periods[i];
      point.order = request.order;
      point.exact = false;
      point.dsp = static_cast<float>(screen[i].dsp);
      point.pe = static_cast<float>(static_cast<double>(point.dsp) * set.weightedMeanError);
      if (!screen[i].trusted) doubtful.push_back(periods[i]);
    }
    const std::vector<ScanPoint> fits = scanPeriods(set, doubtful, request.order, request.workers);
    told.exactFits = fits.size();
    for (std::size_t i = 0, k = 0; i < screened; ++i)
      if (!screen[i].trusted) points[i] = fits[k++];
    return points;
  }
  if (request.alterScreen) request.alterScreen(screen);
  HybridScan scan(set, periods, request, std::move(screen), told);
  if (!scan.run()) {
    const std::string reason = told.reason;
    const double deviation = told.largestDeviation;
    std::vector<ScanPoint> points = exactly(reason);
    told.largestDeviation = deviation;
    return points;
  }
  told.screened = true;
  return scan.points();
}

}  // namespace lcfit::analysis
