// A delimited file of many objects split by its object column, and the split rows read with the
// file's own line numbers in every message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_error.h"
#include "import/import_text.h"
#include "import/object_column.h"

namespace lcfit::import {
namespace {

const std::string kSurvey =
    "# two stars\n"
    "id,jd,mag,err\n"
    "B,50000.1,10.0,0.01\n"
    "A,50000.2,11.0,0.01\n"
    "\n"
    "B,50000.3,10.1,0.01\n"
    "\"A\",50000.4,x,0.01\n";

TEST(SplitByObject, ObjectsInOrderOfFirstRowWithHeaderAndFileLines) {
  // The same column by its name, by its name in another case, and by its number counted from 1.
  // The number must not make the split take the header for a row.
  for (const std::string column : {"id", "ID", "1"}) {
    const std::vector<ObjectText> objects = splitByObject(kSurvey, column, "s.csv");
    ASSERT_EQ(objects.size(), 2u) << column;
    EXPECT_EQ(objects[0].name, "B");
    EXPECT_EQ(objects[0].text, "id,jd,mag,err\nB,50000.1,10.0,0.01\nB,50000.3,10.1,0.01\n");
    // Entry i is the file line of line i of the text, header first. The comment and blank lines
    // are dropped from the text, so counting its lines would not give these numbers.
    EXPECT_EQ(objects[0].lines, (std::vector<long>{2, 3, 6}));
    EXPECT_EQ(objects[1].name, "A");  // a quoted value is the same object
    EXPECT_EQ(objects[1].lines, (std::vector<long>{2, 4, 7}));
  }
}

TEST(SplitByObject, RefusesWithFileAndLine) {
  struct Case {
    std::string text, column, message;
  };
  const Case cases[] = {
      {kSurvey, "star", "s.csv, line 2: no column named 'star' for the object (the header names id, jd, mag, err)"},
      {"id,jd\nA,1\n,2\n", "id", "s.csv, line 3, column 1 (id): missing value"},
      {"1,2,3\n", "id", "s.csv: the object column 'id' is a name, but the file has no header row; give its number"},
      {"id,jd\n", "id", "s.csv: no observations (no row below the header)"},
      {"\n# nothing\n", "1", "s.csv: the file is empty"},
      {"a,b\n1,2\n", "0", "s.csv: column numbers start at 1 (the object column 0)"},
      // Once an uncaught out_of_range that ended the program.
      {"a,b\n1,2\n", "99999999999999999999", "s.csv: the object column number 99999999999999999999 is beyond 1000000"},
  };
  for (const Case& c : cases) {
    try {
      splitByObject(c.text, c.column, "s.csv");
      // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << c.column << " was taken";
    } catch (const ImportError& error) {
      // rfind from position 0 can match at the start alone, so this asks whether the message
      // begins with the expected text.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

TEST(SplitByObject, ObjectRowsReadWithTheFileLines) {
  const std::vector<ObjectText> objects = splitByObject(kSurvey, "id", "s.csv");
  ImportOptions options;
  options.input = "s.csv";
  options.columns = {"jd", "mag", "err"};
  options.lineNumbers = objects[1].lines;
  try {
    importText(objects[1].text, options);
    ADD_FAILURE() << "a bad magnitude was taken";
  } catch (const ImportError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("s.csv, line 7, column 3 (mag)", 0), 0u) << error.what();
  }
  options.skipBad = true;
  const ImportedSet set = importText(objects[1].text, options);
  ASSERT_EQ(set.curves.size(), 1u);
  ASSERT_EQ(set.curves[0].observations.size(), 1u);
  EXPECT_EQ(set.curves[0].observations[0].line, 4);
  ASSERT_EQ(set.skipped.size(), 1u);
  EXPECT_EQ(set.skipped[0].line, 7);
  // A header fault names the header's line in the file.
  options.columns = {"jd", "magnitude", "err"};
  try {
    importText(objects[0].text, options);
    ADD_FAILURE() << "an unknown column was taken";
  } catch (const ImportError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("s.csv, line 2: no column named 'magnitude'", 0), 0u) << error.what();
  }
}

}  // namespace
}  // namespace lcfit::import
