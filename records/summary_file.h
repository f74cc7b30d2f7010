#pragma once
// The summary of a run over many objects: one CSV row per object, appended whole as each object
// ends, so that a run broken off anywhere leaves rows that --resume can trust.
//
// Each row ends with two columns of the summary's own: `path`, the input resolved (absolute,
// links followed, so that `sv`, `./sv` and `$PWD/sv` are one input), and `options`, the search
// options the row was made with. A row is done when its object and path match; a resume with
// other options is refused, since its rows would not be comparable with the earlier ones. The
// header row stays the first line, so that any CSV reader takes the file as it is.
//
// One run at a time: the file is held with an exclusive flock for the life of the object, and
// a second run on it is refused ("in use"), so no object is written twice.

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace lcfit {

// Why a summary cannot be used (named in the message); the file is as it was.
struct SummaryRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a resume finds in a summary's bytes.
struct SummaryReading {
  std::string refusal;      // not empty: the reason the file is not taken (nothing is changed)
  std::size_t whole = 0;    // bytes of the header and the whole rows; a cut last row follows
  bool headerMissing = false;  // empty, or a header cut short: the header is written anew
  std::set<std::pair<std::string, std::string>> done;  // (object, path) of every whole row
};

// `header`: the full header row (its line end included), ending in the columns path,options;
// `options`: this run's options text. Reads only; `name` is for the messages.
SummaryReading readSummary(std::string_view content, std::string_view header, std::string_view options,
                           const std::string& name);

// The input as rows are keyed: "-" as it is, else the absolute path with links and "." and ".."
// resolved (as far as the path exists).
std::string resolvedInputPath(const std::string& input);

class AppendOnlySummary {
 public:
  enum class Opening {
    Create,   // a new file; an existing entry is refused
    Replace,  // a new file; an existing entry is kept as NAME~ (--force)
    Resume,   // an existing summary is gone on with (created when missing)
  };
  // `columns`: the header row of the caller's columns, line end included; path,options follow.
  // Throws SummaryRefusal.
  AppendOnlySummary(std::string name, std::string_view columns, std::string options, Opening opening);
  ~AppendOnlySummary();
  AppendOnlySummary(const AppendOnlySummary&) = delete;
  AppendOnlySummary& operator=(const AppendOnlySummary&) = delete;

  // Whether the object of `input` has its row (read at the start; rows this run adds count too).
  bool done(const std::string& object, const std::string& input) const;
  // `row`: the caller's columns of one object (csvField-quoted, line end included); the path of
  // `input` and the options are added, and the row goes in one write. A write that fails part
  // way is taken back, so no cut row is left. Throws SummaryRefusal.
  void append(std::string_view row, const std::string& object, const std::string& input);
  // Ends the lock; later appends are refused.
  void close();

  const std::string& name() const { return name_; }
  const std::string& header() const { return header_; }
  const std::string& options() const { return options_; }

 private:
  void openResumed();
  void openNew(bool replace);
  void write(std::string_view bytes);

  std::string name_;
  std::string header_;
  std::string options_;
  int descriptor_ = -1;
  bool direct_ = false;  // a device or a pipe: written into, never read, locked or cut
  std::set<std::pair<std::string, std::string>> done_;
};

}  // namespace lcfit
