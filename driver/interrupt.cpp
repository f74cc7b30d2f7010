#include "driver/interrupt.h"

#include <signal.h>

namespace lcfit {

namespace {

// A signal handler may only touch lock-free atomics.
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The action before the run; runs do not nest, so one is enough.
struct ::sigaction previousAction;

void onInterrupt(int) { interruptRequested.store(true); }

}  // namespace

RunInterruption::RunInterruption() {
  interruptRequested.store(false);
  struct ::sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct ::sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // The handler catches only the first Ctrl-C; the next one finds the default action again.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  installed_ = sigaction(SIGINT, &action, &previousAction) == 0;
}

RunInterruption::~RunInterruption() {
  if (installed_) sigaction(SIGINT, &previousAction, nullptr);
}

const std::atomic<bool>& RunInterruption::requested() const { return interruptRequested; }

}  // namespace lcfit
