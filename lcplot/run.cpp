#include "lcplot/run.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <ostream>

#include "lcplot/degrees_of_freedom.h"
#include "lcplot/draw_periodogram.h"
#include "lcplot/draw_phase.h"
#include "lcplot/input_error.h"
#include "lcplot/minima_table.h"
#include "lcplot/periodogram.h"
#include "lcplot/picture.h"
#include "lcplot/result_file.h"
#include "lcplot/scan_file.h"
#include "lcplot/text_periodogram.h"
#include "records/file_identity.h"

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

// The picture replaces the file under its name: never one that this command reads.
void refuseToReplace(const std::string& output, std::initializer_list<std::string> inputs) {
  for (const std::string& input : inputs) {
    if (sameFile(output, input))
      throw UsageError("-o " + output + " would replace " + input + ", which lcplot reads");
  }
}

// The observation counts give the 1-sigma column, which the periodogram can do without: an
// observation file that cannot be read is noted, not fatal.
std::optional<ObservationCounts> countsIfReadable(const std::string& observationName, std::ostream& console) {
  try {
    return countObservations(observationName);
  } catch (const InputError& error) {
    console << "note: " << error.what() << "; the table has no 1-sigma column\n";
    return std::nullopt;
  }
}

void runPeriodogram(const Options& options, const std::string& scanName, std::ostream& console) {
  const bool drawing = !options.terminal || !options.output.empty();
  const std::string output = options.output.empty() ? defaultOutputName(scanName) : options.output;
  const std::string observationName = observationFileName(scanName);
  if (drawing) refuseToReplace(output, {scanName, observationName});

  const std::vector<ScanRecord> records = readScanFile(scanName);
  const Periodogram periodogram = splitRuns(records);
  const std::vector<Minimum> minima = deepestMinima(periodogram);
  const std::optional<ObservationCounts> counts = countsIfReadable(observationName, console);

  if (drawing) {
    Picture picture(output, outputFormat(output));
    drawPeriodogram(picture, fs::path(scanName).filename().string(), periodogram, minima);
    picture.finish();
  }
  if (options.terminal)
    console << textPeriodogram(fs::path(scanName).filename().string(), periodogram, minima);
  console << minimaTable(scanName, minima, options.order, counts);
  if (drawing) console << "Periodogram written to " << output << "\n";
}

void runPhasedLightCurve(const Options& options, const std::string& resultName,
                         std::ostream& console) {
  if (options.terminal)
    throw InputError(resultName, "--term draws periodograms only; give a scan file (.SCN)");
  const std::string summaryName = summaryFileName(resultName);
  const std::string output =
      options.output.empty() ? defaultOutputName(resultName) : options.output;
  refuseToReplace(output, {resultName, summaryName});

  const ResultFile result = readResultFile(resultName);
  std::optional<std::vector<CurveSummary>> summaries;
  std::error_code ignored;
  if (fs::exists(summaryName, ignored)) summaries = readSummaryFile(summaryName, result);

  Picture picture(output, outputFormat(output));
  drawPhasedLightCurve(picture, result, summaries);
  picture.finish();
  char amplitude[96];
  std::snprintf(amplitude, sizeof amplitude, "Model peak-to-peak amplitude: %.4f mag\n",
                peakToPeak(result));
  console << amplitude;
  console << "Phased light curve written to " << output << "\n";
}

}  // namespace

std::string inputName(const std::string& typed) {
  if (fs::path(typed).has_extension()) return typed;
  return typed + ".SCN";
}

bool isScanFile(const std::string& name) {
  return upper(fs::path(name).extension().string()) == ".SCN";
}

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
  runPhasedLightCurve(options, input, console);
}

}  // namespace lcfit::lcplot
