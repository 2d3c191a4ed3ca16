#include "scan/Scan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "format/LzssFormat.h"
#include "scan/IMemoryRange.h"
#include "scan/IWeigher.h"
#include "stream/ByteOrder.h"

namespace scan {
namespace {

// Streams shorter than the minimum size are weighed down to this many decoded bytes and take
// part in the overlaps, reported or not: a reading from inside a short stream that runs on into
// the next one must meet the short stream, or it takes the next one's place.
constexpr std::uint32_t kCompeteSize = 128;

// Weighs every offset of one chunk, each on its own bytes up to the end of the range, so a chunk's
// streams do not depend on where the chunk starts or ends.
class ChunkWeigher final {
 public:
  ChunkWeigher(IRangeSource& source, std::uint64_t end, std::uint32_t minSize,
               std::size_t chunkSize)
      : source_(source), end_(end), minSize_(minSize), buffer_(chunkSize + kLookahead) {}

  // The streams that start in [first, last), in order.
  std::vector<StreamRow> Weigh(std::uint64_t first, std::uint64_t last) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - first));
    std::size_t got = 0;
    while (got < wanted) {
      const std::size_t read = source_.ReadAt(first + got, buffer_.data() + got, wanted - got);
      if (read == 0) break;
      got += read;
    }
    // A source that ends early ends the range there.
    const std::uint64_t end = got < wanted ? first + got : end_;
    std::vector<StreamRow> rows;
    // Up to here every header is producible from the bytes after it: most of a large range.
    const std::uint64_t alwaysProducible =
        end - std::min<std::uint64_t>(end, kAlwaysProducibleInput + 4);
    const std::uint64_t stop = std::min(last, end);
    // The length the chunk's last offset can produce, which every earlier offset can too: a
    // header up to it needs no division.
    const std::uint64_t lastRemain = stop > first ? end - (stop - 1) : 0;
    const std::uint64_t producibleEverywhere = lastRemain >= 4 ? MaxProduced(lastRemain - 4) : 0;
    const std::uint8_t* const base = buffer_.data();
    for (std::uint64_t offset = first; offset < stop; ++offset) {
      const std::uint8_t* const at = base + (offset - first);
      const std::uint64_t remain = end - offset;
      if (remain < 4) break;
      const auto header = byte_order::LoadLittle<std::uint32_t>(at);
      if (header < minSize_) continue;
      if (offset >= alwaysProducible && header > producibleEverywhere &&
          header > MaxProduced(remain - 4)) {
        continue;
      }
      // The probe's first step, for a first token that is a copy: at most offsets whose
      // headers pass, in filler of random bytes, this rejects them.
      if (header >= firstCopyRejects_ && (at[lzss::kHeaderSize] & 1) == 0 &&
          got - static_cast<std::size_t>(offset - first) >= kFirstGroupBytes) {
        continue;
      }
      if (IWeigher::RejectsByFirstTokens(at, got - static_cast<std::size_t>(offset - first), remain,
                                         minSize_)) {
        continue;
      }
      const Weighing weighing = weigher_.Weigh(at, got - static_cast<std::size_t>(offset - first),
                                               remain, minSize_, &source_, offset);
      if (weighing.verdict != Verdict::kStream) continue;
      StreamRow row;
      row.inLength = weighing.consumed;
      row.offset = offset;
      row.header = weighing.header;
      row.evidence = weighing.score;
      row.previewSize = weighing.previewSize;
      std::copy_n(weighing.preview, weighing.previewSize, row.preview);
      rows.push_back(row);
    }
    return rows;
  }

 private:
  // Input bytes that can produce the longest length a header states.
  static constexpr std::uint64_t kAlwaysProducibleInput = (0xFFFFFFFFull / 144 + 1) * 17;
  // The header and the longest first group: what the probe needs at hand to weigh a first token.
  static constexpr std::size_t kFirstGroupBytes =
      lzss::kHeaderSize + 1 + 2 * static_cast<std::size_t>(lzss::kTokensPerGroup);
  const std::uint64_t firstCopyRejects_ = IWeigher::FirstCopyRejectsFrom();

  IRangeSource& source_;
  std::uint64_t end_;
  std::uint32_t minSize_;
  std::vector<std::uint8_t> buffer_;
  IWeigher weigher_;
};

// Settles streams that overlap, in the order of their offsets. Two that overlap mostly read the
// same groups from some group on: a stream and the bytes before it taken for tokens that run into
// its groups, or a stream and one read from inside it. From that group on they gain alike, so the
// one with more evidence there is the stream and the other is dropped (the earlier of equals).
// Two that never meet on a group while both are weighed keep the earlier one, unless the later
// one has kOvertakeBits more evidence where the earlier one ends. Streams kept never overlap, so at
// most one kept stream holds the start of the next; a kept stream is given to onRow once the
// streams pass its end.
class Resolver final {
 public:
  Resolver(IRangeSource& source, std::uint64_t end, std::uint32_t minSize, std::uint32_t reportSize,
           const RowSink& onRow)
      : source_(source), end_(end), minSize_(minSize), reportSize_(reportSize), onRow_(onRow) {}

  void Add(const StreamRow& row) {
    while (!kept_.empty() && kept_.front().row.offset + kept_.front().row.inLength <= row.offset) {
      Emit(kept_.front().row);
      kept_.erase(kept_.begin());
    }
    if (kept_.empty()) {
      kept_.push_back(Kept{row, false, {}});
      return;
    }
    // Rows arrive in order and kept ones never overlap, so only the last can hold row's start.
    Kept last = kept_.back();
    if (!LaterWins(last.row, row)) return;
    kept_.pop_back();
    // The row that the loser had displaced comes back when the winner leaves it free.
    if (last.hasDisplaced && last.displaced.offset + last.displaced.inLength <= row.offset) {
      kept_.push_back(Kept{last.displaced, false, {}});
    }
    kept_.push_back(Kept{row, true, last.row});
  }

  void Finish() {
    for (const Kept& kept : kept_) Emit(kept.row);
    kept_.clear();
  }

 private:
  IRangeSource& source_;
  std::uint64_t end_;
  std::uint32_t minSize_;
  std::uint32_t reportSize_;
  const RowSink& onRow_;
  // Groups of the later stream looked for in the earlier one's.
  static constexpr std::size_t kMeetGroups = 256;
  // Bits of evidence by which a later stream must pass an earlier one that holds its start, when
  // they meet on no group while both are weighed: a stream read from inside a stream of
  // literals gains as much as it, and must not take its place.
  static constexpr std::int32_t kOvertakeBits = 64;

  // Whether later, which starts inside earlier, is kept rather than it.
  bool LaterWins(const StreamRow& earlier, const StreamRow& later) {
    GroupLog laterLog;
    laterLog.limit = kMeetGroups;
    weigher_.Weigh(nullptr, 0, end_ - later.offset, minSize_, &source_, later.offset,
                   ~std::uint64_t{0}, &laterLog);
    if (!laterLog.starts.empty()) {
      const std::uint64_t shift = later.offset - earlier.offset;
      GroupLog earlierLog;
      earlierLog.from = laterLog.starts.front() + shift;
      earlierLog.limit = kMeetGroups * 2;
      weigher_.Weigh(nullptr, 0, end_ - earlier.offset, minSize_, &source_, earlier.offset,
                     laterLog.starts.back() + shift + 1, &earlierLog);
      for (std::size_t e = 0; e < earlierLog.starts.size(); ++e) {
        const auto at = std::lower_bound(laterLog.starts.begin(), laterLog.starts.end(),
                                         earlierLog.starts[e] - shift);
        if (at != laterLog.starts.end() && *at + shift == earlierLog.starts[e]) {
          const auto l = static_cast<std::size_t>(at - laterLog.starts.begin());
          return laterLog.scores[l] > earlierLog.scores[e];
        }
      }
    }
    // They share no group: the later's evidence where the earlier ends is what it holds against
    // the earlier's bytes, and what it gains past there belongs to what follows.
    const std::uint64_t earlierEnd = earlier.offset + earlier.inLength;
    const auto there =
        std::find_if(laterLog.starts.begin(), laterLog.starts.end(),
                     [&](std::uint64_t start) { return later.offset + start >= earlierEnd; });
    const std::int64_t laterThere =
        there == laterLog.starts.end()
            ? later.evidence
            : laterLog.scores[static_cast<std::size_t>(there - laterLog.starts.begin())];
    return laterThere > earlier.evidence + std::int64_t{kOvertakeBits} * kUnitsPerBit;
  }

  void Emit(const StreamRow& row) {
    if (row.header >= reportSize_) onRow_(row);
  }

  // A row kept, and the one it displaced when it came.
  struct Kept {
    StreamRow row;
    bool hasDisplaced;
    StreamRow displaced;
  };
  std::vector<Kept> kept_;
  IWeigher weigher_;
};

// The chunks' rows, handed from the threads that weigh them to the one that resolves them in
// order; the threads stay at most a few chunks ahead of it, so memory stays bounded.
class ChunkQueue final {
 public:
  ChunkQueue(std::uint64_t chunks, std::uint64_t ahead) : chunks_(chunks), ahead_(ahead) {}

  // The next chunk to weigh, once it is close enough to the one resolved; false when there is
  // none left or the scan stops.
  bool Take(std::uint64_t& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || next_ >= chunks_ || next_ < resolved_ + ahead_; });
    if (stopped_ || next_ >= chunks_) return false;
    chunk = next_++;
    return true;
  }

  void Put(std::uint64_t chunk, std::vector<StreamRow> rows) {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_[chunk] = std::move(rows);
    changed_.notify_all();
  }

  // Stops the scan with the failure a thread met.
  void Fail(std::exception_ptr failure) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::move(failure);
    stopped_ = true;
    changed_.notify_all();
  }

  // Stops the scan: the threads take no more chunks.
  void Stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  // The rows of the next chunk in order, once weighed; false when the scan stopped.
  bool Next(std::vector<StreamRow>& rows) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || done_.count(resolved_) != 0; });
    if (stopped_) return false;
    rows = std::move(done_[resolved_]);
    done_.erase(resolved_);
    ++resolved_;
    changed_.notify_all();
    return true;
  }

  std::exception_ptr Failure() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint64_t chunks_;
  const std::uint64_t ahead_;
  std::uint64_t next_ = 0;
  std::uint64_t resolved_ = 0;
  std::map<std::uint64_t, std::vector<StreamRow>> done_;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void ScanRange(IRangeSource& source, std::uint64_t begin, std::uint64_t end,
               const ScanOptions& options, const RowSink& onRow, const ScanProgress& progress) {
  if (end <= begin) return;
  const std::size_t chunkSize = std::max<std::size_t>(options.chunkSize, 1);
  const std::uint64_t total = end - begin;
  const std::uint64_t chunks = (total + chunkSize - 1) / chunkSize;
  unsigned threads = options.threads;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::uint64_t>(threads, chunks));
  const std::uint32_t weighSize = std::min(options.minSize, kCompeteSize);
  Resolver resolver(source, end, weighSize, options.minSize, onRow);
  const auto chunkFirst = [&](std::uint64_t chunk) { return begin + chunk * chunkSize; };
  const auto chunkLast = [&](std::uint64_t chunk) {
    return std::min(end, chunkFirst(chunk) + chunkSize);
  };

  if (threads <= 1) {
    ChunkWeigher weigher(source, end, weighSize, chunkSize);
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
      for (const StreamRow& row : weigher.Weigh(chunkFirst(chunk), chunkLast(chunk))) {
        resolver.Add(row);
      }
      if (progress) progress(chunkLast(chunk) - begin, total);
    }
    resolver.Finish();
    return;
  }

  ChunkQueue queue(chunks, std::uint64_t{threads} * 2);
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      try {
        ChunkWeigher weigher(source, end, weighSize, chunkSize);
        std::uint64_t chunk = 0;
        while (queue.Take(chunk))
          queue.Put(chunk, weigher.Weigh(chunkFirst(chunk), chunkLast(chunk)));
      } catch (...) {
        queue.Fail(std::current_exception());
      }
    });
  }
  std::exception_ptr failure;
  try {
    std::vector<StreamRow> rows;
    for (std::uint64_t chunk = 0; chunk < chunks && queue.Next(rows); ++chunk) {
      for (const StreamRow& row : rows) resolver.Add(row);
      if (progress) progress(chunkLast(chunk) - begin, total);
    }
    if (!queue.Failure()) resolver.Finish();
  } catch (...) {
    failure = std::current_exception();
  }
  queue.Stop();
  for (std::thread& worker : workers) worker.join();
  if (!failure) failure = queue.Failure();
  if (failure) std::rethrow_exception(failure);
}

std::vector<StreamRow> ScanBytes(const std::uint8_t* bytes, std::size_t size,
                                 const ScanOptions& options) {
  IMemoryRange source(bytes, size);
  std::vector<StreamRow> rows;
  ScanRange(source, 0, size, options, [&](const StreamRow& row) { rows.push_back(row); });
  return rows;
}

}  // namespace scan
