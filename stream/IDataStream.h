#pragma once

#include <cstdint>

#include "stream/IException.h"

// A typed binary stream over two raw transfers and a position. Every operation reaches the others
// only through virtual calls, so an override in a derived stream changes all that use it. The
// interface is a general stream library's, wider than the decoder needs (it reads with Read8 and
// Read32 and writes with Write8): the typed widths, floats, text, peeks and Skip are part of the
// stream's contract for every reader of binary data, and keep their places in the virtual table.
class IDataStream {
 public:
  // Raised when a transfer moves fewer bytes than asked.
  class EOFException final : public IException {
   public:
    using IException::IException;
  };

  // Starts with no data, at offset 0, little-endian.
  IDataStream() = default;
  IDataStream(const IDataStream&) = delete;
  IDataStream& operator=(const IDataStream&) = delete;

  // Does nothing here; derived streams release their data.
  virtual ~IDataStream() = default;

  // The next byte.
  virtual std::uint8_t Read8();
  // The next 2 bytes as a value, first byte least significant unless swapBytes.
  virtual std::uint16_t Read16();
  // The next 4 bytes as a value, first byte least significant unless swapBytes.
  virtual std::uint32_t Read32();
  // The next 8 bytes as a value, first byte least significant unless swapBytes.
  virtual std::uint64_t Read64();
  // The 32 bits of Read32 as an IEEE 754 single.
  virtual float ReadFloat();
  // Reads one line or field into buf (bufSize > 0, asserted): stops after CR, CR LF, LF, NUL,
  // term1 or term2, which are consumed and not stored, or when bufSize - 1 bytes are stored;
  // NUL-terminates and returns the count stored.
  virtual std::uint32_t ReadString(char* buf, std::uint32_t bufSize, char term1, char term2);
  // Reads exactly length bytes into buf and advances the offset, or throws EOFException.
  virtual void ReadBuf(void* buf, std::uint32_t length) = 0;
  // What Read8 returns, leaving the offset where it was, even when it throws.
  virtual std::uint8_t Peek8();
  // What Read16 returns, leaving the offset where it was, even when it throws.
  virtual std::uint16_t Peek16();
  // What Read32 returns, leaving the offset where it was, even when it throws.
  virtual std::uint32_t Peek32();
  // What Read64 returns, leaving the offset where it was, even when it throws.
  virtual std::uint64_t Peek64();
  // What ReadFloat returns, leaving the offset where it was, even when it throws.
  virtual float PeekFloat();
  // What ReadBuf stores, leaving the offset where it was, even when it throws.
  virtual void PeekBuf(void* buf, std::uint32_t length);
  // Moves the offset by delta (plain 64-bit addition, unchecked).
  virtual void Skip(std::int64_t delta);
  // Writes one byte.
  virtual void Write8(std::uint8_t value);
  // Writes 2 bytes, least significant first unless swapBytes.
  virtual void Write16(std::uint16_t value);
  // Writes 4 bytes, least significant first unless swapBytes.
  virtual void Write32(std::uint32_t value);
  // Writes 8 bytes, least significant first unless swapBytes.
  virtual void Write64(std::uint64_t value);
  // Writes the float's 4 bytes, least significant first unless swapBytes, without Write32.
  virtual void WriteFloat(float value);
  // Writes text and its terminating NUL.
  virtual void WriteString(const char* text);
  // Writes exactly length bytes from buf and advances the offset, or throws EOFException.
  virtual void WriteBuf(const void* buf, std::uint32_t length) = 0;
  // Stores offset as the position, unchecked.
  virtual void SetOffset(std::int64_t offset);
  // The position.
  virtual std::int64_t GetOffset();
  // Capability bits of the stream; no stream here has any, so always 0.
  virtual std::int32_t GetCapabilities();

  // Bytes from the position to the end of the data; negative once written past it. A position
  // that an unchecked Skip sent far away wraps the difference, as it wraps the position.
  std::int64_t GetRemain() const {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(streamLength) -
                                     static_cast<std::uint64_t>(streamOffset));
  }

 protected:
  std::int64_t streamLength = 0;
  std::int64_t streamOffset = 0;
  bool swapBytes = false;

 private:
  class OffsetGuard;
};
