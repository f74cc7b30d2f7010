#pragma once
// Threads kept for splitting the work of one large kernel call (a fit of many observations when
// there are fewer fits than workers): started once, on the first split, and reused by every
// split after it, so that a split costs a wake-up rather than a thread.

#include <cstddef>
#include <functional>

namespace lcfit {

// Runs part(p) for p = 0..parts-1, part 0 on the caller's thread and the others on the pool's,
// and returns when all are done. Parts beyond the threads the pool could start run on the
// caller's thread, with the same result: the parts must be independent. An exception in any
// part is rethrown here once every part has ended.
void runInParts(std::size_t parts, const std::function<void(std::size_t)>& part);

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
