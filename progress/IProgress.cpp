#include "progress/IProgress.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/Terminal.h"

namespace {

// The work is shown once it has taken this long, and redrawn at most this often.
constexpr std::int64_t kShowAfterMs = 1000;
constexpr std::int64_t kRedrawEveryMs = 100;

// A byte count or rate in the largest unit that keeps it at 1 or more, with one decimal.
std::string Amount(double bytes) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  while (bytes >= 1000.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    bytes /= 1000.0;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f %s", bytes, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  }
  return text;
}

// Seconds as h:mm:ss, or m:ss under an hour.
std::string Duration(std::int64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", seconds / 3600,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  }
  return text;
}

}  // namespace

IProgress::IProgress(const char* name, std::int64_t total)
    : name_(name), total_(total), shown_(platform::StandardErrorIsTerminal()) {
  if (shown_) start_ = platform::MonotonicMilliseconds();
}

IProgress::~IProgress() { Finish(); }

void IProgress::Finish() {
  if (drawnWidth_ > 0) {
    const std::string blank = "\r" + std::string(drawnWidth_, ' ') + "\r";
    platform::WriteStandardError(blank.data(), blank.size());
    drawnWidth_ = 0;
  }
  shown_ = false;
}

std::string IProgress::Line(const char* name, std::int64_t done, std::int64_t total,
                            std::int64_t elapsedMs) {
  const double seconds = static_cast<double>(elapsedMs > 0 ? elapsedMs : 1) / 1000.0;
  const double rate = static_cast<double>(done) / seconds;
  std::string line = name;
  line += ": ";
  if (total > 0) {
    const std::int64_t percent = done >= total ? 100 : done * 100 / total;
    line += std::to_string(percent) + "% of " + Amount(static_cast<double>(total));
  } else {
    line += Amount(static_cast<double>(done));
  }
  line += ", " + Amount(rate) + "/s";
  if (total > 0 && rate > 0.0) {
    const double left = static_cast<double>(total > done ? total - done : 0) / rate;
    line += ", " + Duration(static_cast<std::int64_t>(std::llround(left))) + " left";
  }
  return line;
}

void IProgress::Redraw(std::int64_t done) {
  const std::int64_t now = platform::MonotonicMilliseconds();
  if (now - start_ < kShowAfterMs || now - lastDraw_ < kRedrawEveryMs) return;
  lastDraw_ = now;
  const std::string line = Line(name_, done, total_, now - start_);
  // Spaces cover what a longer earlier line left; a carriage return puts the cursor back.
  std::string text = "\r" + line;
  if (line.size() < drawnWidth_) text.append(drawnWidth_ - line.size(), ' ');
  drawnWidth_ = line.size() > drawnWidth_ ? line.size() : drawnWidth_;
  platform::WriteStandardError(text.data(), text.size());
}
