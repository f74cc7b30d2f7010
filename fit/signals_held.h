#pragma once
// The signals that end or interrupt the program (Ctrl-C and the like) held back from the calling
// thread while one lives: the threads it starts meanwhile inherit that, so that those signals
// reach the thread that decides what they end.

#include <signal.h>

namespace lcfit {

class ProgramSignalsHeld {
 public:
  ProgramSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~ProgramSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  ProgramSignalsHeld(const ProgramSignalsHeld&) = delete;
  ProgramSignalsHeld& operator=(const ProgramSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace lcfit
