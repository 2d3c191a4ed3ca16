#include "pack_command/IPackCommandLine.h"

#include <cstddef>
#include <cstdint>

#include "command/IOptionLine.h"

namespace {

// The letters of the short options that take no value, which may be joined.
bool TakeShort(char letter, IPackCommandLine& line) {
  switch (letter) {
    case 'd':
      line.decode = true;
      return true;
    case 'c':
      line.toStandardOutput = true;
      return true;
    case 'f':
      line.force = true;
      return true;
    default:
      return false;
  }
}

// Takes the long option arg, with the value that may follow it at next (advanced past it); false
// for one the packer does not know, or --at without a good value.
bool TakeLong(const std::string& arg, const std::vector<std::string>& args, std::size_t& next,
              IPackCommandLine& line) {
  if (arg == "--decode") return TakeShort('d', line);
  if (arg == "--stdout") return TakeShort('c', line);
  if (arg == "--force") return TakeShort('f', line);
  if (arg == "--all") {
    line.all = true;
    return true;
  }
  std::string value;
  if (arg == "--at") {
    if (next == args.size()) return false;
    value = args[next++];
  } else if (arg.compare(0, 5, "--at=") == 0) {
    value = arg.substr(5);
  } else {
    return false;
  }
  line.hasOffset = true;
  const auto offset = IOptionLine::NumberOf(value, ~std::uint64_t{0});
  if (offset) line.offset = *offset;
  return offset.has_value();
}

// Whether the paths and options given fit one of the three forms.
bool Fits(const IPackCommandLine& line) {
  const std::size_t paths = line.paths.size();
  if (line.all) {
    return line.decode && !line.hasOffset && !line.toStandardOutput && paths == 2;
  }
  if (line.hasOffset && !line.decode) return false;
  if (line.toStandardOutput) return true;
  return paths == 1 || paths == 2;
}

}  // namespace

IPackCommandLine IPackCommandLine::Parse(const std::vector<std::string>& args) {
  IPackCommandLine line;
  bool optionsEnd = false;
  bool bad = false;
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next++];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      line.paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--help" || arg == "--version") {
      line.request =
          arg == "--help" ? ICommandLine::Request::kHelp : ICommandLine::Request::kVersion;
      return line;
    } else if (arg[1] == '-') {
      if (!TakeLong(arg, args, next, line)) bad = true;
    } else {
      for (std::size_t i = 1; i < arg.size(); ++i) {
        if (!TakeShort(arg[i], line)) bad = true;
      }
    }
  }
  if (!bad && Fits(line)) line.request = ICommandLine::Request::kRun;
  return line;
}
