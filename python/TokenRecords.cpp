#include "python/TokenRecords.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"
#include "tool/ITokenRows.h"

const TokenField kTokenFields[10] = {
    {"line", "u8", offsetof(TokenRecord, line)},
    {"in_offset", "i8", offsetof(TokenRecord, inOffset)},
    {"in_bytes", "u4", offsetof(TokenRecord, inBytes)},
    {"in_count", "u1", offsetof(TokenRecord, inCount)},
    {"kind", "u1", offsetof(TokenRecord, kind)},
    {"out_offset", "i8", offsetof(TokenRecord, outOffset)},
    {"out_length", "i4", offsetof(TokenRecord, outLength)},
    {"window_pos", "i4", offsetof(TokenRecord, windowPos)},
    {"source", "i8", offsetof(TokenRecord, source)},
    {"overlap", "?", offsetof(TokenRecord, overlap)},
};

static_assert(std::is_trivially_copyable_v<TokenRecord>, "records move as bytes");

ITokenRecords::~ITokenRecords() {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): pairs with the realloc that grows the records
  std::free(records_);
}

void ITokenRecords::Grow(std::size_t capacity) {
  if (capacity > SIZE_MAX / sizeof(TokenRecord)) throw std::bad_alloc();
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): realloc grows a mapped block without a copy
  void* grown = std::realloc(records_, capacity * sizeof(TokenRecord));
  if (grown == nullptr) throw std::bad_alloc();
  records_ = static_cast<TokenRecord*>(grown);
  capacity_ = capacity;
}

void ITokenRecords::Trim() {
  if (size_ == capacity_ || size_ == 0) return;
  // Shrinking in place cannot fail but may; the records then stay where they are.
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): as in Grow
  void* trimmed = std::realloc(records_, size_ * sizeof(TokenRecord));
  if (trimmed != nullptr) {
    records_ = static_cast<TokenRecord*>(trimmed);
    capacity_ = size_;
  }
}

namespace {

// Appends each row as its record.
class RecordSink final : public ITokenRowSink {
 public:
  explicit RecordSink(ITokenRecords& records) : records_(records) {}

  void Row(const TokenRow& row) override {
    // Every field is stored once, in place: a record built aside and copied in costs the copy
    // and a stall on reading back its narrow stores.
    TokenRecord& record = records_.Add();
    const bool output = row.HasOutput();
    const bool reference = row.kind == TraceKind::kReference;
    std::uint32_t inBytes = 0;
    for (std::uint8_t i = 0; i < row.inCount; ++i) inBytes = inBytes << 8 | row.inBytes[i];
    record.line = row.line;
    record.inOffset = row.inOffset;
    record.outOffset = output ? row.outOffset : 0;
    record.source = reference ? row.source : 0;
    record.outLength = output ? row.outLength : 0;
    record.windowPos = reference ? row.windowPos : 0;
    record.inBytes = inBytes;
    record.inCount = row.inCount;
    record.kind = static_cast<std::uint8_t>(row.kind);
    record.overlap = reference && row.overlap;
    record.unused = 0;
  }

 private:
  ITokenRecords& records_;
};

}  // namespace

void AppendTokenRecords(IModuleInput& input, ITokenRecords& records) {
  const std::unique_ptr<ByteInput> bytes = MakeByteInput(input);
  RecordSink sink(records);
  ITokenRows rows(sink, *bytes);
  decode_steps::ByteCounter counter;
  decode_steps::DecodeSteps<ByteInput, decode_steps::ByteCounter, ITokenRows> steps(*bytes, counter,
                                                                                    rows);
  if (input.EndsAtHeader()) steps.EndAtHeaderLength();
  if (steps.Header()) {
    while (steps.Group()) {
    }
  }
}
