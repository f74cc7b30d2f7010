// The threads that split one large kernel call: every part runs once per job however the jobs
// follow each other and from whichever threads they come, a part's exception reaches the caller
// after all parts ended, and a thread under NoSplitting does not split.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fit/split_pool.h"

namespace lcfit {
namespace {

TEST(SplitPool, EveryPartRunsOnceInEveryJob) {
  for (const std::size_t parts : {1u, 2u, 7u, 40u}) {
    for (int job = 0; job < 200; ++job) {
      std::vector<std::atomic<int>> runs(parts);
      runInParts(parts, [&](std::size_t p) { runs[p].fetch_add(1); });
      for (std::size_t p = 0; p < parts; ++p) ASSERT_EQ(runs[p].load(), 1) << parts << " parts, job " << job;
    }
  }
}

TEST(SplitPool, JobsFromSeveralThreadsTakeTurns) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int job = 0; job < 100; ++job) {
        std::vector<std::atomic<int>> runs(9);
        runInParts(9, [&](std::size_t p) { runs[p].fetch_add(1); });
        for (const auto& r : runs) wrong += r.load() != 1;
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(SplitPool, AnExceptionReachesTheCallerOnceEveryPartEnded) {
  std::atomic<int> ended{0};
  EXPECT_THROW(runInParts(12,
                          [&](std::size_t p) {
                            ended.fetch_add(1);
                            if (p == 5) throw std::runtime_error("part 5");
                          }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 12);
  // The pool goes on serving.
  std::atomic<int> runs{0};
  runInParts(12, [&](std::size_t) { runs.fetch_add(1); });
  EXPECT_EQ(runs.load(), 12);
}

// A scan's workers: the caller runs none of the parts, so threads started for the job must take
// it (each call here asks for more threads than the pool had).
TEST(SplitPool, ThePartsBesideTheCallerRunOnThePoolsThreadsAndTheBusyPoolIsNotWaitedFor) {
  for (const std::size_t workers : {1u, 3u, 8u, 14u}) {
    std::atomic<std::size_t> ran{0};
    std::atomic<bool> onCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    bool allRanBeside = false;
    const bool used = runBeside(
        workers,
        [&](std::size_t) {
          onCaller = onCaller || std::this_thread::get_id() == caller;
          ran.fetch_add(1);
        },
        [&] {
          // Meanwhile the pool is busy: a split runs all its parts here, a second job is refused.
          std::atomic<int> parts{0};
          runInParts(5, [&](std::size_t) { parts.fetch_add(1); });
          EXPECT_EQ(parts.load(), 5);
          EXPECT_FALSE(runBeside(2, [](std::size_t) { ADD_FAILURE() << "ran on a busy pool"; }, [] {}));
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (ran.load() < workers && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
          allRanBeside = ran.load() == workers;
        });
    ASSERT_TRUE(used) << workers;
    EXPECT_TRUE(allRanBeside) << workers << " workers: " << ran.load() << " parts ran while the caller waited";
    EXPECT_FALSE(onCaller.load());
  }
  // An exception of the caller's reaches it once the parts have ended; the pool goes on.
  std::atomic<int> ended{0};
  EXPECT_THROW((void)runBeside(6, [&](std::size_t) { ended.fetch_add(1); }, [] { throw std::runtime_error("beside"); }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 6);
  std::atomic<int> runs{0};
  runInParts(12, [&](std::size_t) { runs.fetch_add(1); });
  EXPECT_EQ(runs.load(), 12);
}

// A caller done at once, while the one thread started for the job has not woken yet: the job
// stays posted for it. (Each test runs in a process of its own, so this is the pool's first job.)
TEST(SplitPool, AJobWhoseCallerIsDoneAtOnceStillHasEveryPartRun) {
  for (const std::size_t workers : {1u, 2u, 15u, 26u}) {
    std::atomic<std::size_t> ran{0};
    ASSERT_TRUE(runBeside(workers, [&](std::size_t) { ran.fetch_add(1); }, [] {}));
    EXPECT_EQ(ran.load(), workers);
  }
}

// A caller's thread ended inside a job (pthread_exit, as Python ends a daemon thread at exit)
// ends by itself once the job's parts are done, and the pool goes on. A catch-all that kept the
// unwinding once aborted the process ("FATAL: exception not rethrown").
TEST(SplitPool, ACallerEndedInsideAJobEndsAloneAndThePoolGoesOn) {
  static std::atomic<int> partsRun{0};
  static pthread_t caller;
  static std::atomic<bool> callerClaimed{false};
  using Entry = void* (*)(void*);
  const Entry endedBeside = [](void*) -> void* {
    runBeside(3, [](std::size_t) { partsRun.fetch_add(1); }, [] { pthread_exit(nullptr); });
    return &partsRun;
  };
  const Entry endedInAPart = [](void*) -> void* {
    // Whichever part the caller's thread claims ends it. The pool's threads hold theirs until
    // then, each one part, and are fewer than the parts (the pool grows to parts - 1 threads, and
    // no job here asks for more): one part is left for the caller.
    caller = pthread_self();
    callerClaimed = false;
    runInParts(64, [](std::size_t) {
      partsRun.fetch_add(1);
      if (pthread_equal(pthread_self(), caller)) {
        callerClaimed = true;
        pthread_exit(nullptr);
      }
      while (!callerClaimed.load()) std::this_thread::yield();
    });
    return &partsRun;
  };
  for (const Entry entry : {endedBeside, endedInAPart}) {
    partsRun = 0;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, entry, nullptr), 0);
    void* returned = &partsRun;
    ASSERT_EQ(pthread_join(thread, &returned), 0);
    EXPECT_EQ(returned, nullptr) << "the thread returned rather than being ended";
    // Every part ran but those of the split that no thread had claimed when its caller ended.
    EXPECT_GE(partsRun.load(), entry == endedBeside ? 3 : 1);
    std::atomic<int> after{0};
    runInParts(5, [&](std::size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 5);
  }
}

TEST(SplitPool, NoSplittingHoldsOnItsThreadOnly) {
  EXPECT_TRUE(splittingAllowed());
  {
    const NoSplitting outer;
    EXPECT_FALSE(splittingAllowed());
    {
      const NoSplitting inner;
      EXPECT_FALSE(splittingAllowed());
    }
    EXPECT_FALSE(splittingAllowed());
    bool elsewhere = false;
    std::thread([&] { elsewhere = splittingAllowed(); }).join();
    EXPECT_TRUE(elsewhere);
  }
  EXPECT_TRUE(splittingAllowed());
  // The pool's own threads never split again.
  std::atomic<int> allowed{0};
  const std::thread::id caller = std::this_thread::get_id();
  runInParts(16, [&](std::size_t) {
    if (std::this_thread::get_id() != caller) allowed += splittingAllowed();
  });
  EXPECT_EQ(allowed.load(), 0);
}

}  // namespace
}  // namespace lcfit
