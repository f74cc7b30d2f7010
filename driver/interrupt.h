#pragma once
// Ctrl-C during a fit run: the first one ends the run after the fit being written, and the
// dialogue goes on at the settings prompt; a second one in the same run, or one at a prompt,
// ends the program as it always has (the signal's default action).

#include <atomic>

namespace lcfit {

// Catches the first Ctrl-C while it lives; one lives for each fit run. A process that was
// started with Ctrl-C ignored keeps ignoring it.
class RunInterruption {
 public:
  RunInterruption();
  ~RunInterruption();
  RunInterruption(const RunInterruption&) = delete;
  RunInterruption& operator=(const RunInterruption&) = delete;

  // Set once Ctrl-C was pressed during this run; safe to read from any thread.
  const std::atomic<bool>& requested() const;

 private:
  bool installed_ = false;
};

}  // namespace lcfit
