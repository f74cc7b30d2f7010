#include "import/import_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

#include "import/observation_fields.h"

namespace lcfit::import {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::optional<int> positiveNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// A column given by number must be one that a line can have; a name is looked up in the header.
bool columnNumberInRange(const std::string& column) {
  if (column.empty() || column.find_first_not_of("0123456789") != std::string::npos) return true;
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(column.data(), column.data() + column.size(), number);
  return error == std::errc() && number <= kLastColumnNumber;
}

std::string columnNumberMessage(const std::string& option, const std::string& column) {
  return option + ": column numbers run from 1 to " + std::to_string(kLastColumnNumber) + ", not " +
         excerpt(column);
}

}  // namespace

OptionArgument::OptionArgument(std::span<const std::string> arguments, std::size_t& index)
    : arguments_(arguments), index_(index), name_(arguments[index]) {
  const std::string& argument = arguments[index];
  if (argument.rfind("--", 0) != 0) return;
  if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
    name_ = argument.substr(0, equals);
    attached_ = argument.substr(equals + 1);
  }
}

std::optional<std::string> OptionArgument::value() {
  if (attached_) return attached_;
  if (index_ + 1 < arguments_.size()) return arguments_[++index_];
  return std::nullopt;
}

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

std::optional<std::string> readImportOption(const std::string& name,
                                            const std::function<std::optional<std::string>()>& value,
                                            ImportOptions& options) {
  auto needsValue = [&] { return name + " needs a value"; };
  if (name == "--skip-bad") {
    options.skipBad = true;
  } else if (name == "--time-offset") {
      const auto text = value();
      if (!text) return needsValue();
      const auto days = parseDecimal(*text);
      if (!days) return "--time-offset takes a number of days, not '" + excerpt(*text) + "'";
      options.timeOffset = *days;
    } else if (name == "--night-gap") {
      const auto text = value();
      if (!text) return needsValue();
      const auto hours = parseDecimal(*text);
      if (!hours || !(*hours > 0.0)) return "--night-gap takes a positive number of hours, not '" + excerpt(*text) + "'";
      options.nightGapHours = *hours;
    } else if (name == "--error-floor") {
      const auto text = value();
      if (!text) return needsValue();
      // The floor itself must show in the field's three decimals, and fit it.
      const auto floor = parseDecimal(*text);
      if (!floor || !errorFloorFits(*floor)) {
        return "--error-floor takes an uncertainty from 0.0005 to 9.999 magnitudes, not '" + excerpt(*text) + "'";
      }
      options.errorFloor = *floor;
    } else if (name == "--group-by") {
      const auto text = value();
      if (!text || text->empty()) return needsValue();
      options.groupBy = upper(*text);
    } else if (name == "--blocks") {
      const auto text = value();
      if (!text) return needsValue();
      for (const std::string& item : splitList(*text)) {
        const auto number = positiveNumber(item);
        if (!number) return "--blocks takes block numbers from 1 up, not '" + excerpt(item) + "'";
        options.blocks.push_back(*number);
      }
    } else if (name == "--columns") {
      const auto text = value();
      if (!text) return needsValue();
      options.columns = splitList(*text);
      if (options.columns.size() != 3 ||
          std::any_of(options.columns.begin(), options.columns.end(),
                      [](const std::string& item) { return item.empty(); })) {
        return "--columns takes three columns, time,mag,err, not '" + excerpt(*text) + "'";
      }
      for (const std::string& column : options.columns)
        if (!columnNumberInRange(column)) return columnNumberMessage("--columns", column);
    } else if (name == "--band") {
      const auto text = value();
      if (!text || text->empty()) return needsValue();
      const std::size_t equals = text->find('=');
      options.bandColumn = text->substr(0, equals);
      if (options.bandColumn->empty()) return "--band needs a column: --band COL or --band COL=a,b,c";
      if (!columnNumberInRange(*options.bandColumn)) return columnNumberMessage("--band", *options.bandColumn);
      if (equals != std::string::npos) {
        options.bandOrder = splitList(std::string_view(*text).substr(equals + 1));
        for (std::size_t k = 0; k < options.bandOrder.size(); ++k) {
          if (options.bandOrder[k].empty()) return "--band lists an empty band in '" + excerpt(*text) + "'";
          if (std::find(options.bandOrder.begin(), options.bandOrder.begin() + static_cast<long>(k),
                        options.bandOrder[k]) != options.bandOrder.begin() + static_cast<long>(k)) {
            return "--band lists band '" + excerpt(options.bandOrder[k]) + "' twice";
          }
        }
      }
    } else {
    return std::nullopt;
  }
  return std::string();
}

}  // namespace lcfit::import
