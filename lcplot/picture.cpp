#include "lcplot/picture.h"

#include <algorithm>

#include <fcntl.h>
#include <plstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "lcplot/input_error.h"
#include "records/fatal_error.h"

namespace lcfit::lcplot {

namespace {

namespace fs = std::filesystem;

struct Rgb {
  PLINT r, g, b;
};

// Index 0 is the background, 1 the foreground, 2 and on the series.
constexpr std::array<Rgb, 9> kPalette{{
    {255, 255, 255},  // white background
    {0, 0, 0},        // black
    {0, 114, 178},    // blue
    {213, 94, 0},     // vermillion
    {0, 158, 115},    // bluish green
    {204, 121, 167},  // reddish purple
    {230, 159, 0},    // orange
    {86, 180, 233},   // sky blue
    {102, 102, 102},  // grey
}};
// Seven colours against eight symbols: series 7 has the colour of series 0 but another symbol, and
// a pair of both comes back only after 56 series.
constexpr std::size_t kSeriesColours = kPalette.size() - 2;

// Filled shapes that the usual sans-serif fonts hold; drawn as text, so the picture's SVG names
// every plotted point.
constexpr std::array<const char*, 8> kSymbols{"\u25CF", "\u25A0", "\u25B2", "\u25C6",
                                              "\u25BC", "\u271A", "\u2605", "\u2716"};

// The temporary file of the picture in progress, for PLplot's exit handler.
std::string pendingTemporary;
std::string pendingOutput;

// _exit runs no destructors and flushes no streams, so the temporary file is removed and the
// output flushed by hand before it.
int onPlplotExit(const char* message) {
  if (!pendingTemporary.empty()) ::unlink(pendingTemporary.c_str());
  std::cout.flush();
  std::fprintf(stderr, "lcplot: %s: the plotting library failed: %s\n", pendingOutput.c_str(),
               message ? message : "");
  std::fflush(stderr);
  ::_exit(1);
}

// Keeps the dot and takes the last extension: "STAR.V.PNG" gives ".png". A name without an
// extension gives an empty string.
std::string lowerExtension(std::string_view name) {
  const std::string extension = fs::path(std::string(name)).extension().string();
  std::string lower;
  for (const char c : extension)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Reads the whole file back through the descriptor.
std::string contents(int descriptor) {
  std::string text;
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    // pread takes its own offset, so it does not depend on the file position, which the drawing
    // through the duplicate has moved. A read error ends the loop as the end of the file does, and
    // complete() judges what was read.
    const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, at);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

bool complete(PictureFormat format, const std::string& text) {
  switch (format) {
    case PictureFormat::Png: {
      static const std::string signature("\x89PNG\r\n\x1a\n", 8);
      // A PNG ends with the IEND chunk, whose four-letter name is followed by a four-byte
      // checksum, so the name starts eight bytes from the end. The size test keeps the subtraction
      // from wrapping.
      return text.size() > 20 && text.compare(0, 8, signature) == 0 &&
             text.compare(text.size() - 8, 4, "IEND") == 0;
    }
    case PictureFormat::Pdf:
      // Line ends may follow the end marker, so it is looked for anywhere in the last 64 bytes.
      return text.compare(0, 5, "%PDF-") == 0 &&
             text.find("%%EOF", text.size() > 64 ? text.size() - 64 : 0) != std::string::npos;
    case PictureFormat::Svg: {
      // Finds the closing ">" behind any trailing blanks and line ends; the six characters of
      // "</svg>" then start five before it.
      const auto end = text.find_last_not_of(" \r\n");
      return text.compare(0, 5, "<?xml") == 0 && end != std::string::npos && end >= 5 &&
             text.compare(end - 5, 6, "</svg>") == 0;
    }
  }
  return false;
}

}  // namespace

std::optional<PictureFormat> formatFromName(std::string_view name) {
  const std::string extension = lowerExtension(name);
  if (extension == ".png") return PictureFormat::Png;
  if (extension == ".svg") return PictureFormat::Svg;
  if (extension == ".pdf") return PictureFormat::Pdf;
  return std::nullopt;
}

std::string_view deviceName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      return "pngcairo";
    // PLplot's own SVG device keeps texts as text (searchable, selectable); cairo's draws
    // them as outlines.
    case PictureFormat::Svg:
      return "svg";
    case PictureFormat::Pdf:
      return "pdfcairo";
  }
  return "";
}

bool deviceAvailable(std::string_view device) {
  // plgDevs fills at most `count` entries: room for every device there is.
  int count = 200;
  std::vector<const char*> menus(static_cast<std::size_t>(count)),
      names(static_cast<std::size_t>(count));
  const char** menuList = menus.data();
  const char** nameList = names.data();
  plgDevs(&menuList, &nameList, &count);
  // plgDevs has set count to the number of devices it filled in, which bounds the search.
  for (int i = 0; i < count; ++i)
    if (nameList[i] && device == nameList[i]) return true;
  return false;
}

// Skips background and foreground: series 0 gets colour 2, series 6 colour 8, and series 7 colour
// 2 again.
int seriesColour(std::size_t series) { return 2 + static_cast<int>(series % kSeriesColours); }

const char* seriesSymbol(std::size_t series) { return kSymbols[series % kSymbols.size()]; }

Picture::Picture(std::string outputName, PictureFormat format, int panels)
    : outputName_(std::move(outputName)), format_(format) {
  const std::string_view device = deviceName(format);
  if (!deviceAvailable(device))
    throw InputError(outputName_, "the plotting library has no \"" + std::string(device) +
                                      "\" device (Debian package plplot-driver-cairo)");
  fs::path target(outputName_);
  std::error_code ignored;
  if (fs::is_directory(target, ignored)) throw InputError(outputName_, "is a directory");
  // A picture is drawn again from its inputs: an earlier one is replaced, not kept as NAME~.
  try {
    file_ = std::make_unique<ReplacementFile>(outputName_, EarlierFile::Replaced);
  } catch (const FatalError& error) {
    throw InputError(outputName_, std::string("cannot be written: ") +
                                      std::strerror(error.systemError() != 0 ? error.systemError() : EIO));
  }

  // PLplot closes the stream it is given; the descriptor kept here reads the result back.
  const int handed = ::dup(file_->descriptor());
  std::FILE* file = handed >= 0 ? ::fdopen(handed, "wb") : nullptr;
  if (!file) {
    const int error = errno;
    if (handed >= 0) ::close(handed);
    file_.reset();
    throw InputError(outputName_, std::string("cannot be written: ") + std::strerror(error));
  }
  pendingTemporary = file_->temporaryName();
  pendingOutput = outputName_;
  plsexit(onPlplotExit);

  stream_ = std::make_unique<plstream>();
  stream_->sdev(std::string(device).c_str());
  stream_->sfile(file);
  stream_->spause(false);
  stream_->scmap0n(16);
  std::array<PLINT, kPalette.size()> r{}, g{}, b{};
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    r[i] = kPalette[i].r;
    g[i] = kPalette[i].g;
    b[i] = kPalette[i].b;
  }
  stream_->scmap0(r.data(), g.data(), b.data(), static_cast<PLINT>(kPalette.size()));
  // Panels under one another: each as large as a single picture.
  const int rows = std::max(panels, 1);
  const auto height = [rows](int single) { return single * rows; };
  if (format == PictureFormat::Png)
    stream_->spage(0, 0, 1200, height(800), 0, 0);
  else
    stream_->spage(0, 0, 900, height(600), 0, 0);
  if (rows > 1) stream_->ssub(1, rows);
  stream_->init();
  stream_->col0(kForeground);
}

Picture::~Picture() {
  stream_.reset();
  file_.reset();  // removes the temporary unless it took the name
  pendingTemporary.clear();
}

void Picture::finish() {
  stream_.reset();  // ends the page and writes the file
  // A device or a pipe cannot be read back: what PLplot made goes out as it is.
  const bool whole = file_->direct() || complete(format_, contents(file_->descriptor()));
  try {
    if (!whole) throw fileError(FileErrorCause::DeviceFull, outputName_);
    file_->finish();
    file_->commit();
  } catch (const FatalError& error) {
    file_.reset();
    pendingTemporary.clear();
    if (whole && error.systemError() != 0)
      throw InputError(outputName_, std::string("cannot be written: ") + std::strerror(error.systemError()));
    throw InputError(outputName_, "the picture could not be written completely (is the disk full?)");
  }
  pendingTemporary.clear();
}

}  // namespace lcfit::lcplot
