// Fuzz target for the stream's reads: the data holds a short stream content and a program of
// typed reads, peeks, raw reads, skips, byte-order switches and ReadString calls, all with
// parameters taken from the data. Every value, every position and every EOFException must be the
// one the content predicts, and no call may touch memory outside what it was given.
//
// Layout: byte 0 is the content length n (cut to what the data holds), bytes 1 to n the content,
// the rest the program, one operation byte followed by its parameters.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "fuzz/CapturedText.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryStream.h"

namespace {

// The parameters of the program, read from its bytes; zeros once they run out.
class Program final {
 public:
  Program(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t Word64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | Byte();
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What the stream must do, worked out from the content and the position alone.
class Model final {
 public:
  explicit Model(std::string content) : content_(std::move(content)) {}

  // Whether count bytes can be read at the position.
  bool Available(std::int64_t count) const {
    return offset >= 0 && offset <= static_cast<std::int64_t>(content_.size()) - count;
  }
  // The count bytes at the position as one value, most significant first when swapped.
  std::uint64_t Value(int count, bool swapped) const {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      const int index = swapped ? i : count - 1 - i;
      value = value << 8 |
              static_cast<std::uint8_t>(
                  content_[static_cast<std::size_t>(offset) + static_cast<std::size_t>(index)]);
    }
    return value;
  }
  // The count bytes at the position as they are.
  std::string Slice(std::size_t count) const {
    return content_.substr(static_cast<std::size_t>(offset), count);
  }
  std::uint8_t ByteAt(std::int64_t at) const {
    return static_cast<std::uint8_t>(content_[static_cast<std::size_t>(at)]);
  }

  // Moves the position by delta, wrapping as a 64-bit sum does.
  void Move(std::int64_t delta) {
    offset = static_cast<std::int64_t>(static_cast<std::uint64_t>(offset) +
                                       static_cast<std::uint64_t>(delta));
  }

  std::int64_t offset = 0;
  bool swapBytes = false;

 private:
  std::string content_;
};

// Runs read against the stream: a value equal to the model's and the position moved by count
// (or kept, for a peek), or an EOFException with the position kept when the bytes are not there.
template <typename Read>
void CheckRead(testing_support::MemoryStream& stream, Model& model, int count, bool peek,
               Read read) {
  if (model.Available(count)) {
    const std::uint64_t value = read();
    FUZZ_CHECK(value == model.Value(count, model.swapBytes));
    if (!peek) model.offset += count;
  } else {
    bool thrown = false;
    try {
      read();
    } catch (const IDataStream::EOFException&) {
      thrown = true;
    }
    FUZZ_CHECK(thrown);
  }
  FUZZ_CHECK(stream.GetOffset() == model.offset);
}

// The float's bits as the host holds them, so floats compare bit for bit, NaNs included.
std::uint64_t Bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// ReadString with the rules for CR, CR LF, LF, NUL and the two terminators, the buffer's room and
// an end of data inside the line; buf holds exactly bufSize bytes, so any store past it is caught.
void CheckReadString(testing_support::MemoryStream& stream, Model& model, std::uint32_t bufSize,
                     std::uint8_t term1, std::uint8_t term2) {
  constexpr char kUntouched = '\x5A';
  std::unique_ptr<char[]> buf(new char[bufSize]);
  std::memset(buf.get(), kUntouched, bufSize);

  std::string stored;
  bool ends = false;  // the data ends before the line does
  while (stored.size() + 1 < bufSize) {
    if (!model.Available(1)) {
      ends = true;
      break;
    }
    const std::uint8_t byte = model.ByteAt(model.offset++);
    if (byte == 0x0D) {
      if (!model.Available(1)) {
        ends = true;  // the peek after the CR fails, just past the CR
        break;
      }
      if (model.ByteAt(model.offset) == 0x0A) ++model.offset;
      break;
    }
    if (byte == 0x0A || byte == 0x00 || byte == term1 || byte == term2) break;
    stored += static_cast<char>(byte);
  }

  std::uint32_t count = 0;
  bool thrown = false;
  try {
    count =
        stream.ReadString(buf.get(), bufSize, static_cast<char>(term1), static_cast<char>(term2));
  } catch (const IDataStream::EOFException&) {
    thrown = true;
  }
  FUZZ_CHECK(thrown == ends);
  FUZZ_CHECK(std::memcmp(buf.get(), stored.data(), stored.size()) == 0);
  if (thrown) {
    // The bytes stored so far stay, with no terminating NUL after them.
    FUZZ_CHECK(buf[stored.size()] == kUntouched);
  } else {
    FUZZ_CHECK(count == stored.size());
    FUZZ_CHECK(buf[stored.size()] == '\0');
  }
  FUZZ_CHECK(stream.GetOffset() == model.offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t contentSize = std::min<std::size_t>(data[0], size - 1);
  const std::string content(reinterpret_cast<const char*>(data + 1), contentSize);
  testing_support::MemoryStream stream(content);
  Model model(content);
  Program program(data + 1 + contentSize, size - 1 - contentSize);

  while (!program.Done()) {
    const std::uint8_t op = program.Byte();
    switch (op % 16) {
      case 0:
        CheckRead(stream, model, 1, false, [&] { return stream.Read8(); });
        break;
      case 1:
        CheckRead(stream, model, 2, false, [&] { return stream.Read16(); });
        break;
      case 2:
        CheckRead(stream, model, 4, false, [&] { return stream.Read32(); });
        break;
      case 3:
        CheckRead(stream, model, 8, false, [&] { return stream.Read64(); });
        break;
      case 4:
        CheckRead(stream, model, 4, false, [&] { return Bits(stream.ReadFloat()); });
        break;
      case 5:
        CheckRead(stream, model, 1, true, [&] { return stream.Peek8(); });
        break;
      case 6:
        CheckRead(stream, model, 2, true, [&] { return stream.Peek16(); });
        break;
      case 7:
        CheckRead(stream, model, 4, true, [&] { return stream.Peek32(); });
        break;
      case 8:
        CheckRead(stream, model, 8, true, [&] { return stream.Peek64(); });
        break;
      case 9:
        CheckRead(stream, model, 4, true, [&] { return Bits(stream.PeekFloat()); });
        break;
      case 10:
      case 11: {
        // Raw reads and peeks of 0 to 255 bytes into a buffer of exactly that size.
        const bool peek = op % 16 == 10;
        const std::uint8_t length = program.Byte();
        std::unique_ptr<char[]> buf(new char[length]);
        if (model.Available(length)) {
          const std::string expected = model.Slice(length);
          if (peek) {
            stream.PeekBuf(buf.get(), length);
          } else {
            stream.ReadBuf(buf.get(), length);
            model.offset += length;
          }
          FUZZ_CHECK(std::memcmp(buf.get(), expected.data(), length) == 0);
        } else {
          bool thrown = false;
          try {
            if (peek) {
              stream.PeekBuf(buf.get(), length);
            } else {
              stream.ReadBuf(buf.get(), length);
            }
          } catch (const IDataStream::EOFException&) {
            thrown = true;
          }
          FUZZ_CHECK(thrown);
        }
        FUZZ_CHECK(stream.GetOffset() == model.offset);
        break;
      }
      case 12: {
        // Short moves both ways, so that reads land inside the content again.
        const auto delta = static_cast<std::int8_t>(program.Byte());
        stream.Skip(delta);
        model.Move(delta);
        FUZZ_CHECK(stream.GetOffset() == model.offset);
        break;
      }
      case 13: {
        // Any 64-bit move: the sum wraps and is never checked.
        const auto delta = static_cast<std::int64_t>(program.Word64());
        stream.Skip(delta);
        model.Move(delta);
        FUZZ_CHECK(stream.GetOffset() == model.offset);
        break;
      }
      case 14:
        model.swapBytes = !model.swapBytes;
        stream.SetSwapBytes(model.swapBytes);
        break;
      case 15: {
        // bufSize 0 is an assertion failure by design, so sizes run from 1 to 256.
        const std::uint32_t bufSize = program.Byte() + 1u;
        const std::uint8_t term1 = program.Byte();
        const std::uint8_t term2 = program.Byte();
        CheckReadString(stream, model, bufSize, term1, term2);
        break;
      }
      default:
        break;
    }
    // The remainder is a plain difference, wrapping like the position itself.
    FUZZ_CHECK(stream.GetRemain() ==
               static_cast<std::int64_t>(static_cast<std::uint64_t>(content.size()) -
                                         static_cast<std::uint64_t>(model.offset)));
  }
  // Nothing here is an error worth a log line.
  FUZZ_CHECK(fuzz_support::TakeLogText().empty());
  FUZZ_CHECK(fuzz_support::TakeConsoleText().empty());
  return 0;
}
