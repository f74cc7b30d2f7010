// Under a memory limit (ulimit -v) that holds the fit tables of one worker but not of four, a
// run on four workers starts only the workers whose tables fit and writes what one worker
// writes, byte for byte; it once ended with "Not enough memory for this fit", or with
// "? Error: Not enough memory" part-way. The limits are found for the real binary on this
// machine: from the lowest at which the run on one worker gives its full transcript up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "run_binary.h"

namespace lcfit::e2e {
namespace {

// 50,000 observations in one light curve: at order 8 a fit's tables take some 4 MB, well above
// the noise of the rest of the program, and a fit still stays quick.
std::string largeObservationFile() {
  std::string file = "STAR     BIG\r\n";
  char line[64];
  for (int i = 0; i < 50000; ++i) {
    const double time = 50000.0 + i * 0.001;
    const double magnitude = 10.0 + 0.3 * std::sin(2.0 * M_PI * time * 24.0 / 8.5);
    std::snprintf(line, sizeof line, "V         %11.5f        %6.3f%5.3f\r\n", time, magnitude, 0.01);
    file += line;
  }
  return file + "*\r\n";
}

const std::string kDialogue = "BIG\n8,8.5,0.001,8\nX\n";

RunResult runUnderLimit(const TempDir& dir, int workers, long kilobytes) {
  const std::string launcher = "env LCFIT_THREADS=" + std::to_string(workers) + " bash -c 'ulimit -v " +
                               std::to_string(kilobytes) + " && exec \"$0\"'";
  return runLcfit(dir.path(), kDialogue, launcher);
}

TEST(MemoryLimit, FourWorkersWhereOnlyOneWorkersTablesFitWriteWhatOneWorkerWrites) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space far beyond any limit worth testing";
#endif
  TempDir dir;
  writeFile(dir.path() / "BIG.V", largeObservationFile());
  const RunResult unlimited = runLcfit(dir.path(), kDialogue, "env LCFIT_THREADS=1");
  ASSERT_EQ(unlimited.status, 0) << unlimited.stderrText;
  const std::string scanFile = readFile(dir.path() / "BIG.SCN");
  ASSERT_EQ(splitLines(scanFile).size(), 8u);

  // The lowest limit, to 1 MB, at which one worker makes the whole run.
  long fails = 1024;         // kB: not even the program starts
  long passes = 4096 * 1024;  // kB
  ASSERT_EQ(runUnderLimit(dir, 1, passes).stdoutText, unlimited.stdoutText);
  while (passes - fails > 1024) {
    const long middle = (fails + passes) / 2;
    const RunResult run = runUnderLimit(dir, 1, middle);
    (run.status == 0 && run.stdoutText == unlimited.stdoutText ? passes : fails) = middle;
  }
  // From there up, room for the tables of one worker, then of two, three and four: at every
  // step four workers write what one worker writes.
  for (long limit = passes; limit <= passes + 48 * 1024; limit += 4 * 1024) {
    SCOPED_TRACE("4 workers under ulimit -v " + std::to_string(limit));
    const RunResult run = runUnderLimit(dir, 4, limit);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.stderrText, "");
    // The transcript echoes 50,000 observations: on a difference, show only how it ends.
    EXPECT_TRUE(run.stdoutText == unlimited.stdoutText)
        << "ends with: " << run.stdoutText.substr(run.stdoutText.size() - std::min<std::size_t>(run.stdoutText.size(), 400));
    EXPECT_EQ(readFile(dir.path() / "BIG.SCN"), scanFile);
  }
}

}  // namespace
}  // namespace lcfit::e2e
