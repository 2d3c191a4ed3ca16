#pragma once

#include <string>

// What the log wrote while a fuzz target ran. Fuzz and replay builds link this text output in
// place of the platform's, so the log's file lives in memory: millions of runs leave no
// "debug.log" behind, and each run can be checked against the trace it caused.
namespace fuzz_support {

// The bytes the log wrote to its file since the last call, CR LF line ends included; the file
// then starts empty again.
std::string TakeLogText();

// The bytes written to the console since the last call; the console then starts empty again.
std::string TakeConsoleText();

}  // namespace fuzz_support
