#pragma once
// The progress of a scan on standard error: a bar, the rate and the time left, redrawn at most
// a few times a second, and only when standard error is a terminal.

#include <chrono>
#include <cstdint>
#include <ostream>

namespace lcfit::lcscan {

class ProgressBar {
 public:
  ProgressBar(std::ostream& out, bool shown, std::int64_t total);
  void advance(std::int64_t done);
  void finish();  // clears the line

 private:
  std::ostream& out_;
  bool shown_;
  std::int64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  bool drawn_ = false;
};

}  // namespace lcfit::lcscan
