#pragma once

#include <string>

#include "tool/IStreamDiff.h"

// The table of quorlex-info --diff: one row per difference of two streams, as TSV under a header
// row or as JSON Lines with the same keys. Numbers are decimal; fields a difference does not have
// are empty, or null in JSON.
namespace info {

// The TSV header row of the table, with its line end.
inline constexpr const char kDiffHeader[] =
    "kind\tout_offset\tchanged_bytes\tfirst_changed\t"
    "a_first_line\ta_last_line\ta_tokens\ta_in_offset\ta_in_length\ta_out_length\ta_next_in\t"
    "a_next_slot\t"
    "b_first_line\tb_last_line\tb_tokens\tb_in_offset\tb_in_length\tb_out_length\tb_next_in\t"
    "b_next_slot\n";

// Appends difference to out as a TSV line.
void AppendDiffTsv(const StreamDifference& difference, std::string& out);

// Appends difference to out as a JSON object on a line of its own.
void AppendDiffJson(const StreamDifference& difference, std::string& out);

}  // namespace info
