#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/ICommandLine.h"

// What the packer's command line asks for:
//
//   quorlex-pack [-f] [-c] [in [out]]
//   quorlex-pack -d [-f] [-c] [--at OFFSET] [in [out]]
//   quorlex-pack -d --all [-f] CONTAINER DIR
//
// --help and --version win over everything else; "--" ends the options, and a lone "-" is a path
// (standard input or output). Short options may be joined (-dcf). With one path the output is
// named after the input (-c: standard output, for every path given, standard input for none).
// Anything else that starts with "-", a bad OFFSET, or paths that do not fit the options, is a
// usage error.
struct IPackCommandLine {
  // Parses args, the arguments after the program name.
  static IPackCommandLine Parse(const std::vector<std::string>& args);

  ICommandLine::Request request = ICommandLine::Request::kUsageError;
  // -d, --decode: the inputs are compressed files, and their decoded bytes are written.
  bool decode = false;
  // -c, --stdout: every input goes to standard output, one after another.
  bool toStandardOutput = false;
  // -f, --force: an existing output is replaced.
  bool force = false;
  // --at OFFSET: the stream whose header starts at offset of the input, not the whole input.
  bool hasOffset = false;
  std::uint64_t offset = 0;
  // --all: every stream a scan of the container finds, each into a file of the directory.
  bool all = false;
  // The paths as given: the inputs, then the output unless -c (--all: the container, then the
  // directory).
  std::vector<std::string> paths;
};
