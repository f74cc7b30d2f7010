#include "lcplot/run.h"

#include <cctype>
#include <filesystem>
#include <ostream>

#include "lcplot/degrees_of_freedom.h"
#include "lcplot/draw_periodogram.h"
#include "lcplot/input_error.h"
#include "lcplot/minima_table.h"
#include "lcplot/periodogram.h"
#include "lcplot/picture.h"
#include "lcplot/scan_file.h"
#include "lcplot/text_periodogram.h"

namespace lcfit::lcplot {

namespace {

namespace fs = std::filesystem;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

PictureFormat outputFormat(const std::string& output) {
  const std::optional<PictureFormat> format = formatFromName(output);
  if (!format) throw InputError(output, "unknown picture format: name it .png, .svg or .pdf");
  return *format;
}

void runPeriodogram(const Options& options, const std::string& scanName, std::ostream& console) {
  const std::vector<ScanRecord> records = readScanFile(scanName);
  const Periodogram periodogram = splitRuns(records);
  const std::vector<Minimum> minima = deepestMinima(periodogram);
  const std::optional<ObservationCounts> counts = countObservations(observationFileName(scanName));

  const bool drawing = !options.terminal || !options.output.empty();
  const std::string output = options.output.empty() ? defaultOutputName(scanName) : options.output;
  if (drawing) {
    Picture picture(output, outputFormat(output));
    drawPeriodogram(picture, fs::path(scanName).filename().string(), periodogram, minima);
    picture.finish();
  }
  if (options.terminal) console << textPeriodogram(fs::path(scanName).filename().string(), periodogram, minima);
  console << minimaTable(scanName, minima, options.order, counts);
  if (drawing) console << "Periodogram written to " << output << "\n";
}

}  // namespace

std::string inputName(const std::string& typed) {
  if (fs::path(typed).has_extension()) return typed;
  return typed + ".SCN";
}

bool isScanFile(const std::string& name) { return upper(fs::path(name).extension().string()) == ".SCN"; }

std::string defaultOutputName(const std::string& input) {
  const fs::path path(input);
  const std::string suffix = isScanFile(input) ? "-scan.png" : "-phase.png";
  return (path.parent_path() / (path.stem().string() + suffix)).string();
}

std::string summaryFileName(const std::string& resultName) {
  const fs::path path(resultName);
  std::string file = path.filename().string();
  const auto dot = file.find('.');
  if (dot == std::string::npos) return resultName + ".FAZ";
  file.replace(dot + 1, std::min<std::size_t>(3, file.size() - dot - 1), "FAZ");
  return (path.parent_path() / file).string();
}

std::string observationFileName(const std::string& scanName) {
  return fs::path(scanName).replace_extension(".V").string();
}

void runLcplot(const Options& options, std::ostream& console) {
  const std::string input = inputName(options.input);
  if (isScanFile(input)) {
    runPeriodogram(options, input, console);
    return;
  }
  throw InputError(input, "not a scan file (.SCN); result files are not drawn yet");
}

}  // namespace lcfit::lcplot
