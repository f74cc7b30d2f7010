/*
 * Greedy placement: each label takes the first free box near its mark, and that box then blocks
 * the labels after it. Earlier requests therefore win, and nothing already placed is moved.
 */
#include "lcplot/label_layout.h"

#include <algorithm>

namespace lcfit::lcplot {

namespace {

constexpr int kRows = 6;

std::optional<Box> firstFree(const LabelRequest& label, double width, const Box& frame,
                             std::span<const Box> taken) {
  const double gap = label.height * 0.4;
  for (int row = 0; row < kRows; ++row) {
    for (const bool near : {label.below, !label.below}) {
      // Here near means under the mark. For a mark at y 50 and height 3 the gap is 1.2: the first
      // row below has its top at 48.8, the next at 45.5, and the first row above has its top at
      // 54.5.
      const double top = near ? label.y - gap - row * label.height * 1.1 : label.y + gap + (row + 1) * label.height * 1.1;
      // Centred on the mark, then to its right, then to its left; pulled inside the frame.
      for (const double shift : {-0.5, 0.0, -1.0}) {
        Box box;
        box.left = std::clamp(label.x + shift * width, frame.left, frame.right - width);
        box.right = box.left + width;
        box.top = top;
        box.bottom = top - label.height;
        if (!box.inside(frame)) continue;
        // Boxes that merely touch do not count as overlapping.
        if (std::none_of(taken.begin(), taken.end(), [&](const Box& other) { return box.overlaps(other); }))
          return box;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::optional<PlacedLabel>> placeLabels(std::span<const LabelRequest> labels, const Box& frame,
                                                    std::span<const Box> obstacles) {
  std::vector<Box> taken(obstacles.begin(), obstacles.end());
  std::vector<std::optional<PlacedLabel>> placed;
  for (const LabelRequest& label : labels) {
    std::optional<PlacedLabel> result;
    if (const auto box = firstFree(label, label.width, frame, taken)) {
      result = PlacedLabel{*box, false};
    } else if (label.shortWidth > 0) {
      if (const auto small = firstFree(label, label.shortWidth, frame, taken)) result = PlacedLabel{*small, true};
    }
    if (result) taken.push_back(result->box);
    // An empty entry is stored too, so that results keep the index of their requests.
    placed.push_back(result);
  }
  return placed;
}

}  // namespace lcfit::lcplot
