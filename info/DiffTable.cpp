#include "info/DiffTable.h"

#include <cstdint>
#include <string>

namespace info {
namespace {

// A field of a row: its key, its value, and whether the difference has it.
struct Field {
  const char* key;
  std::int64_t value;
  bool present;
};

// The keys of a side's fields, for stream a and for stream b.
constexpr const char* kSideKeys[2][8] = {
    {"a_first_line", "a_last_line", "a_tokens", "a_in_offset", "a_in_length", "a_out_length",
     "a_next_in", "a_next_slot"},
    {"b_first_line", "b_last_line", "b_tokens", "b_in_offset", "b_in_length", "b_out_length",
     "b_next_in", "b_next_slot"},
};

// The fields of a row in the header row's order, so that TSV and JSON cannot part.
template <typename Visit>
void Fields(const StreamDifference& d, Visit visit) {
  visit(Field{"out_offset", d.outOffset, true});
  visit(Field{"changed_bytes", d.changedBytes, true});
  visit(Field{"first_changed", d.firstChanged, d.firstChanged >= 0});
  const DiffSide* sides[2] = {&d.a, &d.b};
  for (int s = 0; s < 2; ++s) {
    const DiffSide& side = *sides[s];
    const char* const* keys = kSideKeys[s];
    const bool lines = side.firstLine != 0;
    visit(Field{keys[0], static_cast<std::int64_t>(side.firstLine), lines});
    visit(Field{keys[1], static_cast<std::int64_t>(side.lastLine), lines});
    visit(Field{keys[2], side.tokens, true});
    visit(Field{keys[3], side.inOffset, true});
    visit(Field{keys[4], side.inLength, true});
    visit(Field{keys[5], side.outLength, true});
    visit(Field{keys[6], side.nextIn, side.nextIn >= 0});
    visit(Field{keys[7], side.nextSlot, side.nextSlot >= 0});
  }
}

}  // namespace

void AppendDiffTsv(const StreamDifference& difference, std::string& out) {
  out += DiffKindName(difference.kind);
  Fields(difference, [&](const Field& field) {
    out += '\t';
    if (field.present) out += std::to_string(field.value);
  });
  out += '\n';
}

void AppendDiffJson(const StreamDifference& difference, std::string& out) {
  out += R"({"kind":")";
  out += DiffKindName(difference.kind);
  out += '"';
  Fields(difference, [&](const Field& field) {
    out += ",\"";
    out += field.key;
    out += "\":";
    out += field.present ? std::to_string(field.value) : "null";
  });
  out += "}\n";
}

}  // namespace info
