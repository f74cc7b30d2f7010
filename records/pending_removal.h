#pragma once
// Temporary files that a signal ending the program (Ctrl-C, a hang-up, a termination, a closed
// pipe) must not leave behind: while one is registered, those signals first remove every registered file and
// then take their usual action. A signal that is ignored stays ignored.

#include <signal.h>

#include <string>

namespace lcfit {

class PendingRemoval {
 public:
  // Registers `path` (absolute or relative to the current folder, which must not change while
  // it is registered). Throws std::length_error when no slot is free.
  explicit PendingRemoval(const std::string& path);
  ~PendingRemoval();  // forgets the path; it does not remove the file
  PendingRemoval(const PendingRemoval&) = delete;
  PendingRemoval& operator=(const PendingRemoval&) = delete;

 private:
  int slot_;
};

// Removes every registered file now. Safe in a signal handler: for a program that handles
// Ctrl-C itself (see leaveInterruptToProgram), before it ends on one.
void removePendingFiles() noexcept;

// Ctrl-C stays with the program's own handler, which calls removePendingFiles where it ends the
// program; the other signals still remove the files themselves. Called once, before any file
// is registered.
void leaveInterruptToProgram();

// Holds back those signals while it lives, so that a few renames made together are all made or
// none (a signal that came meanwhile takes effect when it ends).
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace lcfit
