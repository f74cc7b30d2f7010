#pragma once
// The commands' options, each defined once: its names, the name of its value, its help text and
// how it sets the options. A command is its own options plus the shared tables it combines
// (cli/search_options.h, cli/reading_options.h); its --help is generated from the same tables,
// so that what is listed is what is taken, with the ranges that are checked.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lcfit::cli {

// A bad command line. The message is one line; the command's name goes before it (usageLine).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value its option does not take: the reason after the option's name ("takes a whole number
// from 1 to 999, not 'x'"; one that starts with ':' follows the name directly). The name is the
// one the caller knows: "--order" on a command line, "order" for a Python keyword.
class BadValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "NAME REASON" (or "NAME: ..." for a reason that starts with ':').
std::string namedReason(std::string_view name, std::string_view reason);

struct Option {
  std::string names;  // "-o, --output" or "--order"; the last is the name in messages and Python
  std::string value;  // "K", "FILE"; empty: a switch
  std::string help;   // one or more lines, without the indentation
  std::function<void(const std::string& value)> set;  // throws BadValue
  bool takesEmpty = false;  // an empty value is a value (else "needs a value")
};

struct Section {
  std::string heading;  // "Grid:"; empty: none
  std::vector<Option> options;
};

// The last of an option's names: "--output" for "-o, --output".
std::string_view mainName(const Option& option);

// Every section's options in order; the first whose names include `name`, or nothing.
const Option* findOption(std::span<const Section> sections, std::string_view name);

// Parses the arguments against the tables: "--name=value" or "--name value" (a value option
// takes the next argument, whatever it is), "-o value", "--" ends the options, "-" and anything
// not starting with '-' are operands. Returns the operands in order; throws UsageError.
std::vector<std::string> parseArguments(std::span<const std::string> arguments, std::span<const Section> sections);

// The options part of --help: each section's heading, then each option as
//   "  NAMES VALUE          help..." with the help from column 25 (on the next line when the
// names are longer than that).
std::string optionsHelp(std::span<const Section> sections);

// The one form of a refused command line: "CMD: MESSAGE (CMD --help shows the options)", one
// line on `err` (control characters of the message show as '?'). Returns the exit status 2.
int refuseUsage(std::ostream& err, std::string_view command, std::string_view message);

// --- values -------------------------------------------------------------------------------------

// A closed range of whole numbers; `highest` at its type's limit reads "from L up".
struct WholeRange {
  std::int64_t lowest;
  std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  std::string text() const;       // "from 1 to 999", "from 0 up"
  std::string shortText() const;  // "1 to 999", "0 up"
};

// The value as a whole number of the range, else BadValue "takes a whole number from ..., not 'x'"
// (or with `what` for "a whole number": "a number of scans").
std::int64_t wholeNumber(const std::string& text, const WholeRange& range, std::string_view what = "a whole number");

// A finite decimal number, else nothing.
std::optional<double> decimal(const std::string& text);

// A finite decimal number above 0, else nothing.
std::optional<double> positive(const std::string& text);

// "5", "5h", "2.5d" in hours; nothing for anything else or a value that is not above 0.
std::optional<double> parseHours(const std::string& text);

// 'VALUE' quoted as the messages quote values (cut to one readable line).
std::string quoted(std::string_view text);

// --help and --version, which every command takes.
Section generalSection(bool& help, bool& version);

}  // namespace lcfit::cli
