/*
 * Runs the program under test through the shell and hands back what it printed and how it ended. A
 * run passes from runUnprivileged to runLcfit, which stores the dialogue in a scratch folder, and
 * on to runCollecting, which redirects the output there, reads it back and deletes the folder.
 * File helpers throw on failure, so a broken setup stops a test instead of looking like empty
 * output.
 */
#include "run_binary.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lcfit::e2e {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "lcfit-e2e-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself and makes the folder with access for its
  // owner only.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore permissions that a test may have taken away, so that everything can be removed.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    // Done before the iterator steps into the entry, so a closed subfolder can be entered next.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

bool runningAsRoot() { return ::geteuid() == 0; }

RunResult runUnprivileged(const fs::path& dir, const std::string& dialogue) {
  if (!runningAsRoot()) return runLcfit(dir, dialogue);
  return runLcfit(dir, dialogue, "setpriv --reuid=65534 --regid=65534 --clear-groups");
}

fs::path openWorkDir(const TempDir& temp) {
  const fs::path work = temp.path() / "work";
  fs::create_directory(work);
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  // The parent needs opening too: without execute permission on it, another user could not reach
  // "work".
  fs::permissions(temp.path(), open);
  fs::permissions(work, open);
  return work;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline adds no empty line, but inner ones count: "a\n\nb\n" gives "a", "" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

RunResult runCollecting(const std::string& commandLine, const fs::path& io) {
  fs::create_directories(io);
  const std::string command = commandLine + " > '" + (io / "stdout").string() + "' 2> '" +
                              (io / "stderr").string() + "'";
  const int raw = std::system(command.c_str());
  RunResult result;
  // A command killed by signal 2 gives 130, as a shell would report it.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.stdoutText = readFile(io / "stdout");
  result.stderrText = readFile(io / "stderr");
  std::error_code ignored;
  fs::remove_all(io, ignored);
  return result;
}

RunResult runLcfit(const fs::path& dir, const std::string& dialogue, const std::string& launcher,
                   const std::string& arguments) {
  // Placed beside `dir`, not in it, so tests that list the working folder see only the program's
  // files.
  const fs::path io = dir.parent_path() / (dir.filename().string() + ".io");
  fs::create_directories(io);
  writeFile(io / "stdin", dialogue);
  // The shell opens the redirected files before the launcher starts, so a launcher that drops
  // privileges doesn't affect access to them.
  return runCollecting("cd '" + dir.string() + "' && " + launcher + " '" LCFIT_BINARY "' " +
                           arguments + " < '" + (io / "stdin").string() + "'",
                       io);
}

}  // namespace lcfit::e2e
