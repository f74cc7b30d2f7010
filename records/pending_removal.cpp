/*
 * Keeps up to eight file paths in fixed storage that a signal handler can walk without locking or
 * allocating. The first registration installs the handler and the end of the last one restores the
 * earlier actions, both under one mutex. A separate guard blocks the same signals in the calling
 * thread while it lives.
 */
#include "records/pending_removal.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace lcfit {

namespace {

constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGHUP, SIGTERM, SIGPIPE};
constexpr int kSlots = 8;

// The handler may read only these: fixed storage, published by the atomic flag.
struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
Slot slots[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free);

std::mutex registry;
int registered = 0;
struct ::sigaction previousActions[kEndingSignals.size()];
bool installed[kEndingSignals.size()];

std::atomic<bool> interruptLeftToProgram{false};

// The signal stays blocked until this returns, so the raise is left pending and takes effect just
// after.
void removePending(int signal) {
  removePendingFiles();
  // The usual action: for these signals, the end of the program.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

void install() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    // Cleared on each pass, so that uninstall does not restore a stale action for a signal skipped
    // below.
    installed[i] = false;
    if (kEndingSignals[i] == SIGINT && interruptLeftToProgram.load()) continue;
    struct ::sigaction current {};
    if (::sigaction(kEndingSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
      continue;
    struct ::sigaction action {};
    action.sa_handler = removePending;
    // Another ending signal waits until the removal is through.
    action.sa_mask = endingSignals();
    installed[i] = ::sigaction(kEndingSignals[i], &action, &previousActions[i]) == 0;
  }
}

void uninstall() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (installed[i]) ::sigaction(kEndingSignals[i], &previousActions[i], nullptr);
}

}  // namespace

void removePendingFiles() noexcept {
  for (Slot& slot : slots)
    if (slot.used.load()) ::unlink(slot.path);
}

void leaveInterruptToProgram() { interruptLeftToProgram.store(true); }

PendingRemoval::PendingRemoval(const std::string& path) : slot_(-1) {
  if (path.size() >= PATH_MAX) throw std::length_error("temporary file name too long");
  const std::lock_guard lock(registry);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used.load()) continue;
    // The path goes in before the flag: a signal in between skips the slot instead of reading half
    // a name.
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].used.store(true);
    slot_ = i;
    break;
  }
  // Thrown before the count is raised, since no destructor runs to lower it again.
  if (slot_ < 0) throw std::length_error("too many temporary files at once");
  if (registered++ == 0) install();
}

PendingRemoval::~PendingRemoval() {
  const std::lock_guard lock(registry);
  slots[slot_].used.store(false);
  // With two registered, the first to end leaves 1 and the handler stays.
  if (--registered == 0) uninstall();
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t set = endingSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

// The whole earlier mask returns, so an inner guard leaves the signals blocked for an outer one.
EndingSignalsHeld::~EndingSignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace lcfit
