#pragma once
// The records of the output pass: every layout it writes, and the order of the blocks in the
// result file and the summary file. The writers take their layouts from here, and a program that
// reads the files back (the plotter) parses them with the same strings through readRecords.

#include <string_view>

#include "records/layout.h"

namespace lcfit {

// Result file, first block: NLC, NTOT, the reported order, T0 / the reported period, DSP, PE /
// then the coefficients nine to a line, each line starting with "F".
inline constexpr std::string_view kSolutionRecordFileLayout =
    "(5HNLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,          7H   T0 =, F8.1/3HP =, F11.6, "
    "8H   DSP =, F8.5, 7H   PE =, F9.7/  (1HF, 9F8.4))";
// The console copy: the same text behind a spacing-control blank on every line.
inline constexpr std::string_view kSolutionRecordConsoleLayout =
    "(6H NLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,         7H   T0 =, F8.1/4H P =, F11.6, "
    "8H   DSP =, F8.5, 7H   PE =, F9.7/ (2H F, 9F8.4))";
// The solution report on the console, before the post-fit menu (coefficients ten to a line).
// The coefficient group starts with a blank of its own: on the console the first column of every
// record is spacing control, and without it a zero point of 14.5 would start a new page and show
// as 4.5000, a negative value would lose its sign.
inline constexpr std::string_view kSolutionReportLayout =
    "(6H0NLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,         7H   T0 =, F8.1/4H P =, F10.5, "
    "8H   DSP =, F8.5, 7H   PE =, F9.7/ (1X, 10F7.4))";

// Command lines for the plotting program; every line starts with "/".
inline constexpr std::string_view kPlotHeaderLayout =
    R"~((13H//pos 0 0 1 1/3H/ag/7H/st OFF/9H/sa m 1 2/9H/sa n 1 2/7H/sm OFF/6H/sc ON/6H/sd ON/7H/sb OFF/9H/se x OFF/9H/se y OFF/8H/td "xy"/9H//abs_err/10H//half_err/6H//lt ",I2,15Hth Order Fit" 2))~";
inline constexpr std::string_view kBlockHeaderLayout =
    R"~((4H//nc/6H/sa m ,I2,2H 2/9H/sa n 1 2/6H/sm ON/7H/sc OFF/ 8H/se y ON/9H/td "xye"/6H//lt ",A12,3H" 2))~";
inline constexpr std::string_view kPlotTrailerLayout =
    R"~((4H//nc/23H/et x "U. T.  Hours, 24, F7.1, 1H"/5H/oa g/10H/oaam x ON/11H/oaamm x ON/8H/ogs x h/26H/et y "Relative Magnitude"/9H/orr y ON/5H/oa g/10H/oaam y ON/11H/oaamm y ON/8H/ogs y h/7H/et g ",A9,6H   P =,F9.5,7H Hours"/8H/oll 0 0/7H/og OFF))~";

// Model curve line: phase time (hours) and H(phi).
inline constexpr std::string_view kModelCurveLayout = "(F10.4, F8.4)";
// Data line of a phased observation, and its repetition one period later: phase time (hours),
// relative magnitude, uncertainty.
inline constexpr std::string_view kDataLineLayout = "(F10.4,F8.4,F6.3)";
// Console residual line: x, y, sigma, t, m, model magnitude, r, z, f.
inline constexpr std::string_view kResidualLineLayout =
    "(1X,F10.4,F8.4,F6.3,F12.5,3F7.3,F7.4,F7.3)";

// Summary file line: phase text, zero point, PE, label.
inline constexpr std::string_view kSummaryFileLayout = "(A6, 2F10.3, 4X, A12)";
// Console summary line: phase text, zero point (as the mean magnitude), DSP, PE, label.
inline constexpr std::string_view kSummaryConsoleLayout =
    "(8H Phase =, A6, 12H  Mean Mag =, F7.3, 7H  DSP =, F8.5, 6H  PE =, F9.7, 2X, A12)";

// Every layout above, for the code and the tests that go through all of them.
// The scan file's record, one per fit of a run: period and DSP. The dialogue's run and lcscan's
// --scn write it, lcplot reads it.
inline constexpr std::string_view kScanRecordLayout = "(2F9.5)";

inline constexpr NamedLayout kOutputLayouts[] = {
    {"SolutionRecordFile", kSolutionRecordFileLayout},
    {"SolutionRecordConsole", kSolutionRecordConsoleLayout},
    {"SolutionReport", kSolutionReportLayout},
    {"PlotHeader", kPlotHeaderLayout},
    {"BlockHeader", kBlockHeaderLayout},
    {"PlotTrailer", kPlotTrailerLayout},
    {"ModelCurve", kModelCurveLayout},
    {"DataLine", kDataLineLayout},
    {"ResidualLine", kResidualLineLayout},
    {"SummaryFile", kSummaryFileLayout},
    {"SummaryConsole", kSummaryConsoleLayout},
    {"ScanRecord", kScanRecordLayout},
};

inline constexpr int kModelCurveLines = 221;

// The blocks of the result file. Every line of the command blocks starts with "/", every line
// of the solution record after its first two with "F", and no numeric line starts with either,
// so a reader can tell where a block of varying length ends.
enum class ResultBlock {
  SolutionRecord,  // 2 lines + one per nine coefficients
  PlotHeader,      // 15 lines
  ModelCurve,      // 221 lines
  BlockHeader,     // 8 lines, opens the data lines of one light curve
  DataLines,       // one line per observation, a second one for a phase of 0.1 or less
  PlotTrailer,     // 15 lines, the last of the file
};

struct ResultBlockShape {
  ResultBlock block;
  std::string_view layout;
  int lines;           // the block's line count; 0 where it depends on the data
  bool perLightCurve;  // written once per light curve, from the last light curve to the first
};

// In the order written. The per-light-curve pair repeats NLC times; its block number (the value
// in line 2 of the block header) is NLC - L + 2 for light curve L, the model curve being block 1.
inline constexpr ResultBlockShape kResultFileBlocks[] = {
    {ResultBlock::SolutionRecord, kSolutionRecordFileLayout, 0, false},
    {ResultBlock::PlotHeader, kPlotHeaderLayout, 15, false},
    {ResultBlock::ModelCurve, kModelCurveLayout, kModelCurveLines, false},
    {ResultBlock::BlockHeader, kBlockHeaderLayout, 8, true},
    {ResultBlock::DataLines, kDataLineLayout, 0, true},
    {ResultBlock::PlotTrailer, kPlotTrailerLayout, 15, false},
};

// The summary file holds one line per light curve with kSummaryFileLayout, last light curve
// first, in the order of the block headers of the result file.

}  // namespace lcfit
