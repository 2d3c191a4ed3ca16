#pragma once

#include <string>

// The worked example of docs/format.md as the files in samples/ hold it, embedded in the tests
// when the build is configured, so a test under an emulator needs no path to the source tree.
namespace testing_support {

// The compressed file, samples/example.qlx.
const std::string& ExampleInput();

// What it decodes to, samples/example.out.
const std::string& ExampleOutput();

// The "debug.log" it leaves, samples/example.log, CR LF line ends included.
const std::string& ExampleTrace();

}  // namespace testing_support
