/*
 * Walks a command line once, looks each option up in the sections and hands its value to that
 * option's setter, which writes into the caller's settings. A setter refuses a value by throwing
 * BadValue without knowing its option's name; parseArguments puts the name in front and throws the
 * result as UsageError, whose text refuseUsage can print. Of the number helpers, wholeNumber
 * throws its own reason, while decimal, positive and parseHours return nothing and leave the
 * wording to the caller.
 */
#include "cli/option_table.h"

#include <charconv>
#include <cmath>

#include "import/import_error.h"
#include "import/observation_fields.h"

namespace lcfit::cli {

namespace {

// Help text starts in this column; names and value longer than kNamesWidth put it on the next line.
constexpr std::size_t kHelpColumn = 24;
// Leaves at least two spaces between the names and the help.
constexpr std::size_t kNamesWidth = kHelpColumn - 2;

// An empty argument and a lone "-" are operands, but "--" is not, and "-5" is read as an option.
bool isOperand(const std::string& argument) { return argument.size() < 2 || argument[0] != '-'; }

// The names of an option, split at ", ".
std::vector<std::string_view> namesOf(const Option& option) {
  // The views point into option.names, so they last no longer than the option.
  std::vector<std::string_view> names;
  std::string_view rest = option.names;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(", ");
    names.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 2);
  }
  return names;
}

}  // namespace

std::string namedReason(std::string_view name, std::string_view reason) {
  std::string text(name);
  // The empty check must come first, as front() needs a character.
  if (reason.empty() || reason.front() != ':') text += ' ';
  text += reason;
  return text;
}

// Needs an option with at least one name, since back() on an empty list is undefined.
std::string_view mainName(const Option& option) { return namesOf(option).back(); }

// The result points into the given sections, which must outlive it.
const Option* findOption(std::span<const Section> sections, std::string_view name) {
  for (const Section& section : sections)
    for (const Option& option : section.options)
      for (const std::string_view known : namesOf(option))
        if (known == name) return &option;
  return nullptr;
}

// Setters run as the arguments are read, so options before a refused one have already taken
// effect.
std::vector<std::string> parseArguments(std::span<const std::string> arguments, std::span<const Section> sections) {
  std::vector<std::string> operands;
  bool endOfOptions = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Tested before "--", so a second "--" is an operand.
    if (endOfOptions || isOperand(argument)) {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      endOfOptions = true;
      continue;
    }
    std::string name = argument;
    std::optional<std::string> value;
    if (argument.rfind("--", 0) == 0) {
      // Splits at the first '=', so "--band=COL=a,b" gives the value "COL=a,b". "--name=" gives an
      // empty value, which differs from none: the next argument is then left alone.
      if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    }
    const Option* option = findOption(sections, name);
    if (!option) throw UsageError("unknown option " + import::excerpt(argument));
    if (option->value.empty()) {
      if (value) throw UsageError(name + " takes no value");
      option->set("");
      continue;
    }
    // The next argument is taken even if it starts with '-', so that "--time-offset -3" works.
    if (!value && i + 1 < arguments.size()) value = arguments[++i];
    if (!value || (value->empty() && !option->takesEmpty)) throw UsageError(name + " needs a value");
    try {
      option->set(*value);
    } catch (const BadValue& bad) {
      throw UsageError(namedReason(name, bad.what()));
    }
  }
  return operands;
}

std::string optionsHelp(std::span<const Section> sections) {
  std::string text;
  for (const Section& section : sections) {
    if (!section.heading.empty()) text += section.heading + "\n";
    for (const Option& option : section.options) {
      std::string line = "  " + option.names;
      if (!option.value.empty()) line += " " + option.value;
      if (line.size() > kNamesWidth) {
        text += line + "\n";
        line.clear();
      }
      std::string_view help = option.help;
      while (true) {
        const std::size_t end = help.find('\n');
        // Pads the names to the help column, and indents the later lines, which start out empty.
        // It cannot cut anything off, because longer names were put out above.
        line.resize(kHelpColumn, ' ');
        line += help.substr(0, end);
        text += line + "\n";
        line.clear();
        // A newline at the very end of the help adds no blank line.
        if (end == std::string_view::npos || end + 1 == help.size()) break;
        help.remove_prefix(end + 1);
      }
    }
  }
  return text;
}

int refuseUsage(std::ostream& err, std::string_view command, std::string_view message) {
  std::string line(message);
  // The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative and turning
  // into '?'.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  err << command << ": " << line << " (" << command << " --help shows the options)\n" << std::flush;
  return 2;
}

std::string WholeRange::shortText() const {
  std::string text = std::to_string(lowest);
  text += highest == std::numeric_limits<std::int64_t>::max() ? " up" : " to " + std::to_string(highest);
  return text;
}

std::string WholeRange::text() const { return "from " + shortText(); }

std::int64_t wholeNumber(const std::string& text, const WholeRange& range, std::string_view what) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "12x", which from_chars would read as 12; a number too large for 64 bits
  // arrives as an error.
  if (error != std::errc() || end != text.data() + text.size() || value < range.lowest || value > range.highest)
    throw BadValue("takes " + std::string(what) + " " + range.text() + ", not " + quoted(text));
  return value;
}

std::optional<double> decimal(const std::string& text) {
  const auto value = import::parseDecimal(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<double> positive(const std::string& text) {
  const auto value = decimal(text);
  if (!value || !(*value > 0)) return std::nullopt;
  return value;
}

std::optional<double> parseHours(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // A bare number is in hours, and "2.5d" becomes 2.5 * 24 = 60.
  double factor = 1.0;
  std::string number = text;
  if (number.back() == 'h' || number.back() == 'H') {
    number.pop_back();
  } else if (number.back() == 'd' || number.back() == 'D') {
    number.pop_back();
    factor = 24.0;
  }
  const auto value = positive(number);
  if (!value) return std::nullopt;
  return *value * factor;
}

std::string quoted(std::string_view text) {
  // Appended, not "'" + excerpt: GCC 12 warns (-Wrestrict) of its own code for a literal first.
  std::string shown = import::excerpt(text);
  shown.insert(shown.begin(), '\'');
  shown += '\'';
  return shown;
}

// The setters hold references to both flags, which must outlive the section. They just set a flag,
// so parsing goes on and a later bad argument is still refused.
Section generalSection(bool& help, bool& version) {
  return {"General:", {{"-h, --help", "", "this text", [&help](const std::string&) { help = true; }},
               {"--version", "", "the version", [&version](const std::string&) { version = true; }}}};
}

}  // namespace lcfit::cli
