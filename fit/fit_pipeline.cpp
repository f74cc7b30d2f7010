#include "fit/fit_pipeline.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "fit/memory_probe.h"
#include "fit/signals_held.h"
#include "fit/split_pool.h"

namespace lcfit {

namespace {

// Fits the trials (together where they can be: fitTrials) and renders their texts; a period
// that is not positive is never fitted (the run ends there), and its text stays unrendered.
void computeTrials(const ObservationSet& set, std::span<const Trial> trials, std::span<FitTables* const> tables,
                   const RenderFit& render, std::span<TrialFit* const> fits, std::span<FitText* const> texts) {
  for (FitText* text : texts) text->rendered = false;
  std::size_t count = 0;
  while (count < trials.size() && trials[count].period > 0.0) ++count;
  fitTrials(set, trials.first(count), tables.first(count), fits.first(count));
  if (!render) return;
  for (std::size_t i = 0; i < count; ++i) render(trials[i], *fits[i], *texts[i]);
}

// The tables of one worker, for the trials it fits together: the first may be the caller's.
class WorkerTables {
 public:
  explicit WorkerTables(FitTables& first) : first_(&first) {}
  WorkerTables(WorkerTables&&) = default;
  // Makes `count` tables ready; false (and only those made before) when memory runs short.
  bool reserve(std::size_t count, std::int64_t rows, std::int64_t columns) {
    if (!reserveFitTables(*first_, rows, columns)) return false;
    pointers_.assign(1, first_);
    try {
      while (pointers_.size() < count) {
        FitTables& more = more_.emplace_back();
        if (!reserveFitTables(more, rows, columns)) {
          more_.pop_back();
          break;
        }
        pointers_.push_back(&more);
      }
    } catch (const std::bad_alloc&) {
    }
    return true;
  }
  std::span<FitTables* const> all() const { return pointers_; }

 private:
  FitTables* first_;
  std::deque<FitTables> more_;  // a deque keeps them in place
  std::vector<FitTables*> pointers_;
};

void runInOrder(const ObservationSet& set, FitPlan& plan, FitTables& tables, std::size_t together,
                const RenderFit& render, const TakeFits& take) {
  WorkerTables own(tables);
  own.reserve(together, set.NTOT(), std::max<std::int64_t>(set.NLC(), set.NLC() + 2 * std::int64_t{largestOrderLeft(plan)}));
  const std::size_t width = std::max<std::size_t>(1, std::min(together, own.all().size()));
  std::vector<Trial> trials;
  std::vector<TrialFit> fits(width);
  std::vector<FitText> texts(width);
  std::vector<TrialFit*> fitPointers;
  std::vector<FitText*> textPointers;
  std::vector<FitTables*> tablePointers(own.all().begin(), own.all().end());
  tablePointers.resize(width, &tables);
  for (std::size_t i = 0; i < width; ++i) {
    fitPointers.push_back(&fits[i]);
    textPointers.push_back(&texts[i]);
  }
  for (;;) {
    // The next few trials are fitted together and then taken one by one; those after a trial
    // that ends the run are dropped unseen.
    trials.clear();
    while (trials.size() < width) {
      const std::optional<Trial> trial = nextTrial(plan);
      if (!trial) break;
      trials.push_back(*trial);
    }
    if (trials.empty()) return;
    const std::size_t n = trials.size();
    computeTrials(set, trials, std::span(tablePointers).first(n), render, std::span(fitPointers).first(n),
                  std::span(textPointers).first(n));
    for (std::size_t i = 0; i < n; ++i) {
      const ComputedTrial computed{&trials[i], &fits[i], &texts[i]};
      if (!take(std::span(&computed, 1))) return;
    }
  }
}

std::int64_t tableBytes(std::int64_t rows, std::int64_t columns) {
  return static_cast<std::int64_t>(sizeof(float)) * (rows * columns + rows + 3 * columns);
}

// One computed trial waiting to be taken. A slot belongs to the worker that claimed it until
// `ready` is set, and to the taking thread from then until it moves `taken` past the slot.
struct Slot {
  std::int64_t index = -1;  // position of the trial in the run, from 0
  bool ready = false;
  Trial trial;
  TrialFit fit;
  FitText text;
  std::exception_ptr error;
};

class Pipeline {
 public:
  Pipeline(const ObservationSet& set, FitPlan plan, std::int32_t workers, std::size_t together,
           const RenderFit& render)
      : set_(set),
        render_(render),
        together_(std::max<std::size_t>(1, together)),
        plan_(std::move(plan)),
        slots_(std::max<std::size_t>(8, 8 * together_) * static_cast<std::size_t>(workers)) {}

  ~Pipeline() { stop(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Makes tables for up to `workers` workers, each for `rows` x `columns`, the first worker's
  // (firstTables) first. A worker whose tables do not fit in the memory the process may use (a
  // limit such as ulimit -v), or would leave no room for one more such table, the stacks of the
  // threads before it and the rest of the run, is not made: the run goes on with those that
  // are, giving the same bits. Every worker's tables are made before any worker starts: one
  // started early would take a core from the thread making the rest. False when not even one
  // could be made.
  bool makeTables(std::int32_t workers, FitTables& firstTables, std::int64_t rows, std::int64_t columns) {
    WorkerTables first(firstTables);
    if (!first.reserve(together_, rows, columns) || !roomForAnother(rows, columns, 0)) return false;
    try {
      workerTables_.emplace_back(std::move(first));
      for (std::int32_t w = 1; w < workers; ++w) {
        // Made apart first, so that the tables of a worker that is not made are freed.
        FitTables own;
        if (!reserveFitTables(own, rows, columns)) break;
        WorkerTables tables(ownTables_.emplace_back(std::move(own)));
        if (!tables.reserve(together_, rows, columns) || !roomForAnother(rows, columns, w)) {
          ownTables_.pop_back();
          break;
        }
        workerTables_.emplace_back(std::move(tables));
      }
    } catch (const std::bad_alloc&) {
    }
    return true;
  }

  // Runs the workers and takes their fits in order (takeInOrder) until the run ends. The taking
  // thread is the first worker (with the caller's tables); the others are the threads kept from
  // earlier runs and scans (fit/split_pool.h) unless another job has them, then threads of the
  // run's own, as many as the system gives.
  void run(const TakeFits& take) {
    const auto taking = [&] {
      // The workers end once the taking does, however it ends.
      struct Release {
        Pipeline& pipeline;
        ~Release() { pipeline.release(); }
      } release{*this};
      takeInOrder(take, workerTables_.front().all());
    };
    const std::size_t others = workerTables_.size() - 1;
    if (runBeside(others, [this](std::size_t w) { work(workerTables_[w + 1].all()); }, taking)) return;
    // Ctrl-C and the like go to the taking thread, which decides what they end.
    {
      const ProgramSignalsHeld held;
      try {
        for (std::size_t w = 1; w < workerTables_.size(); ++w) {
          threads_.emplace_back([this, w] { work(workerTables_[w].all()); });
        }
      } catch (const std::system_error&) {
        // The system gave fewer threads than asked for: the run goes on with those it has.
      } catch (const std::bad_alloc&) {
      }
    }
    // The tables of workers that did not start are freed for the rest of the run.
    while (workerTables_.size() > threads_.size() + 1) {
      workerTables_.pop_back();
      ownTables_.pop_back();
    }
    taking();
  }

  // Takes the fits in order. The taking thread is one of the workers too, in `ownTables`: while
  // the oldest trial is not ready it fits the next ones itself, so that a run on every core
  // needs no thread beyond them (a writer sharing a core with a worker halved that worker's pace).
  void takeInOrder(const TakeFits& take, std::span<FitTables* const> ownTables) {
    const std::size_t workers = workerTables_.size();
    const NoSplitting alongsideOthers;
    Group group;
    // Four trials per worker at most, however many each fits together.
    const std::int64_t longestRun =
        std::min<std::int64_t>(wakeWhenFree(), 4 * static_cast<std::int64_t>(workers));
    std::vector<ComputedTrial> run;
    run.reserve(static_cast<std::size_t>(longestRun));
    for (std::int64_t index = 0;;) {
      std::int64_t end = index + 1;
      {
        std::unique_lock lock(mutex_);
        while (!readyAt(index) && !(planEnded_ && index >= claimed_)) {
          if (!planEnded_ && slotFree()) {
            (void)fitNextTrials(lock, ownTables, group);
            continue;
          }
          resultReady_.wait(lock);
        }
        if (!readyAt(index)) return;  // every step was taken
        // The trials ready behind it go along, up to half the slots: the workers go on filling
        // the other half while these are written.
        while (end - index < longestRun && end < claimed_ && readyAt(end)) ++end;
      }
      run.clear();
      for (std::int64_t i = index; i < end; ++i) {
        const Slot& slot = slotAt(i);
        if (slot.error) {
          // The trials before the failed fit are taken first; it ends the run next time round.
          if (run.empty()) std::rethrow_exception(slot.error);
          end = i;
          break;
        }
        run.push_back(ComputedTrial{&slot.trial, &slot.fit, &slot.text});
      }
      const bool more = take(std::span<const ComputedTrial>(run));
      bool wake = false;
      {
        std::lock_guard lock(mutex_);
        taken_ = end;
        // Workers wait here only when every slot is claimed, so the writing stage is the
        // slower one: waking one of them per slot taken, or all of them at once, would cost
        // the writer a wake-up per worker. Once half the slots are free it wakes one, which
        // wakes the next (see work()), long before the writer could run short of trials.
        wake = waitingWorkers_ > 0 &&
               taken_ + static_cast<std::int64_t>(slots_.size()) - claimed_ >= wakeWhenFree();
      }
      if (wake) slotFree_.notify_one();
      if (!more) return;
      index = end;
    }
  }

  // Ends the workers (those running finish their fits first) and waits for the run's own.
  void stop() {
    release();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  void release() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    slotFree_.notify_all();
  }

  // Room, besides the tables just made, for one more such table, for the stacks of the
  // `threadsBefore` threads to start before this worker's and of its own, and for what the rest
  // of the run allocates.
  static bool roomForAnother(std::int64_t rows, std::int64_t columns, std::int32_t threadsBefore) {
    constexpr std::int64_t kThreadAndTheRest = std::int64_t{32} << 20;
    const std::int64_t stacks = static_cast<std::int64_t>(threadStackBytes()) * threadsBefore;
    const std::int64_t bytes = tableBytes(rows, columns) + kThreadAndTheRest + stacks;
    if (bytes <= 0 || static_cast<std::uint64_t>(bytes) > std::numeric_limits<std::size_t>::max() / 2) return false;
    return roomToAllocate(static_cast<std::size_t>(bytes));
  }

  // The stack a thread of the run gets: the system's default.
  static std::size_t threadStackBytes() {
    static const std::size_t bytes = [] {
      std::size_t size = std::size_t{8} << 20;
      pthread_attr_t attributes;
      if (pthread_getattr_default_np(&attributes) == 0) {
        (void)pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
      }
      return size;
    }();
    return bytes;
  }

  // The trials one thread has claimed, and where their results go.
  struct Group {
    std::vector<Trial> trials;
    std::vector<Slot*> slots;
    std::vector<TrialFit*> fits;
    std::vector<FitText*> texts;
  };

  // Bounded lookahead: a trial is claimed only when its slot has been taken. Under the lock.
  bool slotFree() const { return claimed_ < taken_ + static_cast<std::int64_t>(slots_.size()); }

  void work(std::span<FitTables* const> tables) {
    // The fits run side by side already: a large one keeps its kernels on this thread.
    const NoSplitting alongsideOthers;
    Group group;
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto mayGoOn = [&] { return stopping_ || planEnded_ || slotFree(); };
      if (!mayGoOn()) {
        ++waitingWorkers_;
        slotFree_.wait(lock, mayGoOn);
        --waitingWorkers_;
      }
      if (stopping_ || planEnded_ || !fitNextTrials(lock, tables, group)) return;
    }
  }

  // Claims the next trials (up to one per table, in consecutive slots), fits them together with
  // the lock free, and marks them ready. False when the plan has ended. Under the lock, with a
  // slot free and the run going on.
  bool fitNextTrials(std::unique_lock<std::mutex>& lock, std::span<FitTables* const> tables, Group& group) {
    group.trials.clear();
    group.slots.clear();
    group.fits.clear();
    group.texts.clear();
    const std::int64_t first = claimed_;
    while (group.trials.size() < tables.size() && slotFree()) {
      const std::optional<Trial> trial = nextTrial(plan_);
      if (!trial) {
        planEnded_ = true;
        break;
      }
      const std::int64_t index = claimed_++;
      Slot& slot = slotAt(index);
      slot.index = index;
      slot.ready = false;
      slot.trial = *trial;
      slot.error = nullptr;
      group.trials.push_back(*trial);
      group.slots.push_back(&slot);
      group.fits.push_back(&slot.fit);
      group.texts.push_back(&slot.text);
    }
    if (group.trials.empty()) {
      lock.unlock();
      resultReady_.notify_all();
      slotFree_.notify_all();
      lock.lock();
      return false;
    }
    // A worker woken for free slots passes the wake-up on while slots are left, so the
    // workers waiting are woken one after another, each by the one before.
    const bool wakeNext = waitingWorkers_ > 0 && (planEnded_ || slotFree());
    const bool ended = planEnded_;
    lock.unlock();
    if (ended) {
      resultReady_.notify_all();
      slotFree_.notify_all();
    } else if (wakeNext) {
      slotFree_.notify_one();
    }
    try {
      computeTrials(set_, group.trials, tables.first(group.trials.size()), render_, group.fits, group.texts);
    } catch (...) {
      // Which of them failed is not known: the run ends at the first.
      for (Slot* slot : group.slots) slot->error = std::current_exception();
    }
    lock.lock();
    for (Slot* slot : group.slots) slot->ready = true;
    // The taking thread waits for the oldest trial not yet taken, and only for that one; it
    // is woken with the lock free, so that it need not wait for it at once.
    if (first <= taken_ && taken_ < claimed_) {
      lock.unlock();
      resultReady_.notify_one();
      lock.lock();
    }
    return !ended;
  }

  Slot& slotAt(std::int64_t index) { return slots_[static_cast<std::size_t>(index) % slots_.size()]; }
  // Under the lock.
  bool readyAt(std::int64_t index) {
    const Slot& slot = slotAt(index);
    return slot.index == index && slot.ready;
  }

  // Free slots at which waiting workers are woken; never more than all of them, so that the
  // writer cannot wait for a trial nobody was woken to claim.
  std::int64_t wakeWhenFree() const { return std::max<std::int64_t>(1, static_cast<std::int64_t>(slots_.size()) / 2); }

  const ObservationSet& set_;
  const RenderFit& render_;
  const std::size_t together_;  // trials a worker fits together
  std::mutex mutex_;
  std::condition_variable slotFree_;     // a slot was taken, or the run stops
  std::condition_variable resultReady_;  // a slot became ready, or the plan ended
  FitPlan plan_;                         // guarded by mutex_
  // Eight groups of trials fitted together ahead per worker: a worker slowed for a moment (or
  // the writer, which shares the cores) then holds the others up less often, as the oldest
  // trial must be taken before its slot is claimed again.
  std::vector<Slot> slots_;
  std::int64_t claimed_ = 0;             // trials handed to workers
  std::int64_t taken_ = 0;               // trials taken in order
  std::int32_t waitingWorkers_ = 0;      // workers waiting for a free slot
  bool planEnded_ = false;
  bool stopping_ = false;
  std::deque<FitTables> ownTables_;  // of the workers after the first; a deque keeps them in place
  std::deque<WorkerTables> workerTables_;
  std::vector<std::thread> threads_;
};


// The design columns of the widest table a fit of the plan can use: a fit of more parameters
// than observations is refused before its tables are made.
std::int64_t widestTable(const ObservationSet& set, const FitPlan& plan) {
  const std::int64_t order = std::max<std::int64_t>(largestOrderLeft(plan), 0);
  return std::max<std::int64_t>(set.NLC(), std::min<std::int64_t>(set.NLC() + 2 * order, set.NTOT()));
}

}  // namespace

void runPipeline(const ObservationSet& set, FitPlan plan, std::int32_t workers, FitTables& tables,
                 const RenderFit& render, const TakeFit& take) {
  runPipelineInRuns(set, std::move(plan), workers, tables, render,
                    [&take](std::span<const ComputedTrial> run) {
                      for (const ComputedTrial& c : run) {
                        if (!take(*c.trial, *c.fit, *c.text)) return false;
                      }
                      return true;
                    });
}

void runPipelineInRuns(const ObservationSet& set, FitPlan plan, std::int32_t workers, FitTables& tables,
                       const RenderFit& render, const TakeFits& take) {
  const std::size_t together = fitsTogether(set, std::max(largestOrderLeft(plan), 0));
  if (workers <= 1) {
    runInOrder(set, plan, tables, together, render, take);
    return;
  }
  const std::int64_t columns = widestTable(set, plan);
  Pipeline pipeline(set, plan, workers, together, render);
  if (!pipeline.makeTables(workers, tables, set.NTOT(), columns)) {
    runInOrder(set, plan, tables, together, render, take);
    return;
  }
  pipeline.run(take);
}

std::int32_t fitWorkerCount() {
  if (const char* text = std::getenv("LCFIT_THREADS")) {
    const std::string_view value(text);
    std::int32_t count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // More threads than this would only wait on each other.
    constexpr std::int32_t kMostWorkers = 1024;
    if (error == std::errc{} && end == value.data() + value.size() && count >= 1) {
      return std::min(count, kMostWorkers);
    }
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
  return static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

std::int32_t workersForRun(std::int32_t workers, const ObservationSet& set, const FitPlan& plan) {
  std::int64_t count = std::min<std::int64_t>(workers, std::max(plan.steps - plan.step, 0));
  const std::int64_t lastOrder = largestOrderLeft(plan);
  const std::int64_t columns =
      std::max<std::int64_t>(set.NLC() + 2 * std::max(lastOrder, std::int64_t{0}), set.NLC());
  const std::int64_t bytes = tableBytes(set.NTOT(), std::min<std::int64_t>(columns, set.NTOT() + 1));
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0 && bytes > 0) {
    const std::int64_t halfMemory = std::int64_t{pages} / 2 * pageSize;
    count = std::min(count, std::max<std::int64_t>(1, halfMemory / bytes));
  }
  return static_cast<std::int32_t>(std::max<std::int64_t>(count, 1));
}

}  // namespace lcfit
