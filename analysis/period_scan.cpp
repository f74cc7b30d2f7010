#include "analysis/period_scan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "analysis/fit_status.h"
#include "fit/fit_pipeline.h"
#include "fit/split_pool.h"

namespace lcfit::analysis {

ScanPoint pointOf(double period, std::int32_t order, const TrialFit& fit) {
  ScanPoint point;
  point.period = period;
  point.order = order;
  point.status = fit.status;
  point.tablesTooLarge = fit.tablesTooLarge;
  if (point.fitted()) {
    point.dsp = fit.DSP;
    point.pe = fit.PE;
    point.chiSquare = fit.residualSumOfSquares;
  }
  return point;
}

namespace {

// Fits runs of consecutive trial periods a few at a time, together (fitTrials), in tables of its
// own, and hands on each point in period order.
class TogetherFits {
 public:
  TogetherFits(const ObservationSet& set, std::int32_t order)
      : set_(set), order_(order), width_(fitsTogether(set, order)), tables_(width_), fits_(width_) {
    for (std::size_t i = 0; i < width_; ++i) {
      tablePointers_.push_back(&tables_[i]);
      fitPointers_.push_back(&fits_[i]);
    }
    trials_.reserve(width_);
  }

  // Fits periods[first, last) (numbered from first + 1) and calls take(i, point) for each in
  // order, until take returns false; returns how many were taken.
  template <class Take>
  std::size_t fit(std::span<const double> periods, std::size_t first, std::size_t last, const Take& take) {
    const float tolerance = kScanRankTolerance;
    std::size_t taken = 0;
    for (std::size_t start = first; start < last; start += width_) {
      const std::size_t n = std::min(width_, last - start);
      trials_.clear();
      for (std::size_t i = start; i < start + n; ++i) {
        trials_.push_back(Trial{.step = static_cast<std::int32_t>(i + 1), .fitOrder = order_, .period = periods[i],
                                .solverTolerance = tolerance});
      }
      fitTrials(set_, trials_, std::span(tablePointers_).first(n), std::span(fitPointers_).first(n));
      for (std::size_t j = 0; j < n; ++j) {
        ++taken;
        if (!take(start + j, pointOf(periods[start + j], order_, fits_[j]))) return taken;
      }
    }
    return taken;
  }

 private:
  const ObservationSet& set_;
  std::int32_t order_;
  std::size_t width_;
  std::vector<FitTables> tables_;
  std::vector<TrialFit> fits_;
  std::vector<FitTables*> tablePointers_;
  std::vector<TrialFit*> fitPointers_;
  std::vector<Trial> trials_;
};

// Workers claim blocks of consecutive trials, each fitting in tables of its own; the caller's
// thread hands the points on block by block in trial order as soon as the block it waits for is
// done. Blocks keep the hand-off cost per fit small beside fits of a few microseconds.
class BlockScan {
 public:
  BlockScan(const ObservationSet& set, std::span<const double> periods, std::int32_t order, std::size_t blockSize)
      : set_(set), periods_(periods), order_(order), blockSize_(blockSize),
        blocks_((periods.size() + blockSize - 1) / blockSize), done_(blocks_, false), points_(periods.size()) {}

  void work() {
    // The fits run side by side already: a large one keeps its kernels on this thread.
    const NoSplitting alongsideOthers;
    TogetherFits fits(set_, order_);
    for (;;) {
      const std::size_t block = next_.fetch_add(1);
      if (block >= blocks_ || stopping_.load()) return;
      try {
        const std::size_t end = std::min(periods_.size(), (block + 1) * blockSize_);
        fits.fit(periods_, block * blockSize_, end, [this](std::size_t i, const ScanPoint& point) {
          points_[i] = point;
          return true;
        });
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stopping_.store(true);
      }
      {
        std::lock_guard lock(mutex_);
        done_[block] = true;
      }
      blockDone_.notify_all();
    }
  }

  std::size_t handOn(const ScanSink& sink) {
    std::size_t taken = 0;
    for (std::size_t block = 0; block < blocks_; ++block) {
      {
        std::unique_lock lock(mutex_);
        blockDone_.wait(lock, [&] { return done_[block] || failure_; });
        if (failure_) break;
      }
      const std::size_t end = std::min(periods_.size(), (block + 1) * blockSize_);
      for (std::size_t i = block * blockSize_; i < end; ++i) {
        ++taken;
        if (!sink(points_[i])) {
          stop();
          return taken;
        }
      }
    }
    stop();
    return taken;
  }

  void stop() {
    stopping_.store(true);
    blockDone_.notify_all();
  }

  void rethrow() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  const ObservationSet& set_;
  std::span<const double> periods_;
  std::int32_t order_;
  std::size_t blockSize_;
  std::size_t blocks_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable blockDone_;
  std::vector<bool> done_;  // guarded by mutex_
  std::exception_ptr failure_;  // guarded by mutex_
  std::vector<ScanPoint> points_;  // each written by the worker of its block before done_
};

}  // namespace

std::size_t scanTrials(const ObservationSet& set, std::span<const double> periods, std::int32_t order,
                       std::int32_t workers, const ScanSink& sink) {
  if (periods.empty()) return 0;
  // Memory caps the workers as for a dialogue run: a plan of one trial per worker sizes them.
  const std::size_t used = static_cast<std::size_t>(std::min<std::int64_t>(
      workersForRun(std::max(workers, 1), set,
                    planTrials(std::vector<Trial>(static_cast<std::size_t>(std::max(workers, 1)),
                                                  Trial{.step = 1, .fitOrder = order, .period = periods[0],
                                                        .solverTolerance = 0.0f}))),
      static_cast<std::int64_t>(periods.size())));
  if (used <= 1) {
    // The plain order: every fit on the caller's thread (a few together) right before it is
    // handed on.
    TogetherFits fits(set, order);
    return fits.fit(periods, 0, periods.size(), [&sink](std::size_t, const ScanPoint& point) { return sink(point); });
  }
  const std::size_t blockSize = std::clamp<std::size_t>(periods.size() / (used * 16), 1, 256);
  BlockScan scan(set, periods, order, blockSize);
  std::size_t taken = 0;
  const auto handOn = [&] {
    try {
      taken = scan.handOn(sink);
    } catch (...) {
      scan.stop();
      throw;
    }
  };
  // On the threads kept from the scans before, unless another job has them.
  if (!runBeside(used, [&scan](std::size_t) { scan.work(); }, handOn)) {
    std::vector<std::jthread> pool;
    pool.reserve(used);
    try {
      for (std::size_t w = 0; w < used; ++w) pool.emplace_back([&scan] { scan.work(); });
      handOn();
    } catch (...) {
      scan.stop();
      throw;  // the threads are joined on the way out
    }
  }
  scan.rethrow();
  return taken;
}

std::vector<ScanPoint> scanPeriods(const ObservationSet& set, std::span<const double> periods,
                                   std::int32_t order, std::int32_t workers) {
  std::vector<ScanPoint> points;
  points.reserve(periods.size());
  scanTrials(set, periods, order, workers, [&points](const ScanPoint& point) {
    points.push_back(point);
    return true;
  });
  return points;
}

TrialFit fitAt(const ObservationSet& set, double period, std::int32_t order) {
  FitTables tables;
  TrialFit fit;
  fitTrial(set, Trial{.step = 1, .fitOrder = order, .period = period, .solverTolerance = kScanRankTolerance},
           tables, fit);
  return fit;
}

}  // namespace lcfit::analysis
