// Reading record sets: fields by columns and by commas, the read outcomes, the program's input
// layouts.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/fatal_error.h"
#include "driver/driver_layouts.h"
#include "dialogue/fit_layouts.h"
#include "input/input_layouts.h"
#include "records/layout.h"
#include "tests/case_names.h"
#include "tests/records/record_test_support.h"

namespace lcfit {
namespace {

using lcfit::testing::LinesSource;

// The settings entry line and its five variables, preset so that a stored zero shows.
struct Entry {
  std::int32_t order = 77;
  double period = 77;
  double increment = 77;
  std::int32_t length = 77;
  float scale = 77;
  bool operator==(const Entry&) const = default;
};

// Reads one line as the settings prompt would. Asking for conversionFailure turns a bad field into
// a returned outcome; without it readRecords throws a FatalError. The targets are pointers into
// entry, so values stored before a failure stay visible to the caller.
ReadOutcome readEntry(const std::string& line, Entry& entry) {
  MemorySource source(line);
  const Targets targets{&entry.order, &entry.period, &entry.increment, &entry.length, &entry.scale};
  return readRecords(source, parseLayout(kSettingsEntryLayout), targets, {.conversionFailure = true});
}

// The expected entry applies after a failure as well: fields that were not reached must still hold
// their preset 77.
struct EntryCase {
  std::string line;
  ReadOutcome outcome;
  Entry expected;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class SettingsEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SettingsEntry, ReadsTheFiveFields) {
  const EntryCase& c = GetParam();
  Entry entry;
  // The outcome and the five values are checked one by one, so a failing case shows which field
  // went wrong. The comparisons are exact, which requires the values to be correctly rounded.
  EXPECT_EQ(readEntry(c.line, entry), c.outcome) << '"' << c.line << '"';
  EXPECT_EQ(entry.order, c.expected.order) << '"' << c.line << '"';
  EXPECT_EQ(entry.period, c.expected.period) << '"' << c.line << '"';
  EXPECT_EQ(entry.increment, c.expected.increment) << '"' << c.line << '"';
  EXPECT_EQ(entry.length, c.expected.length) << '"' << c.line << '"';
  EXPECT_EQ(entry.scale, c.expected.scale) << '"' << c.line << '"';
}

// Fields past the end of the line are stored as zero and not left alone, so a short line that
// converts well leaves no 77 behind.
const Entry kZeros{0, 0, 0, 0, 0};

// A comma ends its field early and the next field starts right behind it. In "4,,,,5" the 5
// therefore lands in the fifth field, whose two implied decimals make it 0.05. Without commas the
// columns count: in "12   3" the first five columns "12   " give 12000, and the 3 left for the
// second field, with five implied decimals, gives 0.00003.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsEntry,
    ::testing::Values(
        EntryCase{"", ReadOutcome::Done, kZeros},
        EntryCase{",8.5", ReadOutcome::Done, {0, 8.5, 0, 0, 0}},
        EntryCase{"6,12.5", ReadOutcome::Done, {6, 12.5, 0, 0, 0}},
        EntryCase{"4,8.5", ReadOutcome::Done, {4, 8.5, 0, 0, 0}},
        EntryCase{"-5", ReadOutcome::Done, {-5, 0, 0, 0, 0}},
        EntryCase{"   12", ReadOutcome::Done, {12, 0, 0, 0, 0}},
        EntryCase{"12", ReadOutcome::Done, {12, 0, 0, 0, 0}},
        EntryCase{"12   3", ReadOutcome::Done, {12000, 0.00003, 0, 0, 0}},
        EntryCase{"12   x", ReadOutcome::ConversionFailure, {12000, 77, 77, 77, 77}},
        // Blanks inside the line are zeros: 5 in column 1 reads as 5 x 10^4.
        EntryCase{"5           8.5", ReadOutcome::Done, {50000, 8.5, 0, 0, 0}},
        EntryCase{"    4   8.50000   0.00100   20     10.00", ReadOutcome::Done, {4, 8.5, 0.001, 20, 10}},
        // Implied decimals, and blanks to the end of a longer line that count as zeros.
        EntryCase{"    4    85         1", ReadOutcome::Done, {4, 8.5, 0.00001, 0, 0}},
        EntryCase{"    4    85", ReadOutcome::Done, {4, 0.00085, 0, 0, 0}},
        EntryCase{"4,,,,5", ReadOutcome::Done, {4, 0, 0, 0, 0.05f}},
        EntryCase{"\t12", ReadOutcome::Done, {12, 0, 0, 0, 0}},
        // A letter after column 40 is outside every field.
        EntryCase{"    4" + std::string(35, ' ') + "x", ReadOutcome::Done, {4, 0, 0, 0, 0}},
        // Conversion failures keep what was stored before the failing field.
        EntryCase{"x", ReadOutcome::ConversionFailure, Entry{}},
        EntryCase{"-3,x", ReadOutcome::ConversionFailure, {-3, 77, 77, 77, 77}},
        EntryCase{"4,1E999", ReadOutcome::ConversionFailure, {4, 77, 77, 77, 77}},
        EntryCase{"4,1.,2.,3,1E99", ReadOutcome::ConversionFailure, {4, 1, 2, 3, 77}}),
    ::lcfit::testing::CaseName());

TEST(ReadRecords, IntegerOutsideThirtyTwoBitsIsAConversionFailure) {
  std::int32_t value = 5;
  MemorySource fits("99999");
  EXPECT_EQ(readRecords(fits, parseLayout("(I5)"), Targets{&value}, {.conversionFailure = true}), ReadOutcome::Done);
  EXPECT_EQ(value, 99999);
  MemorySource tooLarge("99999999999");
  // The width of 12 lets all eleven digits into the field. With I5 the same record would give
  // 99999 and no failure.
  EXPECT_EQ(readRecords(tooLarge, parseLayout("(I12)"), Targets{&value}, {.conversionFailure = true}),
            ReadOutcome::ConversionFailure);
  // The failing field stores nothing, so the value of the read before it remains.
  EXPECT_EQ(value, 99999);
}

// Brings a line to the 80 columns of a file record. The added blanks matter for numeric fields:
// those that fall inside a field behind its digits count as zeros.
std::string padded(std::string line) {
  line.resize(80, ' ');
  return line;
}

TEST(ReadRecords, ObservationRecordByColumns) {
  double time = 0;
  float magnitude = 0;
  float uncertainty = 0;
  const Targets targets{&time, &magnitude, &uncertainty};
  const RecordLayout layout = parseLayout(kObservationLayout);

  // The magnitude ends in column 34 and the uncertainty starts in column 35 with nothing between
  // them, so "15.6010.007" is split into 15.601 and 0.007 by the columns alone.
  MemorySource record(padded("V         52171.85654       15.6010.007"));
  ASSERT_EQ(readRecords(record, layout, targets), ReadOutcome::Done);
  EXPECT_EQ(time, 52171.85654);
  EXPECT_EQ(magnitude, 15.601f);
  EXPECT_EQ(uncertainty, 0.007f);

  // In the 80-column record the blanks after a short line are zeros: 12 in columns 37-38 reads
  // as 0.120, in columns 38-39 as 0.012.
  MemorySource early(padded("V         52171.85654       15.601  12"));
  ASSERT_EQ(readRecords(early, layout, targets), ReadOutcome::Done);
  EXPECT_EQ(uncertainty, 0.120f);
  MemorySource late(padded("V         52171.85654       15.601   12"));
  ASSERT_EQ(readRecords(late, layout, targets), ReadOutcome::Done);
  EXPECT_EQ(uncertainty, 0.012f);

  // Without the padding the columns past the line end are nothing.
  MemorySource unpadded("V         52171.85654       15.601  12");
  ASSERT_EQ(readRecords(unpadded, layout, targets), ReadOutcome::Done);
  EXPECT_EQ(uncertainty, 0.012f);
}

TEST(ReadRecords, HeaderRecordIntoTextFields) {
  // The length of each string is set before the read and stays the same: it is the size of the
  // text variable. The # filling shows whether all the characters were overwritten.
  std::string title(9, '#');
  std::string label(12, '#');
  std::string phase(6, '#');
  // The title takes columns 1-9 and the label 10-21. The 14 dashes fill the columns that are
  // skipped, so the phase text starts in column 36, and what follows its six characters is
  // ignored.
  MemorySource record(padded("CEP-0002 I 2001-09-19" + std::string(14, '-') + "0.2500rest"));
  ASSERT_EQ(readRecords(record, parseLayout(kHeaderLayout), Targets{&title, &label, &phase}),
            ReadOutcome::Done);
  EXPECT_EQ(title, "CEP-0002 ");
  EXPECT_EQ(label, "I 2001-09-19");
  EXPECT_EQ(phase, "0.2500");

  // The record ends inside the title. Text fields beyond the end become blanks, just as numeric
  // ones become zero, so nothing of the previous header survives in the label or the phase.
  MemorySource shortRecord("TITLE");
  ASSERT_EQ(readRecords(shortRecord, parseLayout(kHeaderLayout), Targets{&title, &label, &phase}),
            ReadOutcome::Done);
  EXPECT_EQ(title, "TITLE    ");
  EXPECT_EQ(label, std::string(12, ' '));
  EXPECT_EQ(phase, std::string(6, ' '));
}

TEST(ReadRecords, TextFieldsPadShortRecordsAndCutLongOnes) {
  std::string line(80, '#');
  // The second line has 81 characters: the y in column 80 is the last one kept and the z is
  // dropped.
  LinesSource lines({"abc", std::string(79, 'x') + "yz"});
  ASSERT_EQ(readRecords(lines, parseLayout(kFileRecordLayout), Targets{&line}), ReadOutcome::Done);
  EXPECT_EQ(line, "abc" + std::string(77, ' '));
  ASSERT_EQ(readRecords(lines, parseLayout(kFileRecordLayout), Targets{&line}), ReadOutcome::Done);
  EXPECT_EQ(line, std::string(79, 'x') + "y");

  std::string name(16, '#');
  MemorySource star("STAR");
  ASSERT_EQ(readRecords(star, parseLayout(kFileNameAnswerLayout), Targets{&name}), ReadOutcome::Done);
  EXPECT_EQ(name, "STAR            ");
  // A12 into the 16-character field leaves its last four characters blank.
  MemorySource menu("ABCDEFGHIJKLMNOP");
  ASSERT_EQ(readRecords(menu, parseLayout(kMenuAnswerLayout), Targets{&name}), ReadOutcome::Done);
  EXPECT_EQ(name, "ABCDEFGHIJKL    ");
  // A field wider than the variable gives its rightmost characters.
  std::string three(3, '#');
  MemorySource wide("ABCDEF");
  ASSERT_EQ(readRecords(wide, parseLayout("(A6)"), Targets{&three}), ReadOutcome::Done);
  EXPECT_EQ(three, "DEF");
}

TEST(ReadRecords, CommaEndsOnlyNumericFields) {
  std::string text(3, '#');
  std::int32_t first = 9;
  std::int32_t second = 9;
  // A3 takes the first comma as text. The next column holds the second comma, which ends the first
  // I2 field before any digit and gives 0; the second I2 field then starts at the 3.
  MemorySource record("1,2,3");
  ASSERT_EQ(readRecords(record, parseLayout("(A3, I2, I2)"), Targets{&text, &first, &second}), ReadOutcome::Done);
  EXPECT_EQ(text, "1,2");
  EXPECT_EQ(first, 0);  // the comma straight at the start of the field
  EXPECT_EQ(second, 3);
}

TEST(ReadRecords, SkipsAndColumnsBeyondTheRecord) {
  std::int32_t a = 9;
  std::int32_t b = 9;
  MemorySource record("xx 12");
  // 10X moves far past the five columns of the record. This is no error and fetches no new record;
  // the I3 after it finds nothing and gives 0.
  ASSERT_EQ(readRecords(record, parseLayout("(2X, I3, 10X, I3)"), Targets{&a, &b}), ReadOutcome::Done);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 0);
}

TEST(ReadRecords, SlashAndReversionMoveToTheNextRecord) {
  std::int32_t a = 9, b = 9, c = 9;
  LinesSource twoRecords({"1", "2", "3"});
  ASSERT_EQ(readRecords(twoRecords, parseLayout("(I3/I3)"), Targets{&a, &b}), ReadOutcome::Done);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  // Once both variables are filled no further record is fetched, so the third line is left for the
  // next read.
  EXPECT_EQ(twoRecords.taken(), 2u);

  LinesSource reverted({"1", "2", "3"});
  // One item for three variables: each time the layout runs out with variables left, it starts
  // again on a new record.
  ASSERT_EQ(readRecords(reverted, parseLayout("(I3)"), Targets{&a, &b, &c}), ReadOutcome::Done);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);

  // Only one record for each read, however long it is.
  LinesSource longRecords({"1 2 3", "4"});
  ASSERT_EQ(readRecords(longRecords, parseLayout("(I1)"), Targets{&a}), ReadOutcome::Done);
  ASSERT_EQ(readRecords(longRecords, parseLayout("(I1)"), Targets{&b}), ReadOutcome::Done);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
}

TEST(ReadRecords, EndInALaterRecordReadsAsBlank) {
  std::int32_t a = 9, b = 9;
  LinesSource oneRecord({"1"});
  // The end is reached at the slash, after a first record was read. The read therefore counts as
  // done, without endOfInput being asked for, and the second variable is set to 0 instead of
  // keeping its 9.
  ASSERT_EQ(readRecords(oneRecord, parseLayout("(I3/I3)"), Targets{&a, &b}), ReadOutcome::Done);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}

TEST(ReadRecords, EndOfInputBeforeTheFirstRecord) {
  std::string line(80, '#');
  LinesSource empty({}, "STAR.V");
  // When the input ends before the first record, the outcome is returned because endOfInput is
  // asked for, and no variable is touched. The same read without the option throws, as the next
  // step shows.
  EXPECT_EQ(readRecords(empty, parseLayout(kFileRecordLayout), Targets{&line}, {.endOfInput = true}), ReadOutcome::EndOfInput);
  EXPECT_EQ(line, std::string(80, '#'));

  try {
    // The source is still at its end, so it can be read again. FAIL is reached only if no
    // exception comes.
    readRecords(empty, parseLayout(kFileRecordLayout), Targets{&line});
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Operation error in file STAR.V");
    EXPECT_EQ(error.errorNumber(), 1298);
    EXPECT_EQ(error.cause(), FileErrorCause::Operation);
  }

  // A memory source holds a single record, so its second read is already at the end of input.
  MemorySource once("1");
  std::int32_t value = 0;
  ASSERT_EQ(readRecords(once, parseLayout("(I1)"), Targets{&value}), ReadOutcome::Done);
  EXPECT_EQ(readRecords(once, parseLayout("(I1)"), Targets{&value}, {.endOfInput = true}), ReadOutcome::EndOfInput);
  try {
    readRecords(once, parseLayout("(I1)"), Targets{&value});
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.errorNumber(), 1298);
    // A source in memory has no file to blame: the error number is the same as for the file above,
    // but no file cause is given.
    EXPECT_FALSE(error.cause());
  }
}

// A record whose conversion fails, with the error number expected when the caller did not ask for
// conversion failures. The number depends on the kind of the item that failed, not on the source.
struct UnaskedFailure {
  const char* layout;
  const char* record;
  int errorNumber;
};

void PrintTo(const UnaskedFailure& c, std::ostream* os) { *os << c.layout << " \"" << c.record << '"'; }

class ConversionFailureNotAskedFor : public ::testing::TestWithParam<UnaskedFailure> {};

// Both tests of this class run the same cases. The error number must agree between them, while the
// message and the cause depend on whether the record comes from memory or from a named file.
TEST_P(ConversionFailureNotAskedFor, InMemoryRecordIsARuntimeError) {
  const UnaskedFailure& c = GetParam();
  std::int32_t integer = 0;
  double real = 0;
  MemorySource source(c.record);
  const Targets targets{&integer, &real};
  try {
    readRecords(source, parseLayout(c.layout), targets);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Operation error in runtime");
    EXPECT_EQ(error.errorNumber(), c.errorNumber);
    EXPECT_FALSE(error.cause());
  }
}

TEST_P(ConversionFailureNotAskedFor, FileRecordIsADataFormatError) {
  const UnaskedFailure& c = GetParam();
  std::int32_t integer = 0;
  double real = 0;
  // The same record, now as the only line of a source with a file name. That name appears in the
  // message and the cause becomes DataFormat.
  LinesSource source({c.record}, "STAR.V");
  const Targets targets{&integer, &real};
  try {
    readRecords(source, parseLayout(c.layout), targets);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Data format error in file STAR.V");
    EXPECT_EQ(error.errorNumber(), c.errorNumber);
    EXPECT_EQ(error.cause(), FileErrorCause::DataFormat);
  }
}

// The first record fails in its I5 field. The other two pass it with the value 1 and fail in the
// real field, once for a second decimal point and once because 1E999 is beyond the range of a
// double.
INSTANTIATE_TEST_SUITE_P(Cases, ConversionFailureNotAskedFor,
                         ::testing::Values(UnaskedFailure{"(I5, F10.5)", "    x", kIntegerFieldError},
                                           UnaskedFailure{"(I5, F10.5)", "    1  12.5.5", kRealFieldError},
                                           UnaskedFailure{"(I5, F10.5)", "    1    1E999", kRealFieldError}),
    ::lcfit::testing::CaseName());

// An item and a variable that do not match are a mistake in the calling code, not in the data, so
// the exception is std::invalid_argument and not FatalError. The record "1" would suit each of the
// items, and each read gets a fresh source because a memory source is used up by one read. Neither
// a bad field nor the end of input can thus be the cause.
TEST(ReadRecords, VariableOfTheWrongKindIsRefused) {
  float single = 0;
  std::int32_t integer = 0;
  std::string text(2, ' ');
  MemorySource a("1");
  EXPECT_THROW(readRecords(a, parseLayout("(I3)"), Targets{&single}), std::invalid_argument);
  MemorySource b("1");
  EXPECT_THROW(readRecords(b, parseLayout("(F3.0)"), Targets{&integer}), std::invalid_argument);
  MemorySource c("1");
  EXPECT_THROW(readRecords(c, parseLayout("(A3)"), Targets{&integer}), std::invalid_argument);
  MemorySource d("1");
  EXPECT_THROW(readRecords(d, parseLayout("(I3)"), Targets{&text}), std::invalid_argument);
}

}  // namespace
}  // namespace lcfit
