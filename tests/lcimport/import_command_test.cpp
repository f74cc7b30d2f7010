// The lcimport command as a whole: the file it writes (read back by lcfit's own loader), the
// summary, the refusal to replace a file, and the message and exit status of every bad input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "input/load_observations.h"
#include "lcimport/run_import.h"
#include "records/source.h"
#include "run_binary.h"
#include "tests/case_names.h"

namespace lcfit::import {
namespace {

namespace fs = std::filesystem;
using e2e::readFile;
using e2e::TempDir;
using e2e::writeFile;

// What one in-process run leaves behind: the exit status and the two streams kept apart, so that a
// test can require one of them to be empty. The -1 is none of the statuses the tests expect (0
// done, 1 refused input or output, 2 malformed command line).
struct ImportRun {
  int status = -1;
  std::string out, err;
};

// Calls the command's entry point directly, with string streams in place of standard output and
// standard error. The arguments start after the program name, so an empty list stands for a
// command typed alone.
ImportRun lcimport(std::vector<std::string> arguments) {
  std::ostringstream out, err;
  ImportRun run;
  run.status = runImport(arguments, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The record that the observation layout gives: "V", nine blanks, then the three fields.
std::string observation(const std::string& time, const std::string& magnitude, const std::string& uncertainty) {
  // The fields are appended as they come, without padding, so callers must pass full widths: 11
  // characters of time, 6 of magnitude, 5 of uncertainty, as in "50000.25000", " 9.500", " .010".
  // The time then starts at offset 10, the magnitude at 28 and the uncertainty directly after it
  // at 34. One short argument would shift all that follows.
  std::string record = "V";
  record.append(9, ' ').append(time).append(7, ' ').append(magnitude).append(uncertainty).append("\r\n");
  return record;
}

const std::string kStarCsv =
    "time,mag,err,band\n"
    "2450001.5,10.25,0.012,V\n"
    "2450000.25,9.5,0.01,V\n"
    "2450000.75,9.75,0,B\n";

TEST(ImportCommand, WritesTheObservationFileAndTheSummary) {
  TempDir dir;
  const std::string input = (dir.path() / "STAR.raw.csv").string();
  writeFile(input, kStarCsv);
  // The second "band" is a column name from the header row; each distinct value in that column
  // becomes a light curve of its own.
  const ImportRun run = lcimport({input, "--band", "band"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const std::string output = (dir.path() / "STAR.V").string();  // name up to the first "."
  // Full Julian dates are reduced by 2400000, so 2450000.25 becomes 50000.25000, and the V rows
  // come out sorted by time. V still precedes B, as in the input and not by alphabet. Each header
  // holds the title padded to nine columns and then the band; the "*" record closes the data.
  EXPECT_EQ(readFile(output), "STAR     V\r\n" + observation("50000.25000", " 9.500", " .010") +
                                  observation("50001.50000", "10.250", " .012") + "STAR     B\r\n" +
                                  observation("50000.75000", " 9.750", " .000") + "*\r\n");
  // The summary is compared whole, spacing included: the extra blank after "1 observation," keeps
  // the times of both rows aligned. The line number 4 counts lines of the input file with its
  // header row, not observations.
  EXPECT_EQ(run.out, input + ": CSV -> " + output +
                         "\n"
                         "2 light curves, 3 observations; title 'STAR'\n"
                         "   1 V                2 observations, times 50000.25000 to 50001.50000, magnitudes 9.500 to 10.250\n"
                         "   2 B                1 observation,  times 50000.75000 to 50000.75000, magnitudes 9.750 to 9.750\n"
                         "time span 50000.25000 to 50001.50000 (1.25000 days)\n"
                         "magnitude range 9.500 to 10.250\n"
                         "1 observation has an uncertainty of zero or below, written as given; lcfit uses 0.010 for it "
                         "(line 4)\n");

  // lcfit's loader reads what was meant, the uncertainty floor included.
  std::ostringstream echo;
  ConsoleSink console(echo);
  const auto file = FileSource::open(output);
  ObservationSet set;
  ASSERT_TRUE(readObservations(*file, console, set));
  // The two counts are asserted, not merely expected, because the subscripts below would run past
  // the end of shorter lists.
  ASSERT_EQ(set.NLC(), 2);
  ASSERT_EQ(set.NTOT(), 3);
  EXPECT_EQ(set.title, "STAR     ");
  EXPECT_EQ(set.lightCurves[0].label, "V           ");
  EXPECT_EQ(set.lightCurves[0].count, 2);
  EXPECT_EQ(set.lightCurves[1].label, "B           ");
  EXPECT_EQ(set.observations[0].time, 50000.25);
  // The float suffix matters in these exact comparisons: 0.012 has no exact binary form, so the
  // double 0.012 is a different value from 0.012f and would never compare equal to it.
  EXPECT_EQ(set.observations[1].magnitude, 10.25f);
  EXPECT_EQ(set.observations[1].uncertainty, 0.012f);
  // Observations of all light curves lie in one list, the two of V first, so index 2 is the B row.
  // It was written as .000 and comes back as 0.01, the value the summary announced.
  EXPECT_EQ(set.observations[2].uncertainty, 0.01f);
}

TEST(ImportCommand, WarnsOfANameThatLcfitsPromptCannotOpen) {
  TempDir dir;
  const std::string input = (dir.path() / "S.csv").string();
  writeFile(input, "1.5,10,0.01\n");
  const std::string note = "note: lcfit's file-name prompt takes at most 12 characters before the extension";
  // One case for each reason the note can appear: a stem of 12 characters is the longest that
  // fits, 13 is one too many, "MY STAR" is short enough but holds a blank, and "NOPOINT" has no
  // extension.
  const struct {
    std::string name;
    bool fits;
  } cases[] = {{"TWELVECHARSX.V", true}, {"THIRTEENCHARS.V", false}, {"MY STAR.V", false}, {"NOPOINT", false}};
  for (const auto& c : cases) {
    const ImportRun run = lcimport({input, "-o", (dir.path() / c.name).string()});
    // The note is a warning only: the file is written and the status stays 0 even for a name that
    // the prompt cannot take.
    ASSERT_EQ(run.status, 0) << c.name;
    // Both sides are booleans, so this checks both directions: the note must be absent for a name
    // that fits and present for one that does not.
    EXPECT_EQ(run.out.find(note) == std::string::npos, c.fits) << c.name;
  }
}

TEST(ImportCommand, ByteOrderMarkOfASpreadsheetDoesNotHideTheFirstColumnName) {
  TempDir dir;
  const std::string input = (dir.path() / "S.csv").string();
  // The three escaped bytes are the UTF-8 byte order mark. A hex escape in C++ runs on through
  // every following hex digit; it ends here because "m" is not one. A column name starting with a
  // to f would need the literal split after the mark.
  writeFile(input, "\xEF\xBB\xBFmjd,mag,err\n51081.5,15.25,0.003\n");
  // Naming the columns is what makes the test bite: with the mark left on the first header name,
  // "mjd" would match no column.
  const ImportRun run = lcimport({input, "--columns", "mjd,mag,err"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(dir.path() / "S.V"), "S\r\n" + observation("51081.50000", "15.250", " .003") + "*\r\n");
}

TEST(ImportCommand, ATitleThatWouldReadAsAnotherRecordKindMovesOneColumnRight) {
  TempDir dir;
  const std::string input = (dir.path() / "v.csv").string();
  writeFile(input, "1.5,10,0.01\n3.5,10,0.01\n");
  for (const std::string title : {"Vesta", "X Her", "*star"}) {
    // The file is named after the first letter of the title, giving V.V and X.V, while "*star"
    // goes to S.V. Each title thus has its own output and no run needs --force.
    const std::string output = (dir.path() / (title.substr(0, 1) == "*" ? "S.V" : title.substr(0, 1) + ".V")).string();
    // The two times, 1.5 and 3.5, lie 48 hours apart. A gap limit of 24 hours therefore splits
    // them into two light curves, and the file gets two headers that carry the title.
    ASSERT_EQ(lcimport({input, "--title", title, "--night-gap", "24", "-o", output}).status, 0);
    const auto file = FileSource::open(output);
    std::ostringstream echo;
    ConsoleSink console(echo);
    ObservationSet set;
    ASSERT_TRUE(readObservations(*file, console, set));
    // The first character of a record tells its kind, V for an observation and "*" for the end of
    // the data, so a title left in the first column would upset these counts.
    EXPECT_EQ(set.NLC(), 2) << title;
    EXPECT_EQ(set.NTOT(), 2) << title;
    // One blank in front, then padding or cutting to the nine columns of the title: "Vesta" is
    // read back as a blank, the five letters and three blanks.
    EXPECT_EQ(set.title, (" " + title + "     ").substr(0, 9));
    EXPECT_EQ(set.lightCurves[1].label, "3           ");
  }
}

TEST(ImportCommand, NeverReplacesAFileUnlessForcedAndThenKeepsTheEarlierOne) {
  TempDir dir;
  const std::string input = (dir.path() / "STAR.csv").string();
  const std::string output = (dir.path() / "STAR.V").string();
  writeFile(input, kStarCsv);
  writeFile(output, "earlier\r\n");

  // Without --force the refusal must leave everything as it was: no summary, the old content in
  // place and no "~" copy.
  ImportRun run = lcimport({input});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "lcimport: " + output + " exists; nothing written (--force replaces it and keeps the earlier file as " +
                         output + "~)\n");
  EXPECT_EQ(readFile(output), "earlier\r\n");
  EXPECT_FALSE(fs::exists(output + "~"));

  run = lcimport({input, "--force"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(output + "~"), "earlier\r\n");
  // Twelve characters cover the title, its line end and the start of the first observation. No
  // --band was given, so the band column is ignored and the header holds the title alone.
  EXPECT_EQ(readFile(output).substr(0, 12), "STAR\r\nV     ");

  // A second forced run keeps the file it replaces, not the oldest one.
  const std::string first = readFile(output);
  // The new input must convert to something other than the previous output, or the check on the
  // "~" file could not tell which version was kept.
  writeFile(input, "1,5,0.1\n");
  ASSERT_EQ(lcimport({input, "--force"}).status, 0);
  EXPECT_EQ(readFile(output + "~"), first);

  // A folder under the earlier version's name: refused before anything is renamed or created.
  fs::remove(output + "~");
  // A folder cannot be replaced by renaming a file onto it, so the earlier version could not be
  // kept. The output must then still hold the previous result, which the check for "STAR" below
  // confirms.
  fs::create_directory(output + "~");
  run = lcimport({input, "--force"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "lcimport: cannot keep the earlier " + output + " as " + output + "~: Is a directory; nothing written\n");
  EXPECT_EQ(readFile(output).substr(0, 4), "STAR");
  fs::remove(output + "~");

  // --force covers regular files only; a folder under the output name itself is refused with a
  // message of its own.
  fs::create_directory(dir.path() / "D.V");
  run = lcimport({input, "-o", (dir.path() / "D.V").string(), "--force"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "lcimport: " + (dir.path() / "D.V").string() + " exists and is not a regular file; nothing written\n");
}

// One input that must be refused with status 1. The message is stored without the part that varies
// by run, the path in the temporary folder, which the test puts in front.
struct BadInput {
  std::string name;
  std::string text;  // the input file; "-" for none
  std::vector<std::string> options;
  std::string message;  // after "lcimport: FILE"
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInput. Without it a failure would print the raw bytes of the struct.
void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.name; }

// Three decimals round 0.0004999 to .000, so 0.0005 is the smallest positive uncertainty that
// survives. This text and the next must be defined above the table: objects of one source file are
// initialized in order of definition, and the table copies both strings into its messages.
const std::string kVanishes =
    " is below the field's 0.001 steps and would be written as .000, which lcfit replaces by 0.010 "
    "(--error-floor E raises such values to E)";
const std::string kNeither = "; not one line could be read: neither an ALCDEF file nor delimited columns of numbers";

// Lines and columns count from 1. The name in parentheses comes from the header row if there is
// one, otherwise from the field's role, and for ALCDEF from the format. "column 11 (DELIMITER)"
// counts characters instead: "DELIMITER=" takes ten, so the value starts at the eleventh.
// TimeTooWideAfterOffset shows that the width is judged after both steps: 2171.8 + 2500000 -
// 2400000 = 102171.8, which is more than 99999.99999.
const BadInput kBadInputs[] = {
    {"MissingColumn", "0.5,10.0,0.01\n1.5,10.0\n", {}, ", line 2, column 3 (uncertainty): missing value"},
    {"MissingBandColumn", "t,m,e,b\n0.5,10.0,0.01,V\n1.5,10.0,0.01\n", {"--band", "b"}, ", line 3, column 4 (b): missing value"},
    {"TextWhereANumberGoes", "time,mag,err\n1.5,10,0.01\n2.5,abc,0.01\n", {}, ", line 3, column 2 (mag): 'abc' is not a number"},
    {"NaN", "1.5 10 0.01\n2.5 nan 0.01\n", {}, ", line 2, column 2 (magnitude): 'nan' is not a number"},
    {"BandNotListed", "t,m,e,b\n1.5,10,0.01,g\n2.5,10,0.01,y\n", {"--band", "b=g,r"},
     ", line 3, column 4 (b): band 'y' is not among g,r"},
    {"MagnitudeTooLarge", "1.5\t100.0\t0.01\n", {},
     ", line 1, column 2 (magnitude): magnitude 100.0 does not fit the magnitude field (-9.999 to 99.999)"},
    {"MagnitudeTooNegative", "1.5,-10,0.01\n", {},
     ", line 1, column 2 (magnitude): magnitude -10 does not fit the magnitude field (-9.999 to 99.999)"},
    {"UncertaintyTooLarge", "1.5,10,10\n", {},
     ", line 1, column 3 (uncertainty): uncertainty 10 does not fit the uncertainty field (-0.999 to 9.999)"},
    // Three decimals would write it as .000, which lcfit reads as no uncertainty (0.010).
    {"UncertaintyBelowTheFieldsSteps", "1.5,10,0.01\n2.5,10,0.0004999\n", {},
     ", line 2, column 3 (uncertainty): uncertainty 0.0004999" + kVanishes},
    {"AlcdefUncertaintyBelowTheFieldsSteps", "STARTMETADATA\nENDMETADATA\nDATA=2458495.5|7.5|1e-4\n", {},
     ", line 3, column 3 (MAGERR): uncertainty 1e-4" + kVanishes},
    {"AHugeValueIsCutInTheMessage", "0.5,10,0.01\n1.5," + std::string(10'000'000, '9') + "x,0.01\n", {},
     ", line 2, column 2 (magnitude): '9999999999999999999999999999999999999999... (10000001 characters)' is not a "
     "number"},
    {"AHugeColumnNameIsCutInTheMessage", "t," + std::string(100, 'm') + ",e\n1.5,,0.01\n", {},
     ", line 2, column 2 (mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm... (100 characters)): no number" + kNeither},
    {"TimeTooWide", "123456.5,10,0.01\n", {},
     ", line 1, column 1 (time): time 123456.5 needs more than the 11 columns of the time field after reduction "
     "(at most 99999.99999 days)"},
    {"TimeTooWideAfterOffset", "2171.8,10,0.01\n", {"--time-offset", "2500000"},
     ", line 1, column 1 (time): time 2171.8 needs more than the 11 columns of the time field after reduction "
     "(at most 99999.99999 days)"},
    {"UnknownColumnName", "time,mag,err\n1,2,0.1\n", {"--columns", "time,magnitude,err"},
     ", line 1: no column named 'magnitude' for the magnitude (the header names time, mag, err)"},
    {"ColumnNameWithoutHeader", "1,2,0.1\n", {"--columns", "1,mag,3"},
     ": the magnitude column 'mag' is a name, but the file has no header row; give its number"},
    {"EmptyFile", "", {}, ": the file is empty"},
    {"BlankLinesOnly", "\n  \r\n\t\n", {}, ": the file is empty"},
    {"HeaderOnly", "time,mag,err\n# nothing observed\n", {}, ": no observations"},
    {"Prose", "Observing log\nclear night\n", {}, ", line 2, column 3 (uncertainty): missing value" + kNeither},
    {"EverythingSkipped", "1,x,0.1\n", {"--skip-bad"}, ", line 1, column 2 (magnitude): 'x' is not a number" + kNeither},
    {"EverythingSkippedThatDoesNotFit", "1,100,0.1\n", {"--skip-bad"},
     ", line 1, column 2 (magnitude): magnitude 100 does not fit the magnitude field (-9.999 to 99.999); no line "
     "is left after skipping"},
    {"Binary", std::string("\x7f" "ELF\x02\x01", 6), {},
     ", line 1, column 1: a control character: neither an ALCDEF file nor delimited text"},
    {"AlcdefTextWhereANumberGoes", "STARTMETADATA\nENDMETADATA\nDATA=2458495.5|x|0.004\n", {},
     ", line 3, column 2 (MAG): 'x' is not a number"},
    {"AlcdefMissingUncertainty", "STARTMETADATA\nENDMETADATA\nDATA=2458495.5|7.5\n", {},
     ", line 3, column 3 (MAGERR): missing value"},
    {"AlcdefUnknownDelimiter", "STARTMETADATA\nDELIMITER=COLON\nENDMETADATA\nDATA=2458495.5:7.5:0.004\n", {},
     ", line 2, column 11 (DELIMITER): unknown delimiter 'COLON' (PIPE, TAB, COMMA or SEMICOLON)"},
    {"AlcdefStrayLine", "STARTMETADATA\nENDMETADATA\nDATA=2458495.5|7.5|0.004\nENDDATA\nnoise\n", {},
     ", line 5, column 1: expected STARTMETADATA, found 'noise'"},
    {"AlcdefNoEndMetadata", "STARTMETADATA\nOBJECTNAME=x\n", {},
     ", line 1: the block that starts on this line ends without ENDMETADATA"},
    {"AlcdefNoDataLines", "STARTMETADATA\nENDMETADATA\nENDDATA\n", {}, ": no observations (no DATA lines)"},
    {"AlcdefGroupKeyMissing", "STARTMETADATA\nENDMETADATA\nDATA=2458495.5|7.5|0.004\n", {"--group-by", "MPCCODE"},
     ", line 1: the block that starts on this line has no MPCCODE for --group-by"},
    {"AlcdefOptionOnDelimitedText", "1,2,0.1\n", {"--group-by", "MPCCODE"},
     ": --group-by and --blocks are for ALCDEF files; this is delimited text"},
    {"DelimitedOptionOnAlcdef", "STARTMETADATA\nENDMETADATA\n", {"--band", "3"},
     ": --columns and --band are for delimited text; this is an ALCDEF file"},
};

// Empty on purpose of type only: it ties the parameter type to the suite, while the temporary
// folder is made in the test body, fresh for each case.
class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, StopWithTheMessageAndWriteNothing) {
  const BadInput& bad = GetParam();
  TempDir dir;
  // None of the table's options names an output, so a file would go to the default name, BAD.V,
  // whose absence is checked at the end. An entry with -o would make that check meaningless.
  const std::string input = (dir.path() / "BAD.txt").string();
  writeFile(input, bad.text);
  std::vector<std::string> arguments = {input};
  arguments.insert(arguments.end(), bad.options.begin(), bad.options.end());
  const ImportRun run = lcimport(arguments);
  // Status 1 is for input that cannot be converted; a command line that is itself malformed gives
  // 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "lcimport: " + input + bad.message + "\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(dir.path() / "BAD.V"));
}

// The last argument is GoogleTest's name generator. The names it yields must be unique within the
// suite and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadInputs, ::testing::ValuesIn(kBadInputs),
                         ::lcfit::testing::CaseName());

// --version as every command has it, and "--" before a file name that starts with "-".
TEST(ImportCommand, VersionAndAFileNameAfterDoubleDash) {
  const ImportRun version = lcimport({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("lcimport ") + LCFIT_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  TempDir dir;
  const std::string input = (dir.path() / "-odd.csv").string();
  writeFile(dir.path() / "-odd.csv", kStarCsv);
  const std::string output = (dir.path() / "ODD.V").string();
  const ImportRun run = lcimport({"-o", output, "--", input});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(output));
  // After "--" nothing is an option any more, so "--force" counts as a second file name and the
  // run ends as a usage error.
  const ImportRun two = lcimport({"--", input, "--force"});
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.err, "lcimport: one input file only: '" + input + "' and '--force' (lcimport --help shows the options)\n");
}

TEST(ImportCommand, AMissingInputFileIsNamed) {
  TempDir dir;
  const std::string input = (dir.path() / "NOSUCH.csv").string();
  const ImportRun run = lcimport({input});
  EXPECT_EQ(run.status, 1);
  // The system's reason, so that a missing file is told from one that could not be opened.
  EXPECT_EQ(run.err, "lcimport: cannot open " + input + ": No such file or directory\n");
  // The folder stays empty: a failed open leaves neither an output file nor a temporary one.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Shared by the in-process table and the test of the binary. The "lcimport: " in front and the
// hint at --help behind are added where it is compared.
const std::string kTitleMessage =
    "--title must not hold a control character (a line end, tab or escape): the title is part of one header "
    "record";

// The message is the bare middle part; the loop adds the program name and the hint at --help that
// every usage error carries.
struct UsageCase {
  std::vector<std::string> arguments;
  std::string message;
};

TEST(ImportCommand, AMalformedCommandLineExitsWithStatusTwo) {
  const UsageCase cases[] = {
      {{}, "no input file given"},
      {{"a", "--bogus"}, "unknown option --bogus"},
      // Control characters of an argument would act on the terminal that shows the message.
      {{"a", "--night-gap\x0f\x1b[2J"}, "unknown option --night-gap??[2J"},
      {{"a", "b"}, "one input file only: 'a' and 'b'"},
      {{"a", "-o"}, "-o needs a value"},
      {{"a", "--columns", "1,2"}, "--columns takes three columns, time,mag,err, not '1,2'"},
      {{"a", "--columns=1,,3"}, "--columns takes three columns, time,mag,err, not '1,,3'"},
      {{"a", "--band", "b=u,,g"}, "--band lists an empty band in 'b=u,,g'"},
      {{"a", "--band", "b=u,g,u"}, "--band lists band 'u' twice"},
      {{"a", "--band", "=u"}, "--band needs a column: --band COL or --band COL=a,b,c"},
      {{"a", "--night-gap", "0"}, "--night-gap takes a positive number of hours, not '0'"},
      {{"a", "--time-offset", "nan"}, "--time-offset takes a number of days, not 'nan'"},
      {{"a", "--blocks", "1,0"}, "--blocks takes block numbers from 1 up, not '0'"},
      // Column numbers beyond any table once overflowed while the file was read.
      {{"a", "--columns", "99999999999999999999,2,3"},
       "--columns: column numbers run from 1 to 1000000, not 99999999999999999999"},
      {{"a", "--columns", "1,2147483648,3"}, "--columns: column numbers run from 1 to 1000000, not 2147483648"},
      {{"a", "--band", "1000001=u,g"}, "--band: column numbers run from 1 to 1000000, not 1000001"},
      // A line end in the title would start another record of the file.
      {{"a", "--title", "A\r\nV         50000.10000        9.0000.010"}, kTitleMessage},
      {{"a", "--title", "A\nB"}, kTitleMessage},
      {{"a", "--title=tab\there"}, kTitleMessage},
      {{"a", "--title", "\x1b[31mred"}, kTitleMessage},
      {{"a", "--title", "del\x7f"}, kTitleMessage},
      {{"a", "--error-floor", "0.0004"}, "--error-floor takes an uncertainty from 0.0005 to 9.999 magnitudes, not '0.0004'"},
      {{"a", "--error-floor", "0"}, "--error-floor takes an uncertainty from 0.0005 to 9.999 magnitudes, not '0'"},
      {{"a", "--error-floor", "10"}, "--error-floor takes an uncertainty from 0.0005 to 9.999 magnitudes, not '10'"},
      {{"a", "--error-floor"}, "--error-floor needs a value"},
      {{"a", "--time-offset", std::string(100000, 'x')},
       "--time-offset takes a number of days, not 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (100000 characters)'"},
  };
  for (const UsageCase& c : cases) {
    const ImportRun run = lcimport(c.arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "lcimport: " + c.message + " (lcimport --help shows the options)\n");
  }
}

TEST(ImportCommand, HelpSaysThatNoTimeCorrectionIsApplied) {
  const ImportRun run = lcimport({"--help"});
  // Help that was asked for is a success and goes to standard output. Only the fragments below are
  // fixed; the rest of the text can change without touching this test.
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("No light-time or barycentric correction is applied"), std::string::npos);
  EXPECT_NE(run.out.find("--group-by KEY"), std::string::npos);
  EXPECT_NE(run.out.find("--night-gap HOURS"), std::string::npos);
}

// The binary itself: arguments reach the command and its status is the exit status.
TEST(ImportBinary, ExitStatusAndStreams) {
  TempDir dir;
  writeFile(dir.path() / "S.csv", "2450000.5,10,0.01\n");
  // Changing into the folder first lets the command use bare names, so the messages hold no
  // temporary path. The macro is a string literal joined to its neighbours, and the single quotes
  // keep paths with blanks in one piece for the shell.
  const std::string base = "cd '" + dir.path().string() + "' && '" LCIMPORT_BINARY "' ";
  // std::system returns a wait status, not the exit status, so it must be decoded; -1 stands for
  // anything but a normal exit.
  auto status = [](int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; };
  EXPECT_EQ(status(std::system((base + "S.csv > out.txt 2> err.txt").c_str())), 0);
  EXPECT_EQ(readFile(dir.path() / "S.V"), "S\r\n" + observation("50000.50000", "10.000", " .010") + "*\r\n");
  EXPECT_EQ(readFile(dir.path() / "err.txt"), "");
  EXPECT_EQ(readFile(dir.path() / "out.txt").substr(0, 18), "S.csv: CSV -> S.V\n");
  // The same command again: S.V now exists from the first run, which turns success into a refusal.
  EXPECT_EQ(status(std::system((base + "S.csv > out.txt 2> err.txt").c_str())), 1);
  EXPECT_EQ(readFile(dir.path() / "err.txt"), "lcimport: S.V exists; nothing written (--force replaces it and keeps the "
                                                "earlier file as S.V~)\n");
  EXPECT_EQ(status(std::system((base + "--nothing 2> err.txt").c_str())), 2);
}

// Every entry of a folder, hidden ones and links included.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // A directory iterator gives its entries in no specified order, so they are sorted for
  // comparison. The order is by byte, capitals before small letters: "BIG.V" comes before
  // "BIG.csv".
  std::sort(names.begin(), names.end());
  return names;
}

// Builds rows whose times rise by 0.01 days, so no two are equal. With 200 rows, each written as a
// record of 41 bytes with its line end, the observations alone take 8200 bytes.
std::string manyObservations(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(2450000.5 + 0.01 * i) + ",10,0.01\n";
  return text;
}

// A file size limit (2048 bytes; the file needs some 8 kB): the program turns the limit's signal
// aside itself, says it was the limit (not a full disk, as it once did), and the earlier file
// under the name stays whole, with no temporary left behind.
TEST(ImportBinary, AFileSizeLimitIsSaidAsSuchAndReplacesNothing) {
  TempDir dir;
  writeFile(dir.path() / "BIG.csv", manyObservations(200));
  writeFile(dir.path() / "BIG.V", "earlier\r\n");
  // bash is named because its ulimit -f counts units of 1024 bytes, where a POSIX sh counts 512.
  // "$0" is the first word after the command string, the path of the binary, and exec puts the
  // program in place of bash under the same limit.
  const std::string command = "cd '" + dir.path().string() + "' && bash -c 'ulimit -f 2; exec \"$0\" BIG.csv --force' '" LCIMPORT_BINARY "' > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(readFile(dir.path() / "err.txt"),
            "lcimport: cannot write BIG.V: File too large (a limit on the size of files, ulimit -f); nothing written\n");
  // No summary may appear for a file that was not written.
  EXPECT_EQ(readFile(dir.path() / "out.txt"), "");
  EXPECT_EQ(readFile(dir.path() / "BIG.V"), "earlier\r\n");
  // The complete listing is compared, so a leftover temporary or a "BIG.V~" would fail the test
  // under whatever name it had.
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"BIG.V", "BIG.csv", "err.txt", "out.txt"}));
}

// With --force, a link under the output name is put aside itself; its target is never written.
TEST(ImportBinary, ALinkUnderTheNameIsPutAsideAndNotFollowed) {
  TempDir dir;
  writeFile(dir.path() / "S.csv", "2450000.5,10,0.01\n");
  writeFile(dir.path() / "mine", "mine");
  const std::string base = "cd '" + dir.path().string() + "' && '" LCIMPORT_BINARY "' S.csv --force ";
  // One link leads to an existing file, which must keep its content, and one to a path that does
  // not exist, which must not come into being.
  for (const std::string target : {"mine", "missing/file"}) {
    SCOPED_TRACE(target);
    // fs::remove deletes a link itself and not its target, and a name that is absent is no error,
    // so these two lines serve the first pass as well as the second.
    fs::remove(dir.path() / "S.V");
    fs::remove(dir.path() / "S.V~");
    fs::create_symlink(target, dir.path() / "S.V");
    ASSERT_EQ(std::system((base + "> out.txt 2> err.txt").c_str()), 0) << readFile(dir.path() / "err.txt");
    EXPECT_FALSE(fs::is_symlink(dir.path() / "S.V"));
    EXPECT_EQ(readFile(dir.path() / "S.V"), "S\r\n" + observation("50000.50000", "10.000", " .010") + "*\r\n");
    // Asserted because fs::read_symlink throws on anything that is not a link.
    ASSERT_TRUE(fs::is_symlink(dir.path() / "S.V~"));
    EXPECT_EQ(fs::read_symlink(dir.path() / "S.V~"), target);
    EXPECT_EQ(readFile(dir.path() / "mine"), "mine");
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  }
}

// A summary that standard output refuses is a failure; the file is complete all the same.
TEST(ImportBinary, AStandardOutputThatRefusesTheSummaryIsAnError) {
  // /dev/full can be opened, but every write to it fails with "No space left on device". Systems
  // without this device skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  TempDir dir;
  writeFile(dir.path() / "S.csv", "2450000.5,10,0.01\n");
  const int raw = std::system(("cd '" + dir.path().string() + "' && '" LCIMPORT_BINARY "' S.csv > /dev/full 2> err.txt").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  // Status 1 does not always mean that nothing was written: here S.V is complete and only the
  // summary was lost.
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(readFile(dir.path() / "err.txt"), "lcimport: cannot write to standard output: No space left on device\n");
  EXPECT_EQ(readFile(dir.path() / "S.V"), "S\r\n" + observation("50000.50000", "10.000", " .010") + "*\r\n");
}

// The binary on the faults of a hostile command line or file: a refusal with the usage message
// (never an abort), and an uncertainty that the file cannot hold either refused, skipped or
// raised to the floor asked for.
TEST(ImportBinary, RefusesWhatTheFileCannotHold) {
  TempDir dir;
  // The first uncertainty would round to .000 and the second fits, so the same file can be
  // refused, reduced to one line or raised to a floor, depending on the options.
  writeFile(dir.path() / "S.csv", "2450000.5,10,0.0004\n2450000.6,10.5,0.012\n");
  const std::string base = "cd '" + dir.path().string() + "' && '" LCIMPORT_BINARY "' ";
  // Every call overwrites out.txt and err.txt, so their content must be checked before the next
  // call.
  auto run = [&](const std::string& arguments) {
    const int raw = std::system((base + arguments + " > out.txt 2> err.txt").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  const std::string usage = " (lcimport --help shows the options)\n";

  EXPECT_EQ(run("S.csv --columns 99999999999999999999,2,3"), 2);
  EXPECT_EQ(readFile(dir.path() / "err.txt"),
            "lcimport: --columns: column numbers run from 1 to 1000000, not 99999999999999999999" + usage);
  // The doubled backslashes leave \r and \n for the shell's printf to turn into control
  // characters. Command substitution strips only trailing line ends, so the one inside the title
  // reaches the program.
  EXPECT_EQ(run("S.csv --title \"$(printf 'A\\r\\nV')\""), 2);
  EXPECT_EQ(readFile(dir.path() / "err.txt"), "lcimport: " + kTitleMessage + usage);
  EXPECT_FALSE(fs::exists(dir.path() / "S.V"));

  EXPECT_EQ(run("S.csv"), 1);
  EXPECT_EQ(readFile(dir.path() / "err.txt"),
            "lcimport: S.csv, line 1, column 3 (uncertainty): uncertainty 0.0004" + kVanishes + "\n");
  EXPECT_FALSE(fs::exists(dir.path() / "S.V"));

  // The refused runs left no S.V behind, so this one needs no --force; the later ones do.
  EXPECT_EQ(run("S.csv --skip-bad"), 0);
  EXPECT_EQ(readFile(dir.path() / "S.V"), "S\r\n" + observation("50000.60000", "10.500", " .012") + "*\r\n");
  EXPECT_NE(readFile(dir.path() / "out.txt").find("  line 1: column 3 (uncertainty): uncertainty 0.0004" + kVanishes),
            std::string::npos)
      << readFile(dir.path() / "out.txt");

  // A floor raises every positive uncertainty below it, and only those.
  EXPECT_EQ(run("S.csv --force --error-floor 0.002"), 0);
  // 0.0004 is raised to .002, while 0.012 already lies above the floor and is kept.
  EXPECT_EQ(readFile(dir.path() / "S.V"), "S\r\n" + observation("50000.50000", "10.000", " .002") +
                                              observation("50000.60000", "10.500", " .012") + "*\r\n");
  // A floor of 0.015 lies above both uncertainties and raises both; the value is joined with "="
  // here, the other accepted spelling.
  EXPECT_EQ(run("S.csv --force --error-floor=0.015"), 0);
  EXPECT_EQ(readFile(dir.path() / "S.V"), "S\r\n" + observation("50000.50000", "10.000", " .015") +
                                              observation("50000.60000", "10.500", " .015") + "*\r\n");
}

}  // namespace
}  // namespace lcfit::import
