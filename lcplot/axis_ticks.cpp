/*
 * Chooses round tick values for an axis and the text printed at each. linearTicks takes the first
 * round step that is at least the range divided by the target, collects the multiples inside the
 * range and passes them to distinctLabels, which adds decimals until the texts differ. logTicks
 * works on the plain values, not on their logarithms, and hands over to linearTicks when it finds
 * too few. Both return an empty list when the range is not increasing.
 */
#include "lcplot/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lcfit::lcplot {

namespace {

constexpr int kMostDecimals = 15;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out.find_first_not_of("-0.") == std::string::npos && out[0] == '-') out.erase(0, 1);  // "-0.00"
  return out;
}

int decimalsOfStep(double step) { return std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, kMostDecimals); }

}  // namespace

std::vector<std::string> distinctLabels(const std::vector<double>& values, int decimals) {
  for (int d = std::max(decimals, 0);; ++d) {
    std::vector<std::string> labels;
    for (const double value : values) labels.push_back(fixed(value, d));
    bool distinct = true;
    for (std::size_t i = 1; i < labels.size() && distinct; ++i)
      distinct = std::find(labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(i), labels[i]) ==
                 labels.begin() + static_cast<std::ptrdiff_t>(i);
    // Equal values never get different labels, so the search has to end at kMostDecimals.
    if (distinct || d >= kMostDecimals) return labels;
  }
}

std::vector<Tick> linearTicks(double low, double high, int target) {
  std::vector<Tick> ticks;
  if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) return ticks;
  target = std::max(target, 2);
  // From 0 to 10 with a target of 8, rough is 1.25 and power 1; the step becomes 2, which gives
  // six ticks.
  const double rough = (high - low) / target;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  int extraDecimal = 0;  // a step of 2.5 x 10^k needs one digit more than the power
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    step = factor * power;
    extraDecimal = factor == 2.5 ? 1 : 0;
    if (step >= rough) break;
  }
  // A range finer than the doubles can step through: two ticks at its ends.
  std::vector<double> values;
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  if (last - first > 1000 || first + 1 == first) {
    values = {low, high};
  } else {
    for (double k = first; k <= last; ++k) values.push_back(k * step);
  }
  // With fewer than two multiples inside, a step five times finer is used; 2.5 becomes 0.5, which
  // needs no extra digit.
  if (values.size() < 2) {
    step /= 5;
    extraDecimal = 0;
    values.clear();
    for (double k = std::ceil(low / step - 1e-9); k <= std::floor(high / step + 1e-9); ++k) values.push_back(k * step);
  }
  const std::vector<std::string> labels = distinctLabels(values, decimalsOfStep(step) + extraDecimal);
  for (std::size_t i = 0; i < values.size(); ++i) ticks.push_back({values[i], labels[i]});
  return ticks;
}

std::vector<Tick> logTicks(double low, double high, int target) {
  if (!(low > 0) || !(high > low)) return {};
  const int fromDecade = static_cast<int>(std::floor(std::log10(low)));
  const int toDecade = static_cast<int>(std::ceil(std::log10(high)));
  // With a target of 8, a span of more than four decades keeps only the powers of ten.
  const bool manyDecades = toDecade - fromDecade > target / 2;
  std::vector<double> values;
  std::vector<int> decimals;
  for (int decade = fromDecade; decade <= toDecade; ++decade) {
    for (const double mantissa : {1.0, 2.0, 5.0}) {
      if (manyDecades && mantissa != 1.0) continue;
      const double value = mantissa * std::pow(10.0, decade);
      if (value >= low * (1 - 1e-12) && value <= high * (1 + 1e-12)) {
        values.push_back(value);
        decimals.push_back(std::max(0, -decade));
      }
    }
  }
  if (values.size() < 3) return linearTicks(low, high, target);
  std::vector<Tick> ticks;
  for (std::size_t i = 0; i < values.size(); ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals[i], values[i]);
    ticks.push_back({values[i], text});
  }
  return ticks;
}

}  // namespace lcfit::lcplot
