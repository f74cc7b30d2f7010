#pragma once
// A line of any number of points drawn with a few per pixel column and nothing lost: in each
// column its first, lowest, highest and last point, in their order along the line.

#include <span>
#include <vector>

namespace lcfit::analysis {

struct LinePoints {
  std::vector<double> x, y;
};

// `x` runs one way (either); columns cover [low, high]. Points outside are drawn in the
// nearest column.
LinePoints decimateLine(std::span<const double> x, std::span<const double> y, double low, double high, int columns);

}  // namespace lcfit::analysis
