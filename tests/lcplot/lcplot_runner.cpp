/*
 * Runs the two command-line programs through the shell and turns SVG text into plain records that
 * tests can compare. The runners build one shell command each and leave the capturing of status
 * and output to runCollecting. The SVG readers work by string search rather than with an XML
 * parser, so they depend on how the plotting library spells its elements and attributes. Text
 * elements go through attribute lookup, placement on the page, tag removal and entity decoding, in
 * that order. No state is kept between calls.
 */
#include "lcplot_runner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace lcfit::lcplot::e2e {

namespace fs = std::filesystem;

RunResult runLcplot(const fs::path& dir, const std::vector<std::string>& arguments) {
  // Under LeakSanitizer the libraries behind the cairo driver report what they keep for good.
  std::string command = "cd '" + dir.string() +
                        "' && LSAN_OPTIONS=suppressions='" LCFIT_SOURCE_DIR
                        "/tests/lcplot/lsan.supp':print_suppressions=0 '" LCPLOT_BINARY "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  // The capture path is a sibling of the work directory, dir's name plus ".plot-io", so capturing
  // adds nothing to a listing of dir that a test compares before and after a run.
  return lcfit::e2e::runCollecting(command + " < /dev/null",
                                   dir.parent_path() / (dir.filename().string() + ".plot-io"));
}

// Its own ".scan-io" suffix keeps the capture path apart from that of runLcplot when both run in
// the same directory.
RunResult runLcscan(const fs::path& dir, const std::vector<std::string>& arguments) {
  std::string command = "cd '" + dir.string() + "' && '" LCSCAN_BINARY "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  return lcfit::e2e::runCollecting(command + " < /dev/null",
                                   dir.parent_path() / (dir.filename().string() + ".scan-io"));
}

namespace {

// Encodes one code point in one to four bytes, the lead byte taking the highest bits and each
// later byte six more. 0x25BD takes the three-byte branch and gives E2 96 BD.
void appendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes in a single pass and does not rescan its output, so "&amp;lt;" becomes "&lt;" and not
// "<". A name it does not know is put back unchanged.
std::string decodeEntities(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const std::size_t end = text.find(';', i);
    const std::string entity = text.substr(i + 1, end - i - 1);
    // The hexadecimal test must come first: "#x25BD" also starts with '#', and std::stoul would
    // throw on "x25BD".
    if (entity.rfind("#x", 0) == 0)
      appendUtf8(out, std::stoul(entity.substr(2), nullptr, 16));
    else if (entity.rfind('#', 0) == 0)
      appendUtf8(out, std::stoul(entity.substr(1)));
    else if (entity == "amp")
      out += '&';
    else if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "quot")
      out += '"';
    else
      out += "&" + entity + ";";
    i = end + 1;
  }
  return out;
}

}  // namespace

std::vector<SvgText> svgTexts(const std::string& svg) {
  std::vector<SvgText> texts;
  for (std::size_t at = svg.find("<text"); at != std::string::npos;
       at = svg.find("<text", at + 1)) {
    const std::size_t tagEnd = svg.find('>', at);
    const std::string tag = svg.substr(at, tagEnd - at);
    SvgText text;
    auto attribute = [&](const std::string& name) -> std::string {
      // A whole attribute name: "y" is not the end of "fill-opacity".
      std::size_t found = tag.find(name + "=\"");
      while (found != std::string::npos && found > 0 && !std::isspace(static_cast<unsigned char>(tag[found - 1])))
        found = tag.find(name + "=\"", found + 1);
      // A missing attribute reads the same as an empty one, so fontSize then keeps its default of
      // 0.
      if (found == std::string::npos) return "";
      const std::size_t from = found + name.size() + 2;
      return tag.substr(from, tag.find('"', from) - from);
    };
    text.fill = attribute("fill");
    text.anchor = attribute("text-anchor");
    if (const std::string size = attribute("font-size"); !size.empty()) text.fontSize = std::stod(size);
    // transform="matrix(1 0 0 -1 tx ty)" with the text at (x, y) of its own frame.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    // Without a matrix the identity values above stay, and the text's own x and y are its place.
    if (const std::string matrix = attribute("transform"); matrix.rfind("matrix(", 0) == 0)
      std::sscanf(matrix.c_str(), "matrix(%lf %lf %lf %lf %lf %lf)", &a, &b, &c, &d, &tx, &ty);
    const std::string ownX = attribute("x"), ownY = attribute("y");
    const double x = ownX.empty() ? 0 : std::stod(ownX), y = ownY.empty() ? 0 : std::stod(ownY);
    // For matrix(1 0 0 -1 50 300) and a text at (10, 20) this gives (60, 280). Only the element's
    // own transform is applied, not that of an enclosing group.
    text.x = a * x + c * y + tx;
    text.y = b * x + d * y + ty;
    const std::size_t close = svg.find("</text>", tagEnd);
    std::string body = svg.substr(tagEnd + 1, close - tagEnd - 1);
    // The characters stand in tspan elements; drop every tag.
    std::string plain;
    bool inTag = false;
    for (const char c : body) {
      if (c == '<') inTag = true;
      // Standing between the two bracket tests, this drops both '<' and '>' along with what they
      // enclose.
      if (!inTag) plain += c;
      if (c == '>') inTag = false;
    }
    // Decoding has to follow the tag removal, or a decoded "&lt;" would be taken for the start of
    // a tag.
    text.text = decodeEntities(plain);
    texts.push_back(text);
  }
  return texts;
}

std::vector<SvgSegment> svgSegments(const std::string& svg) {
  std::vector<SvgSegment> segments;
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
    const std::string tag = svg.substr(at, svg.find("/>", at) - at);
    const std::size_t stroke = tag.find("stroke=\"");
    const std::size_t points = tag.find("points=\"");
    if (stroke == std::string::npos || points == std::string::npos) continue;
    SvgSegment segment;
    segment.stroke = tag.substr(stroke + 8, tag.find('"', stroke + 8) - stroke - 8);
    const std::string list = tag.substr(points + 8, tag.find('"', points + 8) - points - 8);
    int used = 0;
    // %n stores the characters consumed and does not count towards the 4. "0,0 10,5" uses all 8
    // and is kept; in "0,0 10,5 20,0" the search from 8 finds a '2', so the line is skipped.
    if (std::sscanf(list.c_str(), "%lf,%lf %lf,%lf%n", &segment.x0, &segment.y0, &segment.x1, &segment.y1, &used) != 4 ||
        list.find_first_not_of(' ', static_cast<std::size_t>(used)) != std::string::npos)
      continue;  // a curve of more points
    segments.push_back(segment);
  }
  return segments;
}

// A pair that never occurs has no entry rather than a zero, so check count() before calling at().
std::map<std::pair<std::string, std::string>, int> countTexts(const std::vector<SvgText>& texts) {
  std::map<std::pair<std::string, std::string>, int> counts;
  for (const SvgText& text : texts) ++counts[{text.fill, text.text}];
  return counts;
}

// Compares the whole decoded text, so a label that merely contains the wanted words does not
// match.
bool hasText(const std::vector<SvgText>& texts, const std::string& text) {
  return std::any_of(texts.begin(), texts.end(), [&](const SvgText& t) { return t.text == text; });
}

std::vector<std::string> directoryNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order; sorting lets two listings be compared directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace lcfit::lcplot::e2e
