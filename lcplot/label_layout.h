#pragma once
// Places the labels of marks on a plot so that no two overlap, none covers a mark, and all stay
// inside the frame (the legend lies outside it); where there is room, none covers the curves
// either.

#include <optional>
#include <span>
#include <vector>

namespace lcfit::lcplot {

// In one unit on both axes (millimetres of the page): x to the right, y upwards.
struct Box {
  double left = 0, right = 0, bottom = 0, top = 0;
  bool overlaps(const Box& other) const {
    return left < other.right && other.left < right && bottom < other.top && other.bottom < top;
  }
  bool inside(const Box& frame) const {
    return left >= frame.left && right <= frame.right && bottom >= frame.bottom && top <= frame.top;
  }
};

struct LabelRequest {
  double x = 0, y = 0;                // the mark
  double width = 0, height = 0;       // the full label
  double shortWidth = 0;              // the short form (the rank alone), tried when the full one has no room
  bool below = true;                  // first try under the mark (minima), else over it
  bool clearOfCurves = false;         // never over the curves: no place rather than over them
};

struct PlacedLabel {
  Box box;
  bool shortForm = false;
};

// In the order given (the most important first): the first free place near the mark, rows
// further away tried one after the other, shifted sideways too; nothing where no place is free.
// `obstacles` (the marks) are never covered; `avoided` (the curves' extent) only where a label
// has no place clear of them (the full label is tried first, over them too, then the short form),
// and never by a label that asks to stay clear of the curves.
std::vector<std::optional<PlacedLabel>> placeLabels(std::span<const LabelRequest> labels, const Box& frame,
                                                    std::span<const Box> obstacles,
                                                    std::span<const Box> avoided = {});

}  // namespace lcfit::lcplot
