/*
 * Decodes a compressed input in memory and tabulates its trace. Decode reports to an IViewTrace,
 * which hands each item and its line to Builder; Builder fills the table, and Build then works out
 * how the stream ended. Items name their lines by index, so a repeated line is stored once.
 */
#include "view/ITokenTable.h"

#include <algorithm>

#include "stream/IMemoryStream.h"
#include "tool/Decoder.h"
#include "view/IViewTrace.h"

std::int32_t TraceItem::ZeroCells() const {
  if (kind != ItemKind::kReference) return 0;
  const std::int64_t start = SourceStart();
  // At outputOffset 2 with distance 5 and outputLength 4, start is -3: three bytes are zeros and
  // the fourth is output byte 0.
  return start >= 0 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(outputLength, -start));
}

// Keeps every item the trace hands on, and counts them by kind.
class ITokenTable::Builder : public IViewTrace::Sink {
 public:
  explicit Builder(ITokenTable& table) : table_(table) {}

  void Header(std::uint32_t value) override { table_.header_ = value; }

  void Item(const TraceItem& item, const std::string& line) override {
    table_.groups_ += item.kind == ItemKind::kGroup;
    table_.literals_ += item.kind == ItemKind::kLiteral;
    table_.references_ += item.kind == ItemKind::kReference;
    TraceItem kept = item;
    kept.line = table_.Intern(line);
    table_.items_.push_back(kept);
  }

 private:
  ITokenTable& table_;
};

std::uint32_t ITokenTable::Intern(const std::string& text) {
  const auto found = lineIndex_.find(text);
  if (found != lineIndex_.end()) return found->second;
  // Taken before the push, so it is the place the new line gets.
  const auto index = static_cast<std::uint32_t>(lines_.size());
  lines_.push_back(text);
  lineIndex_.emplace(text, index);
  return index;
}

ITokenTable ITokenTable::Build(const std::vector<std::uint8_t>& input) {
  ITokenTable table;
  table.inputSize_ = static_cast<std::int64_t>(input.size());
  IMemoryStream in(input);
  IMemoryStream out;
  Builder builder(table);
  IViewTrace trace(builder);
  // Writes to memory do not fail, so only a short header is an outcome of its own here.
  if (Decode(in, out, trace) == DecodeOutcome::kShortHeader) return table;
  // Reached only past the header; a short one returns with end_ still at its default,
  // kShortHeader.
  table.output_ = out.Bytes();
  // Only building needs the index; the lines stay.
  table.lineIndex_.clear();

  const bool cut = std::any_of(table.items_.begin(), table.items_.end(),
                               [](const TraceItem& item) { return item.kind == ItemKind::kCut; });
  const std::int64_t unread = table.inputSize_ - in.GetOffset();
  table.end_ = EndOfDecode(cut, unread);
  if (table.end_ == StreamEnd::kTail) table.tailBytes_ = unread;
  return table;
}
