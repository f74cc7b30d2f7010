#include "lcplot/label_layout.h"

#include <algorithm>

namespace lcfit::lcplot {

namespace {

constexpr int kRows = 6;

std::optional<Box> firstFree(const LabelRequest& label, double width, const Box& frame,
                             std::span<const Box> taken, std::span<const Box> avoided) {
  const auto clear = [&](const Box& box) {
    return std::none_of(taken.begin(), taken.end(), [&](const Box& other) { return box.overlaps(other); }) &&
           std::none_of(avoided.begin(), avoided.end(), [&](const Box& other) { return box.overlaps(other); });
  };
  // Wider than the frame: no place (the clamp below needs room for the label).
  if (!(width <= frame.right - frame.left)) return std::nullopt;
  const double gap = label.height * 0.4;
  for (int row = 0; row < kRows; ++row) {
    for (const bool near : {label.below, !label.below}) {
      const double top = near ? label.y - gap - row * label.height * 1.1 : label.y + gap + (row + 1) * label.height * 1.1;
      // Centred on the mark, then to its right, then to its left; pulled inside the frame.
      for (const double shift : {-0.5, 0.0, -1.0}) {
        Box box;
        box.left = std::clamp(label.x + shift * width, frame.left, frame.right - width);
        box.right = box.left + width;
        box.top = top;
        box.bottom = top - label.height;
        if (box.inside(frame) && clear(box)) return box;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::optional<PlacedLabel>> placeLabels(std::span<const LabelRequest> labels, const Box& frame,
                                                    std::span<const Box> obstacles, std::span<const Box> avoided) {
  std::vector<Box> taken(obstacles.begin(), obstacles.end());
  std::vector<std::optional<PlacedLabel>> placed;
  for (const LabelRequest& label : labels) {
    std::optional<PlacedLabel> result;
    // The full label clear of the curves, then over them; only then the short form, the same way.
    for (const bool shortForm : {false, true}) {
      const double width = shortForm ? label.shortWidth : label.width;
      if (result || !(width > 0)) continue;
      const int passes = label.clearOfCurves ? 1 : 2;  // clear of the curves, then over them
      for (int pass = 0; pass < passes && !result; ++pass) {
        const std::span<const Box> soft = pass == 0 ? avoided : std::span<const Box>{};
        if (const auto box = firstFree(label, width, frame, taken, soft)) result = PlacedLabel{*box, shortForm};
      }
    }
    if (result) taken.push_back(result->box);
    placed.push_back(result);
  }
  return placed;
}

}  // namespace lcfit::lcplot
