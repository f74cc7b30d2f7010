/*
 * Splits the text of a list option into one item more than it has commas: "a,,b" gives "a", "" and
 * "b", and an empty list gives one empty item.
 */
#include "import/import_options.h"


namespace lcfit::import {

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    items.emplace_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                         : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace lcfit::import
