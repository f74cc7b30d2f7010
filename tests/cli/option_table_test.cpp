// The parser and help of the options tables: what every command's command line is made of.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/reading_options.h"
#include "cli/scan_command_line.h"

namespace lcfit::cli {
namespace {

// Command lines are run through a small options table whose setters write into a shared record,
// and the tests compare the operands, stored values, refusal messages and generated help with
// exact texts. The later tests apply the same exact comparison to the reading options, set by
// keyword or by option name, and to the scan options. There a parsed search is written out as text
// and parsed again, and both texts must agree.
struct Taken {
  bool flag = false;
  std::optional<std::string> text;
  std::int64_t count = 0;
};

// The setters hold a reference to the record, so it must outlive the returned tables. The entries
// cover a switch, a value option with two spellings and two-line help, a checked number from 1 to
// 9, and a name too long for the help column.
std::vector<Section> tables(Taken& taken) {
  return {{"Some:",
           {{"--flag", "", "a switch", [&taken](const std::string&) { taken.flag = true; }},
            {"-t, --text", "TEXT", "any text\nover two lines", [&taken](const std::string& v) { taken.text = v; }},
            {"--count", "N", "a count", [&taken](const std::string& v) { taken.count = wholeNumber(v, {1, 9}); }}}},
          {"A heading whose option names are long:",
           {{"--a-long-option-name", "VALUE", "help on the next line", [](const std::string&) {}}}}};
}

std::vector<std::string> parsed(Taken& taken, const std::vector<std::string>& arguments) {
  return parseArguments(arguments, tables(taken));
}

TEST(OptionTable, ValuesAttachedOrNextAndOperandsInOrder) {
  // The operands left are a, b, the lone "-" and whatever follows "--", which is itself dropped.
  // That is why -c, which no table knows, is not refused here.
  Taken taken;
  // A value option takes the next argument whatever it is: a negative number, say.
  EXPECT_EQ(parsed(taken, {"a", "-t", "-5", "b", "--count=3", "-", "--", "--flag", "-c"}),
            (std::vector<std::string>{"a", "b", "-", "--flag", "-c"}));
  EXPECT_EQ(taken.text, "-5");
  EXPECT_EQ(taken.count, 3);
  EXPECT_FALSE(taken.flag);  // after "--"
  // The same record is used again: a parse only runs the setters of the options it meets, so
  // earlier values would stay.
  parsed(taken, {"--flag"});
  EXPECT_TRUE(taken.flag);
}

TEST(OptionTable, RefusalsNameTheOptionAsTyped) {
  // One option can be refused under either spelling, -t or --text, and the message repeats the one
  // given. An overlong value is cut and its full length stated, which keeps the message short.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--flag=1"}, "--flag takes no value"},
      {{"-t"}, "-t needs a value"},
      {{"--text="}, "--text needs a value"},
      {{"--count", "10"}, "--count takes a whole number from 1 to 9, not '10'"},
      {{"--count", "2x"}, "--count takes a whole number from 1 to 9, not '2x'"},
      {{"--count", std::string(60, '7')},
       "--count takes a whole number from 1 to 9, not '7777777777777777777777777777777777777777... (60 characters)'"},
  };
  for (const auto& [arguments, message] : cases) {
    Taken taken;
    try {
      parsed(taken, arguments);
      // Reached only when nothing was thrown. It records the failure without ending the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << message;
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(OptionTable, HelpIsGeneratedInOneLayout) {
  Taken taken;
  // Help text starts after 24 characters. "  --a-long-option-name VALUE" takes 28, so its help
  // moves to the next line, at the same indent as continued help.
  EXPECT_EQ(optionsHelp(tables(taken)),
            "Some:\n"
            "  --flag                a switch\n"
            "  -t, --text TEXT       any text\n"
            "                        over two lines\n"
            "  --count N             a count\n"
            "A heading whose option names are long:\n"
            "  --a-long-option-name VALUE\n"
            "                        help on the next line\n");
}

TEST(OptionTable, TheUsageLineIsOneLine) {
  std::ostringstream err;
  // The newline and the escape character each become "?", so an argument quoted in a message
  // cannot break the line or send control codes to a terminal.
  EXPECT_EQ(refuseUsage(err, "lcscan", "a\nb\x1b"), 2);
  EXPECT_EQ(err.str(), "lcscan: a?b? (lcscan --help shows the options)\n");
}

// Python's keywords are the reading options' names, checked by the same setters.
TEST(ReadingKeywords, NamesAndMessagesOfTheCommandsOptions) {
  EXPECT_EQ(readingKeywords(), (std::vector<std::string>{"columns", "band", "group_by", "blocks", "time_offset",
                                                        "night_gap", "error_floor", "skip_bad"}));
  import::ImportOptions reading;
  setReadingKeyword(reading, "error_floor", "0.002");
  setReadingKeyword(reading, "skip_bad", "");
  EXPECT_EQ(reading.errorFloor, 0.002);
  EXPECT_TRUE(reading.skipBad);
  try {
    // 0.0001 lies below the lower limit of 0.0005, and the message names the keyword without
    // dashes.
    setReadingKeyword(reading, "error_floor", "0.0001");
    ADD_FAILURE();
  } catch (const BadValue& bad) {
    EXPECT_EQ(std::string(bad.what()), "error_floor takes an uncertainty from 0.0005 to 9.999 magnitudes, not '0.0001'");
  }
  EXPECT_THROW(setReadingKeyword(reading, "order", "4"), BadValue);
  // lcscan's table records them as options, and lcplot reads them back.
  EXPECT_EQ(setReadingOption(reading, "--error-floor", std::string("0.003")), std::string());
  EXPECT_EQ(reading.errorFloor, 0.003);
  // An option outside the reading table yields nullopt here, whereas the keyword setter throws for
  // an unknown name.
  EXPECT_EQ(setReadingOption(reading, "--order", std::string("4")), std::nullopt);
}

// lcscan's recorded options text parses back to the same search (a resume compares them).
TEST(ScanOptions, TheRecordedOptionsReadBackAsTheSameText) {
  // The values are chosen to change form: 2h:1d is recorded in hours as 2:24. The text also has
  // its own option order and spells out defaults such as --seed 1.
  const std::vector<std::string> arguments = {"S.csv", "--periods", "2h:1d", "--order", "7", "--step", "0.01",
                                              "--zero-points", "nights", "--night-gap", "5", "--minima", "3",
                                              "--error-floor", "0.002", "--columns", "t,m,e", "--bootstrap", "4"};
  const auto first = parseScanOptions(arguments);
  ASSERT_TRUE(std::holds_alternative<ScanOptions>(first)) << std::get<std::string>(first);
  const std::string text = searchOptionsText(std::get<ScanOptions>(first));
  EXPECT_EQ(text,
            "--periods 2:24 --order 7 --step 0.01 --max-trials 10000000 --zero-points nights --night-gap 5 --minima 3 "
            "--bootstrap 4 --seed 1 --columns t,m,e --error-floor 0.002");
  // The recorded text leaves out the input file, so it is added back. Splitting at blanks works
  // because no value here contains one.
  std::vector<std::string> again = {"S.csv"};
  std::istringstream words(text);
  for (std::string word; words >> word;) again.push_back(word);
  const auto second = parseScanOptions(again);
  ASSERT_TRUE(std::holds_alternative<ScanOptions>(second)) << std::get<std::string>(second);
  EXPECT_EQ(searchOptionsText(std::get<ScanOptions>(second)), text);
}

}  // namespace
}  // namespace lcfit::cli
