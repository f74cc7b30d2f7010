#pragma once
// One object from its input to its search, the same steps for every front end (lcscan, the
// survey, Python, lcplot): load it (a file, or one object's rows of a file of many), check it
// against the search's options, and search it. A failure crosses as a value that names the file
// and what is wrong; no caller reads it back out of a message.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "analysis/parameter_count.h"
#include "analysis/search.h"
#include "import/import_options.h"
#include "import/object_column.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

// One object to load: a whole input, or the rows of one object of a file of many.
struct ObjectSource {
  std::string input;
  std::string name;  // the object: the input's stem, or the value of its object column
  std::optional<import::ObjectText> rows;
  // How messages name it: the input, or "input (object)" for one object of many.
  std::string shown() const;
};

// The object's observations, as lcfit would load them. Throws import::ImportError, whose file,
// line and reason are the parts of the failure.
ObservationSet loadObject(const ObjectSource& object, const import::ImportOptions& reading);

// Why an object is not searched: the object as messages name it (empty where the caller names
// it itself), the reason, and whether the options are at fault (a command exits 2) rather than
// the object's data.
struct ObjectRefusal {
  std::string object;
  std::string reason;
  bool badOptions = false;
  // "object: reason" (the reason alone without an object).
  std::string message() const;
};

// An object loaded and checked: its observations, those the search fits (searchSet), and the
// grid of trial periods.
struct CheckedObject {
  ObservationSet loaded;
  ObservationSet searched;
  std::vector<double> grid;
};

// Loads the object (throwing import::ImportError as loadObject does) and checks it: enough
// observations for the order, a grid that can be made and holds at most `maxTrials`, and the
// memory for it.
std::variant<CheckedObject, ObjectRefusal> loadAndCheck(const ObjectSource& object, const import::ImportOptions& reading,
                                                       const SearchOptions& options, std::int64_t maxTrials);

// A grid under the trials' limit that is still more than the memory holds, said in one line.
ObjectRefusal noMemoryForGrid(const std::string& shown, const ObservationSet& searched, const SearchOptions& options);

// The same check of observations already loaded (`searched` is searchSet of them).
std::optional<ObjectRefusal> checkObject(const std::string& shown, const ObservationSet& searched,
                                         const SearchOptions& options, std::int64_t maxTrials);

// The scan of the checked object and everything after it; `progress` as searchScan takes it.
// The result is named after the object.
SearchResult searchChecked(const CheckedObject& object, const std::string& name, const SearchOptions& options,
                           ScreenSummary* screen = nullptr, const std::function<bool(std::size_t)>& progress = {});

}  // namespace lcfit::analysis
