// The one way into a search: an object loaded from its input, checked by the one rule on the
// observations, and its failures as values (file, line, reason) that no caller parses.
#include "analysis/object_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "import/import_error.h"

namespace lcfit::analysis {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed after it.
class TempFolder {
 public:
  TempFolder() {
    std::string name = (fs::temp_directory_path() / "object_search_XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("no temporary folder");
    path_ = name;
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string file(const std::string& name, const std::string& text) const {
    const fs::path path = path_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

 private:
  fs::path path_;
};

// `count` observations of one light curve, as the rows of the object `name` of a file of many.
ObjectSource rowsOf(const std::string& name, int count) {
  ObjectSource object{"many.csv", name, import::ObjectText{name, "time,mag,err\n", {1}}};
  for (int i = 0; i < count; ++i) {
    object.rows->text += std::to_string(50000 + i) + ".3," + std::to_string(10 + i % 3) + ".1,0.01\n";
    object.rows->lines.push_back(2 + i);
  }
  return object;
}

TEST(ParameterCount, OneDegreeOfFreedomIsTheLeastAFitTakes) {
  struct Case {
    int observations;
    int order;
    bool enough;
  };
  // One light curve: 1 + 2 x order parameters.
  const Case cases[] = {{3, 1, false}, {4, 1, true}, {2, 1, false}, {5, 2, false}, {6, 2, true}, {1, 0, false},
                        {2, 0, true}};
  for (const Case& c : cases) {
    const ObservationSet set = loadObject(rowsOf("A", c.observations), {});
    ASSERT_EQ(set.NTOT(), c.observations);
    EXPECT_EQ(enoughObservations(set, c.order), c.enough) << c.observations << " at order " << c.order;
    EXPECT_EQ(degreesOfFreedom(set, c.order), c.observations - 1 - 2 * c.order);
    const auto few = tooFewObservations(set, c.order);
    EXPECT_EQ(few.has_value(), !c.enough);
    if (few) {
      EXPECT_EQ(*few, std::to_string(c.observations) + " observations are too few for 1 zero points and order " +
                          std::to_string(c.order));
    }
  }
  // Counted in 64 bits: an order near the 32-bit limit is too high, not a negative count.
  EXPECT_EQ(parameterCount(1, 2'000'000'000), 4'000'000'001);
}

TEST(LoadAndCheck, NamesOneObjectOfManyAndSaysWhoseFaultARefusalIs) {
  SearchOptions options;
  options.grid.order = 2;
  options.grid.shortestPeriod = 2.0;
  options.grid.longestPeriod = 20.0;
  // Too few observations: the data's fault, named "input (object)".
  auto checked = loadAndCheck(rowsOf("B", 5), {}, options, 1'000'000);
  const auto* refusal = std::get_if<ObjectRefusal>(&checked);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->message(), "many.csv (B): 5 observations are too few for 1 zero points and order 2 (--order, --zero-points)");
  EXPECT_FALSE(refusal->badOptions);
  // A grid above the limit: the options' fault.
  checked = loadAndCheck(rowsOf("B", 40), {}, options, 10);
  refusal = std::get_if<ObjectRefusal>(&checked);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->object, "many.csv (B)");
  EXPECT_EQ(refusal->reason.rfind("the grid holds ", 0), 0u) << refusal->reason;
  EXPECT_TRUE(refusal->badOptions);
  // Enough of both: the grid made from the observations as searched.
  checked = loadAndCheck(rowsOf("B", 40), {}, options, 1'000'000);
  const auto* object = std::get_if<CheckedObject>(&checked);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->loaded.NTOT(), 40);
  EXPECT_FALSE(object->grid.empty());
  EXPECT_EQ(object->grid.front(), 2.0);
}

// The failures of a load carry their parts; what() is made of them, never read back.
TEST(LoadObject, FailuresAreValuesOfFileLineAndReason) {
  const TempFolder folder;
  struct Case {
    std::string name;
    std::string text;  // empty: the file is not there
    long line;
    std::string reason;
    import::InputFaultKind kind;
    std::string message;  // after the file's name; "cannot open " comes before it
  };
  const Case cases[] = {
      // An observation file: the loader's record, counted as lcfit counts them.
      {"S.V", "STAR     NIGHT-ONE\r\nV         50000.30000        9.1450.010\r\nV         5000x.36200        8.8200.010\r\n",
       3, "Operation error in runtime", import::InputFaultKind::BadData, ": record 3: Operation error in runtime"},
      {"NONE.V", "", 0, "", import::InputFaultKind::CannotRead, ": No such file or directory"},
      // An observer's file: the line and the column.
      {"G.csv", "time,mag,err\n50000.3,9.1,0.01\nx,9.2,0.01\n", 3, "'x' is not a number",
       import::InputFaultKind::BadData, ", line 3, column 1 (time): 'x' is not a number"},
      {"E.csv", "\n", 0, "the file is empty", import::InputFaultKind::BadData, ": the file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.text.empty() ? (fs::path(folder.file("x", "")).parent_path() / c.name).string()
                                            : folder.file(c.name, c.text);
    try {
      loadObject({path, "S", std::nullopt}, {});
      ADD_FAILURE() << "loaded";
    } catch (const import::ImportError& error) {
      EXPECT_EQ(error.file(), path);
      EXPECT_EQ(error.line(), c.line);
      if (!c.reason.empty()) {
        EXPECT_EQ(error.reason(), c.reason);
      }
      EXPECT_EQ(error.kind(), c.kind);
      const std::string before = c.kind == import::InputFaultKind::CannotRead ? "cannot open " : "";
      EXPECT_EQ(std::string(error.what()), before + path + c.message);
    }
  }
}

}  // namespace
}  // namespace lcfit::analysis
