/*
 * Draws one terminal line over and over: advance rewrites it from the count of finished trials, at
 * most every 200 ms except for the last trial, and finish blanks it so that the next output starts
 * on an empty line.
 */
#include "lcscan/progress_bar.h"

#include <cstdio>
#include <string>

namespace lcfit::lcscan {

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
}  // namespace

ProgressBar::ProgressBar(std::ostream& out, bool shown, std::int64_t total)
    : out_(out), shown_(shown), total_(total), start_(std::chrono::steady_clock::now()), lastDrawn_(start_) {}

void ProgressBar::advance(std::int64_t done) {
  if (!shown_ || total_ <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDrawn_ < kRedrawInterval && done < total_) return;
  lastDrawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? done / seconds : 0.0;
  const double left = rate > 0 ? (total_ - done) / rate : 0.0;
  // For 300 of 1200 trials after 10 s: 30 fits/s, 900 / 30 = 30 s left and 30 * 300 / 1200 = 7
  // cells filled. `done` must stay between 0 and the total, or a string length below turns
  // negative.
  const int filled = static_cast<int>(kBarWidth * done / total_);
  char line[160];
  std::snprintf(line, sizeof line, "\r%3d%% [%s%s] %lld/%lld  %.0f fits/s  %.0f s left ",
                static_cast<int>(100 * done / total_), std::string(static_cast<std::size_t>(filled), '=').c_str(),
                std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), static_cast<long long>(done),
                static_cast<long long>(total_), rate, left);
  out_ << line << std::flush;
  drawn_ = true;
}

void ProgressBar::finish() {
  if (!drawn_) return;
  out_ << '\r' << std::string(100, ' ') << '\r' << std::flush;
  drawn_ = false;
}

}  // namespace lcfit::lcscan
