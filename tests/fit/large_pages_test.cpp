// Large tables on large pages: a worker's interleaved tables on whole pages from 256 KB up,
// with fresh zeros each time they grow (never the floats of an earlier, smaller table) and kept
// as they are when they need not; a fit's own tables there from half a page up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "fit/fit_tables.h"
#include "fit/large_pages.h"

namespace lcfit {
namespace {

TEST(LargePageBuffer, GrowsOntoWholeLargePagesWithZerosAndKeepsItsStorageOtherwise) {
  LargePageBuffer buffer;
  const std::size_t perPage = kLargePageBytes / sizeof(float);
  // A small table (malloc's pages), one below a page (a page made), exactly a page (the same
  // page, as left) and past it (two pages).
  struct Step {
    std::size_t count;
    bool grows;
  };
  const float* before = nullptr;
  for (const Step step : {Step{1'000, true}, Step{88'000, true}, Step{perPage, false}, Step{perPage + 1, true}}) {
    const std::span<float> table = buffer.first(step.count);
    ASSERT_EQ(table.size(), step.count);
    if (step.count * sizeof(float) >= LargePageBuffer::kLargeTablesFrom) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % kLargePageBytes, 0u) << step.count;
    }
    const float expected = step.grows ? 0.0f : 3.0f;
    EXPECT_EQ(std::count(table.begin(), table.begin() + 1'000, expected), 1'000) << step.count;
    if (!step.grows) {
      EXPECT_EQ(table.data(), before);
    }
    std::fill(table.begin(), table.end(), 3.0f);  // every float is writable
    before = table.data();
  }
  // No growth: the same storage, as the last user left it.
  const std::span<float> smaller = buffer.first(5);
  EXPECT_EQ(smaller.data(), before);
  EXPECT_EQ(smaller[4], 3.0f);
  EXPECT_THROW((void)buffer.first(SIZE_MAX / 2), std::bad_alloc);
}

TEST(LargePages, AFitsTablesGoThereFromHalfAPageUp) {
  // 1,000 observations: every table on malloc's pages. 20,000 at order 10: the design matrix
  // (1.7 MB) on large pages, the tables of one value per observation (80 KB) not.
  FitTables small;
  ASSERT_TRUE(reserveFitTables(small, 1000, 9));
  FitTables large;
  ASSERT_TRUE(reserveFitTables(large, 20'000, 21));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.designMatrix.data()) % kLargePageBytes, 0u);
  EXPECT_FALSE(goesOnLargePages(small.designMatrix.size() * sizeof(float)));
  EXPECT_FALSE(goesOnLargePages(large.rightHandSide.size() * sizeof(float)));
  // Grown past half a page, a table moves onto large pages with what it held.
  Table<float> growing(1000, 7.0f);
  growing.resize(300'000);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(growing.data()) % kLargePageBytes, 0u);
  EXPECT_EQ(std::count(growing.begin(), growing.begin() + 1000, 7.0f), 1000);
  growing.resize(10);
  growing.shrink_to_fit();  // back onto malloc's pages, freed where they were taken
  EXPECT_EQ(growing[9], 7.0f);
}

}  // namespace
}  // namespace lcfit
