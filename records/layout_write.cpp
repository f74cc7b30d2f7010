/*
 * Writes values as records by walking a parsed layout with RecordWriter as the visitor. Items
 * append their text to one pending record, which goes to the sink when a slash or a reversion ends
 * it. The last record is sent by finish, which must follow the walk, as it alone can leave a
 * record open.
 */
#include <stdexcept>
#include <variant>

#include "records/edit.h"
#include "records/layout.h"
#include "records/layout_walk.h"

namespace lcfit {

namespace {

[[noreturn]] void mismatch(const char* item) {
  throw std::invalid_argument(std::string("record layout: the value does not suit the ") + item + " item");
}

class RecordWriter {
 public:
  RecordWriter(RecordSink& sink, std::span<const Value> values) : sink_(sink), values_(values) {}

  // The walk asks this only at value items, so texts and skips after the last value still appear:
  // (I3, 'cm', I3) with one value writes the cm.
  bool valueLeft() const { return next_ < values_.size(); }

  bool value(const LayoutItem& item) {
    const Value& value = values_[next_++];
    record_ += fieldText(item, value);
    leaveOpen_ = false;
    return true;
  }

  void text(const LayoutItem& item) {
    record_ += item.text;
    leaveOpen_ = false;
  }
  void skip(int columns) {
    record_.append(static_cast<std::size_t>(columns), ' ');
    leaveOpen_ = false;
  }
  void slash() { endRecord(); }
  // Whatever is appended later clears the flag again, so a backslash counts only when no text,
  // skip or value follows it in the walk.
  void backslash() { leaveOpen_ = true; }
  void reversion() { endRecord(); }

  // Runs even when record_ is empty, so a layout that ends in a slash puts out one more, empty
  // record.
  void finish() { sink_.putRecord(record_, leaveOpen_); }

 private:
  static std::string fieldText(const LayoutItem& item, const Value& value) {
    switch (item.kind) {
      case ItemKind::Alpha:
        if (const auto* text = std::get_if<std::string>(&value)) return edit::formatAlpha(*text, item.width);
        mismatch("A");
      case ItemKind::Integer:
        if (const auto* integer = std::get_if<std::int32_t>(&value)) return edit::formatInteger(*integer, item.width);
        mismatch("I");
      case ItemKind::Real:
        // A 32-bit value widens to double exactly, so both are written from their own binary value.
        if (const auto* single = std::get_if<float>(&value)) return edit::formatReal(*single, item.width, item.decimals);
        if (const auto* wide = std::get_if<double>(&value)) return edit::formatReal(*wide, item.width, item.decimals);
        mismatch("F");
      default:
        mismatch("non-value");
    }
  }

  void endRecord() {
    sink_.putRecord(record_, false);
    record_.clear();
    leaveOpen_ = false;
  }

  RecordSink& sink_;
  std::span<const Value> values_;
  std::size_t next_ = 0;
  std::string record_;
  bool leaveOpen_ = false;
};

}  // namespace

void writeRecords(RecordSink& sink, const RecordLayout& layout, std::span<const Value> values) {
  RecordWriter writer(sink, values);
  // The result can be ignored because value() never returns false; a mismatch leaves by exception,
  // before the pending record is sent.
  detail::walkLayout(layout, writer);
  writer.finish();
}

}  // namespace lcfit
