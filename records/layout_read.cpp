/*
 * Reads fields into variables by walking a parsed layout with RecordReader as the visitor.
 * readRecords fetches the first record itself, because only an end of the source at that point
 * counts as end of input. The reader then moves a column cursor through the current record, cuts
 * out each field, converts it and stores it through the next target; slashes and reversion replace
 * the record. A failed conversion aborts the walk, and the request decides whether that is
 * returned or thrown.
 */
#include <stdexcept>
#include <variant>

#include "records/edit.h"
#include "records/fatal_error.h"
#include "records/layout.h"
#include "records/layout_walk.h"

namespace lcfit {

namespace {

[[noreturn]] void mismatch(const char* item) {
  throw std::invalid_argument(std::string("record layout: the variable does not suit the ") + item + " item");
}

// Takes over the message of the file error but carries the end-of-file number; a source without a
// file name gets a general message and no cause.
FatalError endOfInputError(const RecordSource& source) {
  if (source.fileName().empty()) return FatalError("Operation error in runtime", kEndOfFileError, std::nullopt);
  const FatalError cause = fileError(FileErrorCause::Operation, source.fileName());
  return FatalError(cause.what(), kEndOfFileError, FileErrorCause::Operation);
}

// A source in memory gets the runtime report even when it has a name, since the data format report
// is about a file.
FatalError conversionError(const RecordSource& source, int errorNumber) {
  if (source.inMemory() || source.fileName().empty()) return runtimeConversionError(errorNumber);
  const FatalError cause = fileError(FileErrorCause::DataFormat, source.fileName());
  return FatalError(cause.what(), errorNumber, FileErrorCause::DataFormat);
}

class RecordReader {
 public:
  RecordReader(RecordSource& source, std::string firstRecord, std::span<const Target> targets)
      : source_(source), record_(std::move(firstRecord)), targets_(targets) {}

  bool valueLeft() const { return next_ < targets_.size(); }

  // next_ moves on only after a successful store, so on a failure it still marks the failing
  // target. The walk asks valueLeft before each call, which keeps the index in range.
  bool value(const LayoutItem& item) {
    const Target& target = targets_[next_];
    const bool converted = item.kind == ItemKind::Alpha ? readAlpha(item, target) : readNumber(item, target);
    if (!converted) {
      failedErrorNumber_ = item.kind == ItemKind::Integer ? kIntegerFieldError : kRealFieldError;
      return false;
    }
    ++next_;
    return true;
  }

  // Texts are written, not read; on input they pass over their columns like nX.
  void text(const LayoutItem& item) { column_ += item.text.size(); }
  // The cursor may run past the end of the record; the field methods test it before they take
  // columns.
  void skip(int columns) { column_ += static_cast<std::size_t>(columns); }
  void slash() { nextRecord(); }
  void backslash() {}
  void reversion() { nextRecord(); }

  int failedErrorNumber() const { return failedErrorNumber_; }

 private:
  bool readAlpha(const LayoutItem& item, const Target& target) {
    auto* const* text = std::get_if<std::string*>(&target);
    if (!text) mismatch("A");
    const auto width = static_cast<std::size_t>(item.width);
    std::string columns = column_ < record_.size() ? record_.substr(column_, width) : std::string();
    // A short record counts as padded with blanks: A6 at column_ 3 of a five-character record
    // takes two characters and adds four blanks. Unlike in numeric fields, a comma is ordinary
    // text here.
    columns.resize(width, ' ');
    column_ += width;
    **text = edit::readAlpha(columns, (*text)->size());
    return true;
  }

  bool readNumber(const LayoutItem& item, const Target& target) {
    const std::string_view field = numericField(static_cast<std::size_t>(item.width));
    if (item.kind == ItemKind::Integer) {
      auto* const* integer = std::get_if<std::int32_t*>(&target);
      if (!integer) mismatch("I");
      return store(edit::readInteger(field), *integer);
    }
    if (auto* const* single = std::get_if<float*>(&target)) return store(edit::readFloat(field, item.decimals), *single);
    if (auto* const* wide = std::get_if<double*>(&target)) return store(edit::readDouble(field, item.decimals), *wide);
    mismatch("F");
  }

  template <typename T>
  static bool store(const std::optional<T>& value, T* target) {
    // A failed conversion leaves the variable with the value it had.
    if (!value) return false;
    *target = *value;
    return true;
  }

  // The next `width` columns as far as they lie in the record; a comma inside ends the field
  // early and is consumed.
  std::string_view numericField(std::size_t width) {
    // The view returned points into record_, so it must be used before nextRecord replaces the
    // string.
    const std::string_view record(record_);
    const std::size_t start = column_;
    column_ += width;
    if (start >= record.size()) return {};
    const std::string_view field = record.substr(start, width);
    const std::size_t comma = field.find(',');
    if (comma == std::string_view::npos) return field;
    // Overrides the advance by the full width: F6.3 at column_ 0 of "1.5,27" yields 1.5, and the
    // next field starts at column_ 4 instead of 6.
    column_ = start + comma + 1;
    return field.substr(0, comma);
  }

  // A record set that runs past the end of the source goes on with blank records.
  void nextRecord() {
    record_ = source_.nextRecord().value_or(std::string());
    column_ = 0;
  }

  RecordSource& source_;
  std::string record_;
  std::size_t column_ = 0;
  std::span<const Target> targets_;
  std::size_t next_ = 0;
  int failedErrorNumber_ = 0;
};

}  // namespace

ReadOutcome readRecords(RecordSource& source, const RecordLayout& layout, std::span<const Target> targets,
                        ReadRequest request) {
  std::optional<std::string> first = source.nextRecord();
  if (!first) {
    if (request.endOfInput) return ReadOutcome::EndOfInput;
    throw endOfInputError(source);
  }
  RecordReader reader(source, std::move(*first), targets);
  if (detail::walkLayout(layout, reader) == detail::WalkEnd::Finished) return ReadOutcome::Done;
  if (request.conversionFailure) return ReadOutcome::ConversionFailure;
  throw conversionError(source, reader.failedErrorNumber());
}

}  // namespace lcfit
