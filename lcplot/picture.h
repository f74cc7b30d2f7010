#pragma once
// One picture drawn with PLplot into a file. PLplot, left to itself, prompts on the console for a
// missing device or an output it cannot open, and ends the process on errors; so the device is
// checked against PLplot's list and the output is opened here first, and the picture is drawn
// into a temporary file that becomes the output only once it is complete.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/replacement_file.h"

class plstream;

namespace lcfit::lcplot {

enum class PictureFormat { Png, Svg, Pdf };

// By the name's extension, in any letter case; nothing for any other name.
std::optional<PictureFormat> formatFromName(std::string_view name);

// The PLplot device that writes the format.
std::string_view deviceName(PictureFormat format);

// True when PLplot offers the device.
bool deviceAvailable(std::string_view device);

// Colours of the data series, chosen to stay apart for colour-blind viewers and readable on
// white (the Okabe-Ito set without its yellow); series i uses seriesColour(i).
int seriesColour(std::size_t series);
// Symbols (UTF-8 text for plstring), cycled with the colours so that the series stay apart in
// black and white too.
const char* seriesSymbol(std::size_t series);
inline constexpr const char* kMinimumSymbol = "\u25BD";  // open down-pointing triangle
inline constexpr int kForeground = 1;                    // black: axes, labels, marks
inline constexpr int kModelColour = 1;

class Picture {
 public:
  // Throws InputError when the device is missing or the output cannot be created. `panels`
  // pictures stand one under the other on a page that much taller (each plot.adv(0) moves to the
  // next).
  Picture(std::string outputName, PictureFormat format, int panels = 1);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  plstream& plot() { return *stream_; }
  // Ends the drawing, checks that the file is complete and gives it the output name. Throws
  // InputError (and leaves no file behind) when it is not.
  void finish();

 private:
  std::string outputName_;
  PictureFormat format_;
  std::unique_ptr<ReplacementFile> file_;  // Ctrl-C meanwhile removes its temporary
  std::unique_ptr<plstream> stream_;
};

}  // namespace lcfit::lcplot
