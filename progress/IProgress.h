#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One progress line on standard error for long work over an input: the share consumed, the rate
// and the time left, shown only when standard error is a terminal and the work has taken about a
// second, redrawn at most ten times a second and cleared when the work ends. It writes nothing
// anywhere else, and costs a counter per update between the clock reads.
class IProgress final {
 public:
  // Updates between two reads of the clock for work that updates per token: a read costs no
  // system call, but need not be made for every token.
  static constexpr std::uint32_t kTokenUpdatesPerClockRead = 1024;

  // Work named name (the program, shown first) over total input bytes, or an unknown total
  // when total < 0, whose every updatesPerClockRead-th update reads the clock; shown only if
  // standard error is a terminal.
  IProgress(const char* name, std::int64_t total,
            std::uint32_t updatesPerClockRead = kTokenUpdatesPerClockRead);
  // Clears the line if it was shown.
  ~IProgress();
  IProgress(const IProgress&) = delete;
  IProgress& operator=(const IProgress&) = delete;

  // Notes that done input bytes have been consumed so far.
  void Update(std::int64_t done) {
    if (!shown_ || ++updates_ < updatesPerClockRead_) return;
    updates_ = 0;
    Redraw(done);
  }

  // Starts another pass over the same input, named name from now on: the share, rate and time
  // left count from here, and the line stays where it is.
  void Restart(const char* name);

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
  std::uint32_t updatesPerClockRead_;
  bool shown_;
  std::uint32_t updates_ = 0;
  std::int64_t start_ = 0;      // when the work began, for the first draw
  std::int64_t passStart_ = 0;  // when this pass began, for the rate
  std::int64_t lastDraw_ = 0;
  std::size_t drawnWidth_ = 0;
};
