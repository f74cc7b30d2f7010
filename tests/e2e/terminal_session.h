#pragma once
// A real terminal for the end-to-end tests: tmux runs a program in a pane of fixed size,
// send-keys types (and sends Ctrl-C), capture-pane reads the screen.

#include <cstdlib>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "records/text.h"
#include "run_binary.h"

namespace lcfit::e2e {

inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct CommandResult {
  int status = -1;
  std::string output;
};

inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  result.status = ::pclose(pipe);
  return result;
}

inline bool tmuxInstalled() { return runCommand("command -v tmux >/dev/null").status == 0; }

// One tmux server on a private socket with one pane; the server is killed on destruction.
class TerminalSession {
 public:
  static constexpr int kWidth = 100;
  static constexpr int kHeight = 50;

  // `command`: the shell command line of the program, lcfit by default; assignments may stand
  // before the program's name, e.g. "LCFIT_THREADS=8 ...".
  TerminalSession(const std::filesystem::path& workDir, const std::filesystem::path& statusFile,
                  const std::string& command = shellQuote(LCFIT_BINARY))
      : socket_("lcfit-e2e-" + std::to_string(::getpid())) {
    // The pane runs a shell that starts lcfit and keeps its exit status in a file; the pane
    // stays on screen after the program ends, so its last lines can still be read. The shell
    // itself outlives a Ctrl-C (the trap), while lcfit starts with the default action. The
    // terminal neither echoes Ctrl-C as "^C" nor throws away, on Ctrl-C, output the screen has
    // not shown yet (noflsh): the screen then shows every line the program wrote.
    const std::string program = "stty noflsh -echoctl; trap : INT; " + command + "; echo $? > " +
                                shellQuote(statusFile.string());
    started_ = tmux("new-session -d -s lcfit -x " + std::to_string(kWidth) + " -y " +
                    std::to_string(kHeight) + " -c " + shellQuote(workDir.string()) + " " +
                    shellQuote(program) + " \\; set-option -t lcfit remain-on-exit on");
  }
  ~TerminalSession() { tmux("kill-server"); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  const CommandResult& started() const { return started_; }

  void interrupt() { tmux("send-keys -t lcfit C-c"); }

  void type(const std::string& text) {
    if (!text.empty()) tmux("send-keys -t lcfit -l " + shellQuote(text));
    tmux("send-keys -t lcfit Enter");
  }

  // The visible screen, one entry per row, trailing blanks dropped.
  std::vector<std::string> screen() { return rows(tmux("capture-pane -p -t lcfit").output); }
  // Everything the pane has shown, scrolled-off lines included.
  std::vector<std::string> history() { return rows(tmux("capture-pane -p -S - -t lcfit").output); }

  struct Cursor {
    int x = -1;
    int y = -1;
  };
  Cursor cursor() {
    const std::string text = tmux("display-message -p -t lcfit '#{cursor_x} #{cursor_y}'").output;
    Cursor at;
    if (std::sscanf(text.c_str(), "%d %d", &at.x, &at.y) != 2) return Cursor{};
    return at;
  }
  bool paneDead() {
    return tmux("display-message -p -t lcfit '#{pane_dead}'").output.rfind("1", 0) == 0;
  }

  // The process of the pane's shell, whose child is the program.
  int panePid() { return std::atoi(tmux("display-message -p -t lcfit '#{pane_pid}'").output.c_str()); }

 private:
  CommandResult tmux(const std::string& arguments) {
    return runCommand("env -u TMUX tmux -f /dev/null -L " + socket_ + " " + arguments);
  }
  static std::vector<std::string> rows(const std::string& text) {
    std::vector<std::string> lines = splitLines(text);
    for (std::string& line : lines) line = withoutTrailingBlanks(line);
    return lines;
  }

  std::string socket_;
  CommandResult started_;
};

// Polls until the condition holds; the sleep only paces the polling.
inline bool waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace lcfit::e2e
