#pragma once
// Threads kept for splitting the work of one large kernel call (a fit of many observations when
// there are fewer fits than workers), and for the workers of a scan or a run: started once, on
// first use, and reused by every job after it, so that a job costs a wake-up rather than a
// thread (a search makes a scan for each minimum it refines, and a survey a search for each
// object). One job at a time: a caller that finds the threads busy works without them, never
// waiting for them.

#include <cstddef>
#include <functional>

namespace lcfit {

// Runs part(p) for p = 0..parts-1, part 0 on the caller's thread and the others on the pool's,
// and returns when all are done. Parts beyond the threads the pool could start run on the
// caller's thread, with the same result: the parts must be independent (so do all of them while
// the threads are busy with another job). An exception in any part is rethrown here once every
// part has ended.
void runInParts(std::size_t parts, const std::function<void(std::size_t)>& part);

// Runs work(w) for w = 0..workers-1 on the pool's threads (up to `workers` of them; on fewer,
// parts wait for a thread that has ended one) while beside() runs on the caller's thread, and
// returns true once all have ended. False, with nothing run, when the threads are busy with
// another job or none could be started. The first exception, beside()'s before the parts', is
// rethrown once all have ended.
bool runBeside(std::size_t workers, const std::function<void(std::size_t)>& work,
               const std::function<void()>& beside);

// While one lives on a thread, kernel calls on that thread do not split their work: its fits
// are already one of several running side by side (a worker of a run).
class NoSplitting {
 public:
  NoSplitting();
  ~NoSplitting();
  NoSplitting(const NoSplitting&) = delete;
  NoSplitting& operator=(const NoSplitting&) = delete;

 private:
  bool previous_;
};

// False on a thread where a NoSplitting lives.
bool splittingAllowed();

}  // namespace lcfit
