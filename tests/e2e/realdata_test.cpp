// Real photometry (tests/realdata): a period scan of each shipped observation file finds the
// published period (see realdata_scans.h for the grids and tolerances).
#include <gtest/gtest.h>

#include <filesystem>

#include "realdata_scans.h"
#include "run_binary.h"
#include "tests/case_names.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kRealData = LCFIT_REALDATA_DIR;

class RealData : public ::testing::TestWithParam<RealStar> {};

TEST_P(RealData, ScanFindsThePublishedPeriod) {
  const RealStar& star = GetParam();
  const fs::path source = kRealData / (star.name + ".V");
  ASSERT_TRUE(fs::exists(source)) << source;
  TempDir dir;
  fs::copy_file(source, dir.path() / (star.name + ".V"));
  expectScanFindsPublishedPeriod(star, dir.path(), star.name);
}

INSTANTIATE_TEST_SUITE_P(Stars, RealData, ::testing::ValuesIn(kRealStars),
                         ::lcfit::testing::CaseName());

}  // namespace
}  // namespace lcfit::e2e
