#pragma once
// Running lcplot on files that the real lcfit wrote, and reading what it drew.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run_binary.h"

namespace lcfit::lcplot::e2e {

using lcfit::e2e::RunResult;

// Runs lcplot in `dir` with the arguments (each quoted for the shell), standard input empty.
RunResult runLcplot(const std::filesystem::path& dir, const std::vector<std::string>& arguments);

// Runs lcscan in `dir` the same way.
RunResult runLcscan(const std::filesystem::path& dir, const std::vector<std::string>& arguments);

// A text element of an SVG written by the plotting library: its fill colour and its text, with
// the character references decoded to UTF-8.
struct SvgText {
  std::string fill;
  std::string text;
  // Where the text is anchored: points of the page in the frame the plotting library draws in
  // (y upwards; the SVG flips the whole page once).
  double x = 0, y = 0;
  double fontSize = 0;     // points
  std::string anchor;      // "start", "middle" or "end"
};
std::vector<SvgText> svgTexts(const std::string& svg);

// A straight line of two points in an SVG written by the plotting library (a frame side, a tick
// mark, a line to a label), in the frame of SvgText.
struct SvgSegment {
  std::string stroke;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
std::vector<SvgSegment> svgSegments(const std::string& svg);

// How often each (fill, text) pair occurs.
std::map<std::pair<std::string, std::string>, int> countTexts(const std::vector<SvgText>& texts);

// True when some text element holds `text`.
bool hasText(const std::vector<SvgText>& texts, const std::string& text);

// The names in a directory.
std::vector<std::string> directoryNames(const std::filesystem::path& dir);

}  // namespace lcfit::lcplot::e2e
