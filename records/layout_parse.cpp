/*
 * Turns a layout string into a tree of items in one pass from left to right. The parser's methods
 * share a single cursor, at_, and move it past what they consume. parseList picks the branch by
 * the next character, and a group calls parseList again for its inner items, which is how nesting
 * works. Malformed input ends in fail, which throws with the cursor's column, so no half-built
 * layout is returned.
 */
#include "records/layout.h"

#include <stdexcept>

namespace lcfit {

namespace {

LayoutItem makeItem(ItemKind kind, int repeat = 1, int width = 0, int decimals = 0) {
  LayoutItem item;
  item.kind = kind;
  item.repeat = repeat;
  item.width = width;
  item.decimals = decimals;
  return item;
}

class LayoutParser {
 public:
  explicit LayoutParser(std::string_view text) : text_(text) {}

  RecordLayout parse() {
    skipBlanks();
    expect('(');
    RecordLayout layout;
    layout.items = parseList();
    skipBlanks();
    if (at_ != text_.size()) fail("text after the closing parenthesis");
    // Later groups overwrite the index, so the last one wins, and groups nested inside others are
    // not looked at. In (I3, 2(F5.1), A4) the index becomes 1: reversion resumes at the group and
    // then goes on to A4.
    for (std::size_t i = 0; i < layout.items.size(); ++i)
      if (layout.items[i].kind == ItemKind::Group) layout.reversionIndex = i;
    return layout;
  }

 private:
  // Items up to and including the closing parenthesis of the current level. Commas separate
  // items, but a slash, a backslash or a text needs none around it.
  std::vector<LayoutItem> parseList() {
    std::vector<LayoutItem> items;
    for (;;) {
      skipBlanks();
      if (at_ >= text_.size()) fail("missing closing parenthesis");
      const char c = text_[at_];
      if (c == ')') {
        ++at_;
        return items;
      }
      // A comma is merely passed over, so (I3 I4) and (I3, I4) give the same two items.
      if (c == ',') {
        ++at_;
      } else if (c == '/') {
        ++at_;
        items.push_back(makeItem(ItemKind::Slash));
      } else if (c == '\\') {
        ++at_;
        items.push_back(makeItem(ItemKind::Backslash));
      } else if (c == '\'') {
        items.push_back(parseQuoted());
      } else {
        items.push_back(parseCounted());
      }
    }
  }

  // 'text', in which two apostrophes stand for one.
  LayoutItem parseQuoted() {
    ++at_;
    LayoutItem item = makeItem(ItemKind::Text);
    for (;;) {
      if (at_ >= text_.size()) fail("unterminated text");
      const char c = text_[at_++];
      if (c != '\'') {
        item.text += c;
      } else if (at_ < text_.size() && text_[at_] == '\'') {
        // The second apostrophe of the pair is consumed as well: 'it''s' gives the text it's.
        item.text += '\'';
        ++at_;
      } else {
        return item;
      }
    }
  }

  // An item with an optional leading count: nH..., nX, r(...), rAw, rIw, rFw.d.
  LayoutItem parseCounted() {
    const std::optional<int> count = number();
    skipBlanks();
    if (at_ >= text_.size()) fail("item expected");
    const char letter = upper(text_[at_++]);
    if (count && *count == 0) fail("zero count");
    const int repeat = count.value_or(1);
    switch (letter) {
      case 'H': {
        if (!count) fail("H without a count");
        const auto length = static_cast<std::size_t>(*count);
        // Comparing with what remains, rather than adding to the cursor, cannot overflow, since
        // at_ never exceeds the size here.
        if (text_.size() - at_ < length) fail("H text runs past the end");
        LayoutItem item = makeItem(ItemKind::Text);
        // The count alone bounds the text, so punctuation in it loses its meaning: 3H(,) gives the
        // three characters (,) and opens no group.
        item.text = text_.substr(at_, length);
        at_ += length;
        return item;
      }
      case 'X':
        // For X the count is a width and not a repeat: 10X is one item of width 10, and a bare X
        // has width 1.
        return makeItem(ItemKind::Skip, 1, repeat);
      case '(': {
        LayoutItem item = makeItem(ItemKind::Group, repeat);
        item.group = parseList();
        return item;
      }
      case 'A':
        return makeItem(ItemKind::Alpha, repeat, requiredNumber("A width"));
      case 'I':
        return makeItem(ItemKind::Integer, repeat, requiredNumber("I width"));
      case 'F': {
        const int width = requiredNumber("F width");
        expect('.');
        const std::optional<int> decimals = number();
        if (!decimals) fail("F decimals expected");
        return makeItem(ItemKind::Real, repeat, width, *decimals);
      }
      default:
        // Steps back onto the letter so that the reported column is its own and not the next one.
        --at_;
        fail("unknown item");
    }
  }

  std::optional<int> number() {
    skipBlanks();
    if (at_ >= text_.size() || !isDigit(text_[at_])) return std::nullopt;
    long long value = 0;
    while (at_ < text_.size() && isDigit(text_[at_])) {
      value = value * 10 + (text_[at_++] - '0');
      // Tested after each digit, so value never exceeds 10,000,009 before the throw and the cast
      // to int below loses nothing.
      if (value > 1'000'000) fail("count too large");
    }
    return static_cast<int>(value);
  }

  int requiredNumber(const char* what) {
    const std::optional<int> value = number();
    if (!value || *value == 0) fail(std::string(what) + " expected");
    return *value;
  }

  void expect(char c) {
    skipBlanks();
    if (at_ >= text_.size() || text_[at_] != c) fail(std::string("'") + c + "' expected");
    ++at_;
  }

  void skipBlanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument("record layout \"" + std::string(text_) + "\" at column " +
                                std::to_string(at_ + 1) + ": " + what);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

RecordLayout parseLayout(std::string_view layout) { return LayoutParser(layout).parse(); }

}  // namespace lcfit
