#include "fit/split_pool.h"

#include <cxxabi.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "fit/memory_probe.h"
#include "fit/signals_held.h"

// The handlers that let a thread's forced unwinding (pthread_exit) pass bind a reference to an
// exception object that unwinding does not have, as the C library's and the C++ runtime's own
// handlers do; the sanitizers' null check would report each such binding.
#define LCFIT_LETS_FORCED_UNWIND_PASS __attribute__((no_sanitize("null")))

namespace lcfit {

namespace {

thread_local bool noSplitting = false;
// Set on the thread whose job holds the pool: what it calls meanwhile (a sink, a writer) finds
// the pool busy rather than asking a lock it holds already.
thread_local bool holdingThePool = false;

// The pool's turn, taken only when free and never twice by one thread.
class Turn {
 public:
  explicit Turn(std::mutex& turn) : lock_(turn, std::defer_lock) {
    if (!holdingThePool && lock_.try_lock()) holdingThePool = true;
  }
  ~Turn() {
    if (lock_.owns_lock()) holdingThePool = false;
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  bool taken() const { return lock_.owns_lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

// One job at a time: a caller that finds the pool busy does without it. The job lives on the
// caller's stack; its parts are claimed by index, by the pool's threads (and, for a split, by
// the caller), and the caller returns only once every part is done and no thread holds the job
// any more.
class SplitPool {
 public:
  LCFIT_LETS_FORCED_UNWIND_PASS
  void run(std::size_t parts, const std::function<void(std::size_t)>& part) {
    const Turn turn(turn_);
    if (!turn.taken()) {
      runHere(parts, part);
      return;
    }
    grow(parts - 1);
    Job job;
    job.part = &part;
    job.parts = parts;
    job.unfinished = parts;
    start(job);
    try {
      runParts(job);
    } catch (abi::__forced_unwind&) {
      // The parts no thread has claimed are dropped (there may be no thread to run them).
      for (std::size_t p = job.next.fetch_add(1); p < job.parts; p = job.next.fetch_add(1)) {
        std::lock_guard lock(mutex_);
        --job.unfinished;
      }
      waitForParts(job);
      throw;
    }
    finish(job);
  }

  LCFIT_LETS_FORCED_UNWIND_PASS
  bool runBeside(std::size_t workers, const std::function<void(std::size_t)>& work, const std::function<void()>& beside) {
    const Turn turn(turn_);
    if (!turn.taken()) return false;
    grow(workers);
    if (threads_.empty()) return false;
    Job job;
    job.part = &work;
    job.parts = workers;
    job.unfinished = workers;
    start(job);
    std::exception_ptr error;
    try {
      beside();
    } catch (abi::__forced_unwind&) {
      // The thread is being ended (pthread_exit, pthread_cancel: Python ends a daemon thread so
      // at exit): its unwinding must go on, and no catch-all may keep it, once the job on this
      // stack is no thread's any more.
      waitForParts(job);
      throw;
    } catch (...) {
      error = std::current_exception();
    }
    finish(job, error);
    return true;
  }

 private:
  struct Job {
    const std::function<void(std::size_t)>* part = nullptr;
    std::size_t parts = 0;
    std::atomic<std::size_t> next{0};
    std::size_t unfinished = 0;  // under mutex_, as the rest below
    int holders = 0;             // pool threads working on the job
    std::exception_ptr error;
  };

  // Every part on this thread, in turn; the first exception once all have ended.
  LCFIT_LETS_FORCED_UNWIND_PASS
  static void runHere(std::size_t parts, const std::function<void(std::size_t)>& part) {
    std::exception_ptr error;
    for (std::size_t p = 0; p < parts; ++p) {
      try {
        part(p);
      } catch (abi::__forced_unwind&) {
        throw;  // the thread is being ended: the parts left are no one's any more
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
    if (error) std::rethrow_exception(error);
  }

  void start(Job& job) {
    {
      std::lock_guard lock(mutex_);
      job_ = &job;
      ++generation_;
    }
    wake_.notify_all();
  }

  // Waits until every part is done and no thread holds the job any more, then rethrows `first`
  // or else the parts' first exception.
  void finish(Job& job, std::exception_ptr first = nullptr) {
    waitForParts(job);
    if (first) std::rethrow_exception(first);
    if (job.error) std::rethrow_exception(job.error);
  }

  void waitForParts(Job& job) {
    std::unique_lock lock(mutex_);
    // The job stays posted until its parts are done: none may be left to a thread that has not
    // woken yet (a scan's caller runs none of them).
    finished_.wait(lock, [&] { return job.unfinished == 0 && job.holders == 0; });
    job_ = nullptr;
  }

  // Starts threads up to `count`, with the signals the program handles blocked, so that they
  // reach the thread that decides what a Ctrl-C ends. Fewer threads are fine: none where the
  // memory the process may use (a limit such as ulimit -v) would not also hold their stacks and
  // as much again for the rest of the run.
  void grow(std::size_t count) {
    if (threads_.size() >= count) return;
    if (!roomFor(count - threads_.size())) return;
    const ProgramSignalsHeld held;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    while (threads_.size() < count) {
      pthread_t thread;
      if (pthread_create(&thread, &attributes, &SplitPool::begin, this) != 0) break;
      threads_.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
  }

  static bool roomFor(std::size_t threads) {
    return roomToAllocate(2 * threads * kStackBytes + (std::size_t{16} << 20));
  }

  static void* begin(void* self) {
    static_cast<SplitPool*>(self)->work();
    return nullptr;
  }

  void work() {
    noSplitting = true;
    std::unique_lock lock(mutex_);
    // From 0, not from the job posted when it started: a thread started for that job takes it
    // too.
    std::uint64_t seen = 0;
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      Job* job = job_;
      if (job == nullptr) continue;  // done before this thread woke
      ++job->holders;
      lock.unlock();
      runParts(*job);
      lock.lock();
      if (--job->holders == 0 && job->unfinished == 0) finished_.notify_all();
    }
  }

  // Claims and runs parts of the job until none is left.
  LCFIT_LETS_FORCED_UNWIND_PASS
  void runParts(Job& job) {
    for (std::size_t p = job.next.fetch_add(1); p < job.parts; p = job.next.fetch_add(1)) {
      std::exception_ptr error;
      try {
        (*job.part)(p);
      } catch (abi::__forced_unwind&) {
        // The caller's thread is being ended: its part counts as done, and run() waits for the
        // others before the unwinding goes on.
        std::lock_guard lock(mutex_);
        if (--job.unfinished == 0 && job.holders == 0) finished_.notify_all();
        throw;
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard lock(mutex_);
      if (error && !job.error) job.error = error;
      if (--job.unfinished == 0 && job.holders == 0) finished_.notify_all();
    }
  }

  std::mutex turn_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  // The kernels need little stack: far less than a thread's default, which a limit on the
  // address space would count in full.
  static constexpr std::size_t kStackBytes = std::size_t{1} << 20;

  std::vector<pthread_t> threads_;
  Job* job_ = nullptr;
  std::uint64_t generation_ = 0;
};

// The pool of this process, never destroyed: at exit the system ends its waiting threads all at
// once, where joining them (each freeing its tables) had cost every run some milliseconds. A
// child made by fork() has none of its parent's threads, so it starts a pool of its own (the
// parent's is left as it is, never used again).
SplitPool& pool() {
  static std::mutex guard;
  static pid_t owner = 0;
  static SplitPool* current = nullptr;
  std::lock_guard lock(guard);
  if (current == nullptr || owner != ::getpid()) {
    current = std::make_unique<SplitPool>().release();
    owner = ::getpid();
  }
  return *current;
}

}  // namespace

bool runBeside(std::size_t workers, const std::function<void(std::size_t)>& work,
               const std::function<void()>& beside) {
  if (workers == 0) {
    beside();
    return true;
  }
  return pool().runBeside(workers, work, beside);
}

void runInParts(std::size_t parts, const std::function<void(std::size_t)>& part) {
  if (parts == 0) return;
  if (parts == 1) {
    part(0);
    return;
  }
  pool().run(parts, part);
}

NoSplitting::NoSplitting() : previous_(noSplitting) { noSplitting = true; }
NoSplitting::~NoSplitting() { noSplitting = previous_; }

bool splittingAllowed() { return !noSplitting; }

}  // namespace lcfit
