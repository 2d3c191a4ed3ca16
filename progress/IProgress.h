#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One progress line on standard error for long work over an input: the share consumed, the rate
// and the time left, shown only when standard error is a terminal and the work has taken about a
// second, redrawn at most ten times a second and cleared when the work ends. It writes nothing
// anywhere else, and costs a counter per update between the clock reads.
class IProgress {
 public:
  // Updates between two reads of the clock: a read costs no system call, but need not be made
  // for every token.
  static constexpr std::uint32_t kUpdatesPerClockRead = 1024;

  // Work named name (the program, shown first) over total input bytes, or an unknown total
  // when total < 0; shown only if standard error is a terminal.
  IProgress(const char* name, std::int64_t total);
  // Clears the line if it was shown.
  ~IProgress();
  IProgress(const IProgress&) = delete;
  IProgress& operator=(const IProgress&) = delete;

  // Notes that done input bytes have been consumed so far.
  void Update(std::int64_t done) {
    if (!shown_ || ++updates_ < kUpdatesPerClockRead) return;
    updates_ = 0;
    Redraw(done);
  }

  // Clears the line if it was drawn, taking no memory, so it never throws; later updates draw
  // nothing.
  void Finish();

  // The text of the line for done of total bytes (total < 0: unknown) after elapsedMs
  // milliseconds, without the carriage return that puts it in place.
  static std::string Line(const char* name, std::int64_t done, std::int64_t total,
                          std::int64_t elapsedMs);

 private:
  void Redraw(std::int64_t done);

  const char* name_;
  std::int64_t total_;
  bool shown_;
  std::uint32_t updates_ = 0;
  std::int64_t start_ = 0;
  std::int64_t lastDraw_ = 0;
  std::size_t drawnWidth_ = 0;
};
