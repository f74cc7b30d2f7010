#include "output/plot_scripts.h"

#include "records/layout.h"

namespace lcfit {

namespace {

const RecordLayout& headerLayout() {
  static const RecordLayout layout = parseLayout(
      R"~((13H//pos 0 0 1 1/3H/ag/7H/st OFF/9H/sa m 1 2/9H/sa n 1 2/7H/sm OFF/6H/sc ON/6H/sd ON/7H/sb OFF/9H/se x OFF/9H/se y OFF/8H/td "xy"/9H//abs_err/10H//half_err/6H//lt ",I2,15Hth Order Fit" 2))~");
  return layout;
}

const RecordLayout& blockLayout() {
  static const RecordLayout layout = parseLayout(
      R"~((4H//nc/6H/sa m ,I2,2H 2/9H/sa n 1 2/6H/sm ON/7H/sc OFF/ 8H/se y ON/9H/td "xye"/6H//lt ",A12,3H" 2))~");
  return layout;
}

const RecordLayout& trailerLayout() {
  static const RecordLayout layout = parseLayout(
      R"~((4H//nc/23H/et x "U. T.  Hours, 24, F7.1, 1H"/5H/oa g/10H/oaam x ON/11H/oaamm x ON/8H/ogs x h/26H/et y "Relative Magnitude"/9H/orr y ON/5H/oa g/10H/oaam y ON/11H/oaamm y ON/8H/ogs y h/7H/et g ",A9,6H   P =,F9.5,7H Hours"/8H/oll 0 0/7H/og OFF))~");
  return layout;
}

}  // namespace

void writePlotHeader(RecordSink& resultFile, std::int32_t fitOrder) {
  const Values values{fitOrder};
  writeRecords(resultFile, headerLayout(), values);
}

void writeBlockHeader(RecordSink& resultFile, std::int32_t blockNumber, const std::string& label) {
  const Values values{blockNumber, label};
  writeRecords(resultFile, blockLayout(), values);
}

void writePlotTrailer(RecordSink& resultFile, double T0, const std::string& title,
                      float periodHours) {
  const Values values{T0, title, periodHours};
  writeRecords(resultFile, trailerLayout(), values);
}

}  // namespace lcfit
