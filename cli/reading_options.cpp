/*
 * Builds one table of reading options whose setters check a text and store the result in the
 * ImportOptions the table was built around. Besides serving as a section for a command's parser,
 * the table is reached in two ways: setReadingKeyword takes names such as time_offset and throws
 * on refusal, while setReadingOption takes dashed names and returns the refusal as text. Both
 * build the table afresh around the caller's object, so nothing is kept between calls except what
 * the setters wrote there.
 */
#include "cli/reading_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "import/import_error.h"
#include "import/observation_fields.h"

namespace lcfit::cli {

namespace {

// The cast matters because toupper is undefined for negative values, which a plain char above 0x7F
// can have.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A column given by number must be one that a line can have; a name is looked up in the header.
void checkColumnNumber(const std::string& column) {
  // Anything with a character other than a digit counts as a header name and passes unchecked
  // here.
  if (column.empty() || column.find_first_not_of("0123456789") != std::string::npos) return;
  std::size_t number = 0;
  // A number too long for size_t fails to convert and so gets the same refusal as one above the
  // limit.
  const auto [end, error] = std::from_chars(column.data(), column.data() + column.size(), number);
  if (error == std::errc() && number <= import::kLastColumnNumber) return;
  throw BadValue(": column numbers run from 1 to " + std::to_string(import::kLastColumnNumber) + ", not " +
                 import::excerpt(column));
}

// "--time-offset" becomes "time_offset". The name must hold something besides dashes, or substr
// throws.
std::string keywordOf(std::string_view name) {
  std::string keyword(name.substr(name.find_first_not_of('-')));
  std::replace(keyword.begin(), keyword.end(), '-', '_');
  return keyword;
}

}  // namespace

// The setters capture r by reference, so the section must not be used after r is gone. Options
// marked as taking an empty value let it through to their setter, which then words the refusal
// itself instead of "needs a value".
Section readingSection(import::ImportOptions& r) {
  return {
      "Reading observers' files (ALCDEF, delimited text), as lcimport reads them:",
      {
          {"--columns", "T,M,E",
           "time, magnitude and uncertainty columns of delimited text, by header\n"
           "name or number from 1 (default: 1,2,3)",
           [&r](const std::string& text) {
             // The list is stored before it is checked, so a refused value still replaces the
             // earlier columns.
             r.columns = import::splitList(text);
             if (r.columns.size() != 3 ||
                 std::any_of(r.columns.begin(), r.columns.end(), [](const std::string& item) { return item.empty(); }))
               throw BadValue("takes three columns, time,mag,err, not " + quoted(text));
             for (const std::string& column : r.columns) checkColumnNumber(column);
           },
           true},
          {"--band", "COL[=a,b]",
           "one light curve per value of column COL of delimited text, labelled\n"
           "with the value, in order of first appearance (or in the order given\n"
           "after '='; any other value is then a bad line)",
           [&r](const std::string& text) {
             const std::size_t equals = text.find('=');
             r.bandColumn = text.substr(0, equals);
             // An empty text is refused before it gets here, but "=a,b" arrives with no column in
             // front of the '='.
             if (r.bandColumn->empty()) throw BadValue("needs a column: --band COL or --band COL=a,b,c");
             checkColumnNumber(*r.bandColumn);
             // Drops the order of an earlier --band, so that a later one without a list goes back
             // to order of appearance.
             r.bandOrder.clear();
             // Must return here: npos + 1 wraps to 0, and the whole text would be taken as the
             // list.
             if (equals == std::string::npos) return;
             r.bandOrder = import::splitList(std::string_view(text).substr(equals + 1));
             for (auto k = r.bandOrder.begin(); k != r.bandOrder.end(); ++k) {
               if (k->empty()) throw BadValue("lists an empty band in " + quoted(text));
               // Searches just the items before k, so "V,R,V" is refused at its third item and no
               // item matches itself.
               if (std::find(r.bandOrder.begin(), k, *k) != k) throw BadValue("lists band " + quoted(*k) + " twice");
             }
           }},
          {"--group-by", "KEY",
           "one light curve per value of ALCDEF metadata KEY (e.g. MPCCODE for one\n"
           "per site, SESSIONDATE for one per night), labelled with the value",
           [&r](const std::string& text) { r.groupBy = upper(text); }},
          {"--blocks", "N,N,...", "keep only these ALCDEF blocks (numbered from 1 in file order)",
           [&r](const std::string& text) {
             // A repeated --blocks replaces the earlier list instead of adding to it.
             r.blocks.clear();
             for (const std::string& item : import::splitList(text)) {
               int number = 0;
               const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), number);
               // Refuses "2x" by the end check, "0" by the lower bound and numbers too large for
               // int by the error code.
               if (error != std::errc() || end != item.data() + item.size() || number < 1)
                 throw BadValue("takes block numbers from 1 up, not " + quoted(item));
               r.blocks.push_back(number);
             }
           },
           true},
          {"--time-offset", "D", "add D days to every time first (50000 for HJD - 2450000)",
           [&r](const std::string& text) {
             // Negative offsets and zero are accepted, unlike the gap below.
             const auto days = import::parseDecimal(text);
             if (!days) throw BadValue("takes a number of days, not " + quoted(text));
             r.timeOffset = *days;
           },
           true},
          {"--night-gap", "HOURS",
           "start a new light curve wherever the times of one light curve jump\n"
           "by more than HOURS (1440 for seasons split at 60 days); each piece's\n"
           "label ends with the whole day of its first time",
           [&r](const std::string& text) {
             const auto hours = import::parseDecimal(text);
             // Written as a negated comparison so that a NaN would be refused too.
             if (!hours || !(*hours > 0.0)) throw BadValue("takes a positive number of hours, not " + quoted(text));
             r.nightGapHours = *hours;
           },
           true},
          {"--error-floor", "E",
           "raise every positive uncertainty below E to E (E from 0.0005 to 9.999\n"
           "magnitudes); without it an uncertainty above zero but below 0.0005 is\n"
           "a bad line",
           [&r](const std::string& text) {
             // The floor itself must show in the field's three decimals, and fit it.
             const auto floor = import::parseDecimal(text);
             if (!floor || !import::errorFloorFits(*floor))
               throw BadValue("takes an uncertainty from 0.0005 to 9.999 magnitudes, not " + quoted(text));
             r.errorFloor = *floor;
           },
           true},
          {"--skip-bad", "",
           "leave out lines that cannot be read or whose values do not fit their\n"
           "fields, and list them",
           [&r](const std::string&) { r.skipBad = true; }},
      }};
}

std::vector<std::string> readingKeywords() {
  import::ImportOptions reading;
  // The table is built around a throwaway object because its names are all that is read; no setter
  // runs. The keywords are copies and outlive it.
  std::vector<std::string> keywords;
  for (const Option& option : readingSection(reading).options) keywords.push_back(keywordOf(mainName(option)));
  return keywords;
}

// Keywords are compared in their underscore form, so "night_gap" finds --night-gap, while the
// dashed spelling is refused as unknown.
void setReadingKeyword(import::ImportOptions& reading, const std::string& keyword, const std::string& value) {
  const Section section = readingSection(reading);
  for (const Option& option : section.options) {
    if (keywordOf(mainName(option)) != keyword) continue;
    // Applies the command line's rule for empty values, but names the keyword; a switch is exempt,
    // as it has no value name.
    if (value.empty() && !option.value.empty() && !option.takesEmpty) throw BadValue(keyword + " needs a value");
    try {
      option.set(value);
    } catch (const BadValue& bad) {
      // The setter's reason carries no name, so the caller's spelling goes in front: "night_gap
      // takes a positive number of hours, not '0'".
      throw BadValue(namedReason(keyword, bad.what()));
    }
    return;
  }
  throw BadValue(keyword + " is not a reading option");
}

// Has three outcomes: nothing when the name is not a reading option, so the caller can look
// elsewhere; an empty string when the option was set; otherwise the message of the refusal. A
// BadValue from a setter does not leave this function.
std::optional<std::string> setReadingOption(import::ImportOptions& reading, const std::string& name,
                                            const std::optional<std::string>& value) {
  const Section section = readingSection(reading);
  // findOption returns a pointer into section, which therefore has to stay a local variable until
  // the setter has run.
  const Option* option = findOption(std::span(&section, 1), name);
  if (!option) return std::nullopt;
  // A switch is set whether or not a value came with it; the value is not looked at.
  if (option->value.empty()) {
    option->set("");
    return std::string();
  }
  if (!value || (value->empty() && !option->takesEmpty)) return name + " needs a value";
  try {
    option->set(*value);
  } catch (const BadValue& bad) {
    return namedReason(name, bad.what());
  }
  return std::string();
}

}  // namespace lcfit::cli
