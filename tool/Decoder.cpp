#include "tool/Decoder.h"

#include <cstdint>
#include <new>

#include "format/LzssFormat.h"

namespace {

// The decoder's state between tokens: the history of produced bytes, where the next one goes,
// and how many have been produced.
struct Window {
  std::uint8_t bytes[lzss::kWindowSize] = {};
  int writePos = lzss::kWindowStart;
  std::int64_t produced = 0;
};

// Writes ch to the output, then keeps it in the window. writeFailed is set while the write is
// under way, so one that throws leaves it set, and the caller can tell it from a short input; the
// window stays as it was. No handler of its own, so the byte loop keeps it inline.
void Produce(IDataStream& output, Window& window, bool& writeFailed, std::uint8_t ch) {
  writeFailed = true;
  output.Write8(ch);
  writeFailed = false;
  window.bytes[window.writePos] = ch;
  window.writePos = (window.writePos + 1) & lzss::kWindowMask;
  ++window.produced;
}

void DecodeGroup(IDataStream& input, IDataStream& output, IDecodeTrace& trace, Window& window,
                 bool& writeFailed, std::uint8_t flags) {
  for (int bit = 0; bit < lzss::kTokensPerGroup; ++bit) {
    const std::int64_t tokenPos = input.GetOffset();
    if ((flags >> bit) & 1) {
      const std::uint8_t ch = input.Read8();
      trace.Literal({tokenPos, window.produced, 1}, ch);
      Produce(output, window, writeFailed, ch);
    } else {
      const std::uint8_t b1 = input.Read8();
      const std::uint8_t b2 = input.Read8();
      int position = lzss::ReferencePosition(b1, b2);
      const int length = lzss::ReferenceLength(b2);
      trace.Reference({tokenPos, window.produced, length}, b1, b2, position);
      for (int i = 0; i < length; ++i) {
        Produce(output, window, writeFailed, window.bytes[position]);
        position = (position + 1) & lzss::kWindowMask;
      }
    }
  }
}

}  // namespace

DecodeOutcome Decode(IDataStream& input, IDataStream& output, IDecodeTrace& trace) {
  std::uint32_t header = 0;
  try {
    header = input.Read32();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return DecodeOutcome::kShortHeader;
  }
  trace.Header(header);

  Window window;
  bool writeFailed = false;
  while (input.GetRemain() >= lzss::kMinGroupRemain) {
    const std::int64_t groupPos = input.GetOffset();
    std::uint8_t flags = 0;
    try {
      flags = input.Read8();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // Only a file that shrank or a failing device gets here: at least 9 bytes were left.
      trace.Eof(input.GetOffset(), window.produced);
      break;
    }
    trace.Group(groupPos, flags);
    try {
      DecodeGroup(input, output, trace, window, writeFailed, flags);
    } catch (const std::bad_alloc&) {
      // Running out of memory is not the end of the input; the caller reports it, after the
      // group is closed, so the report is not taken for one of its tokens.
      trace.GroupEnd();
      throw;
    } catch (...) {
      // The rest of the group is dropped; bytes already produced stay.
      trace.Eof(input.GetOffset(), window.produced);
    }
    trace.GroupEnd();
    // Going on would read the group's remaining tokens as new flag bytes.
    if (writeFailed) return DecodeOutcome::kWriteFailed;
  }
  return DecodeOutcome::kDone;
}
