/*
 * Turns text of unknown encoding into UTF-8 that PLplot can draw. toUtf8 first tests the whole
 * text and then either keeps its bytes or converts each from Latin-1; plotText escapes the result.
 */
#include "lcplot/plot_text.h"

namespace lcfit::lcplot {

namespace {

// Length of the UTF-8 sequence at `at`, or 0 when it is not a valid one (overlong forms,
// surrogates and values past U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned int value = 0;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and bytes from 0x80 to 0xBF only continue a
  // sequence, so none of them may lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  // Must precede the loop, which would otherwise read past the end of a cut sequence.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 3 * 64 + 41 = 0xE9.
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return 0;
  if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return 0;
  return length;
}

// One bad sequence rejects the whole text, so the two encodings are never mixed. Empty text is
// valid.
bool validUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool controlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string toUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  if (validUtf8(text)) {
    // Going byte by byte cannot damage a longer sequence, whose bytes are all 0x80 or above.
    for (const char c : text) out += controlCharacter(static_cast<unsigned char>(c)) ? ' ' : c;
    return out;
  }
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (controlCharacter(byte) || (byte >= 0x80 && byte < 0xA0)) {
      out += ' ';  // C0 and C1 controls draw nothing sensible
    } else if (byte < 0x80) {
      out += c;
    } else {
      // The reverse split: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string plotText(std::string_view text) {
  std::string out;
  for (const char c : toUtf8(text)) {
    out += c;
    if (c == '#') out += '#';
  }
  return out;
}

}  // namespace lcfit::lcplot
