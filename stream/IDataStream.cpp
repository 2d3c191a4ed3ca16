#include "stream/IDataStream.h"

#include <cstring>

#include "log/Log.h"
#include "stream/ByteOrder.h"

namespace {

template <typename T>
T Load(const std::uint8_t* bytes, bool swap) {
  // The bytes 12 34 (hex) load as 0x3412 without swap and as 0x1234 with it.
  return swap ? byte_order::LoadBig<T>(bytes) : byte_order::LoadLittle<T>(bytes);
}

template <typename T>
void Store(T value, std::uint8_t* bytes, bool swap) {
  if (swap) {
    byte_order::StoreBig(value, bytes);
  } else {
    byte_order::StoreLittle(value, bytes);
  }
}

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;

}  // namespace

// Puts the offset back when a peek ends, however it ends.
class IDataStream::OffsetGuard final {
 public:
  explicit OffsetGuard(IDataStream& stream) : stream_(stream), saved_(stream.streamOffset) {}
  OffsetGuard(const OffsetGuard&) = delete;
  OffsetGuard& operator=(const OffsetGuard&) = delete;
  // Goes through the virtual SetOffset, so a stream with a position of its own, such as a file,
  // moves back too. A destructor is noexcept by default, so an override that throws here would end
  // the program.
  ~OffsetGuard() { stream_.SetOffset(saved_); }

 private:
  IDataStream& stream_;
  std::int64_t saved_;
};

std::uint8_t IDataStream::Read8() {
  std::uint8_t value = 0;
  ReadBuf(&value, 1);
  return value;
}

std::uint16_t IDataStream::Read16() {
  std::uint8_t bytes[2];
  ReadBuf(bytes, sizeof bytes);
  return Load<std::uint16_t>(bytes, swapBytes);
}

std::uint32_t IDataStream::Read32() {
  std::uint8_t bytes[4];
  ReadBuf(bytes, sizeof bytes);
  return Load<std::uint32_t>(bytes, swapBytes);
}

std::uint64_t IDataStream::Read64() {
  std::uint8_t bytes[8];
  ReadBuf(bytes, sizeof bytes);
  return Load<std::uint64_t>(bytes, swapBytes);
}

float IDataStream::ReadFloat() {
  const std::uint32_t bits = Read32();
  float value = 0;
  // Copies the bits unchanged; a cast would convert the number, and reading through a float
  // pointer would break the aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint32_t IDataStream::ReadString(char* buf, std::uint32_t bufSize, char term1, char term2) {
  QUORLEX_ASSERT(bufSize != 0, "IDataStream::ReadString: zero-sized buffer");
  // Compared as unsigned bytes: where char is signed, a terminator of 0xFF would be -1 and never
  // equal the byte 255.
  const auto stop1 = static_cast<std::uint8_t>(term1);
  const auto stop2 = static_cast<std::uint8_t>(term2);
  std::uint32_t stored = 0;
  // Keeps one place for the NUL, so a bufSize of 1 reads nothing. A full buffer leaves the
  // terminator unread: with bufSize 4, "ABC" and LF give 3, and the next call takes the LF and
  // returns 0.
  while (stored + 1 < bufSize) {
    const std::uint8_t byte = Read8();
    if (byte == kCR) {
      // Peeked first, so that a byte other than LF after a lone CR stays for the next read.
      if (Peek8() == kLF) Skip(1);
      break;
    }
    if (byte == kLF || byte == 0 || byte == stop1 || byte == stop2) break;
    buf[stored++] = static_cast<char>(byte);
  }
  buf[stored] = '\0';
  return stored;
}

std::uint8_t IDataStream::Peek8() {
  OffsetGuard guard(*this);
  // The value is read before the guard's destructor moves the offset back.
  return Read8();
}

std::uint16_t IDataStream::Peek16() {
  OffsetGuard guard(*this);
  return Read16();
}

std::uint32_t IDataStream::Peek32() {
  OffsetGuard guard(*this);
  return Read32();
}

std::uint64_t IDataStream::Peek64() {
  OffsetGuard guard(*this);
  return Read64();
}

float IDataStream::PeekFloat() {
  OffsetGuard guard(*this);
  return ReadFloat();
}

void IDataStream::PeekBuf(void* buf, std::uint32_t length) {
  OffsetGuard guard(*this);
  ReadBuf(buf, length);
}

void IDataStream::Skip(std::int64_t delta) {
  // Wraps like the unchecked addition it is, without signed overflow.
  SetOffset(static_cast<std::int64_t>(static_cast<std::uint64_t>(streamOffset) +
                                      static_cast<std::uint64_t>(delta)));
}

void IDataStream::Write8(std::uint8_t value) { WriteBuf(&value, 1); }

void IDataStream::Write16(std::uint16_t value) {
  std::uint8_t bytes[2];
  Store(value, bytes, swapBytes);
  WriteBuf(bytes, sizeof bytes);
}

void IDataStream::Write32(std::uint32_t value) {
  std::uint8_t bytes[4];
  Store(value, bytes, swapBytes);
  WriteBuf(bytes, sizeof bytes);
}

void IDataStream::Write64(std::uint64_t value) {
  std::uint8_t bytes[8];
  Store(value, bytes, swapBytes);
  WriteBuf(bytes, sizeof bytes);
}

void IDataStream::WriteFloat(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  std::uint8_t bytes[4];
  Store(bits, bytes, swapBytes);
  WriteBuf(bytes, sizeof bytes);
}

// The NUL is what ReadString later stops at: "AB" goes out as 41 42 00.
void IDataStream::WriteString(const char* text) {
  WriteBuf(text, static_cast<std::uint32_t>(std::strlen(text) + 1));
}

// Only stores the number; a stream with a real file position must override this to move it as
// well.
void IDataStream::SetOffset(std::int64_t offset) { streamOffset = offset; }

std::int64_t IDataStream::GetOffset() { return streamOffset; }

std::int32_t IDataStream::GetCapabilities() { return 0; }
