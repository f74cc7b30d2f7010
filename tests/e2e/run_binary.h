#pragma once
// Runs the real lcfit binary in a fresh temporary directory with a dialogue on standard input.

#include <filesystem>
#include <string>
#include <vector>

namespace lcfit::e2e {

struct RunResult {
  std::string stdoutText;
  std::string stderrText;
  int status = -1;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

// A fresh, empty directory under the system's temporary directory; removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a shell command line with its standard output and error sent to files in the folder
// `io` (created, and removed afterwards), and returns what it wrote and its exit status (128 +
// the signal for a command killed by one).
RunResult runCollecting(const std::string& commandLine, const std::filesystem::path& io);

// Runs the binary in `dir` with `dialogue` as standard input; `launcher`, when given, is a
// command line that the binary's path is appended to (e.g. one that drops privileges);
// `arguments` follow the binary's path on the shell's command line, quoted as given.
RunResult runLcfit(const std::filesystem::path& dir, const std::string& dialogue,
                   const std::string& launcher = "", const std::string& arguments = "");

// The tests run as root in CI, where file permissions stop nothing. The program is then run
// as the unprivileged user "nobody" (through setpriv), in a directory that user may enter.
bool runningAsRoot();
RunResult runUnprivileged(const std::filesystem::path& dir, const std::string& dialogue);

// A working directory "work" inside the temporary one, both open to the unprivileged user.
std::filesystem::path openWorkDir(const TempDir& temp);

// The lines of a text, without their "\n".
std::vector<std::string> splitLines(const std::string& text);

}  // namespace lcfit::e2e
