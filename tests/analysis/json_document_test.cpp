// The documents' numbers and texts: a 32-bit value keeps its own shortest digits (and reaches a
// reader as the value those digits name), what is not finite is null, and every text is JSON.
#include "analysis/json_document.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "analysis/numbers.h"

namespace lcfit::analysis::json {
namespace {

TEST(JsonDocument, AFloatKeepsItsShortestDigits) {
  std::mt19937 random(29);
  std::vector<float> values = {0.1f, 1.0f, 100.0f, 1e-5f, 3.4028235e38f, 1.17549435e-38f, 1.4e-45f, -7.1530414f,
                               123456792.0f, 0.0017160438f};
  for (int i = 0; i < 2'000'000; ++i) values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
  for (const float value : values) {
    if (!std::isfinite(value)) continue;
    const Document number = json::number(value);
    ASSERT_TRUE(number.is_number_float());
    ASSERT_EQ(text(number), exactText(value)) << std::bit_cast<std::uint32_t>(value);
    ASSERT_EQ(static_cast<float>(number.get<double>()), value);
  }
}

TEST(JsonDocument, LayoutNullsAndTexts) {
  Document document = {{"a", 1},
                       {"b", json::number(std::numeric_limits<double>::quiet_NaN())},
                       {"c", json::number(std::optional<double>())},
                       {"d", Document::array({json::number(2.5), json::number(100.0), true})},
                       {"e", Document::array()},
                       {"f", "quote \" backslash \\ tab \t"},
                       {"g", json::textOrNull("")},
                       {"h", std::string("not UTF-8: \xff")}};
  EXPECT_EQ(text(document),
            "{\"a\": 1, \"b\": null, \"c\": null, \"d\": [2.5, 100, true], \"e\": [], "
            "\"f\": \"quote \\\" backslash \\\\ tab \\t\", \"g\": null, \"h\": \"not UTF-8: \xef\xbf\xbd\"}");
}

}  // namespace
}  // namespace lcfit::analysis::json
