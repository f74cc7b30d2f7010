#pragma once
// The order in which a layout's items are met, shared by writing and reading: left to right,
// groups and value items repeated, a stop at the first value item that finds no value left, and
// reversion to the last outer group when values are left at the closing parenthesis.

#include <span>
#include <stdexcept>

#include "records/layout.h"

namespace lcfit::detail {

// The visitor supplies:
//   bool valueLeft()                  another value (or target) waits
//   bool value(const LayoutItem&)     one copy of a value item; false aborts the walk
//   void text(const LayoutItem&), void skip(int columns), void slash(), void backslash()
//   void reversion()                  values are left at the closing parenthesis
enum class WalkEnd { Finished, Aborted };

namespace walk_detail {

enum class Step { Continue, Stop, Abort };

template <typename Visitor>
Step walkItems(std::span<const LayoutItem> items, Visitor& visitor, std::size_t& taken) {
  for (const LayoutItem& item : items) {
    switch (item.kind) {
      case ItemKind::Text: visitor.text(item); break;
      case ItemKind::Skip: visitor.skip(item.width); break;
      case ItemKind::Slash: visitor.slash(); break;
      case ItemKind::Backslash: visitor.backslash(); break;
      case ItemKind::Alpha:
      case ItemKind::Integer:
      case ItemKind::Real:
        for (int copy = 0; copy < item.repeat; ++copy) {
          if (!visitor.valueLeft()) return Step::Stop;
          if (!visitor.value(item)) return Step::Abort;
          ++taken;
        }
        break;
      case ItemKind::Group:
        for (int copy = 0; copy < item.repeat; ++copy) {
          const Step step = walkItems(std::span<const LayoutItem>(item.group), visitor, taken);
          if (step != Step::Continue) return step;
        }
        break;
    }
  }
  return Step::Continue;
}

}  // namespace walk_detail

template <typename Visitor>
WalkEnd walkLayout(const RecordLayout& layout, Visitor& visitor) {
  std::span<const LayoutItem> items(layout.items);
  bool reverted = false;
  for (;;) {
    std::size_t taken = 0;
    const walk_detail::Step step = walk_detail::walkItems(items, visitor, taken);
    if (step == walk_detail::Step::Abort) return WalkEnd::Aborted;
    if (step == walk_detail::Step::Stop || !visitor.valueLeft()) return WalkEnd::Finished;
    // A repeated part that takes no value would repeat for ever.
    if (reverted && taken == 0) throw std::invalid_argument("record layout: values left that no item takes");
    visitor.reversion();
    items = std::span<const LayoutItem>(layout.items).subspan(layout.reversionIndex);
    reverted = true;
  }
}

}  // namespace lcfit::detail
