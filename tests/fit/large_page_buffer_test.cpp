// The buffer of a worker's interleaved tables: storage on whole large pages, fresh zeros each
// time it grows (never the floats of an earlier, smaller table), kept as it is when it need not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "fit/large_page_buffer.h"

namespace lcfit {
namespace {

TEST(LargePageBuffer, GrowsOntoWholeLargePagesWithZerosAndKeepsItsStorageOtherwise) {
  LargePageBuffer buffer;
  const std::size_t perPage = LargePageBuffer::kPageBytes / sizeof(float);
  // Below a page (a page made), exactly a page (the same page, as left) and past it (two pages).
  struct Step {
    std::size_t count;
    bool grows;
  };
  const float* before = nullptr;
  for (const Step step : {Step{88'000, true}, Step{perPage, false}, Step{perPage + 1, true}}) {
    const std::span<float> table = buffer.first(step.count);
    ASSERT_EQ(table.size(), step.count);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % LargePageBuffer::kPageBytes, 0u) << step.count;
    const float expected = step.grows ? 0.0f : 3.0f;
    EXPECT_EQ(std::count(table.begin(), table.begin() + 88'000, expected), 88'000) << step.count;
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

}  // namespace
}  // namespace lcfit
