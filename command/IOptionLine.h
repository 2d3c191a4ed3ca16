#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/ICommandLine.h"

// A command line of options and any number of paths, read by the rules of ICommandLine: --help
// and --version win over everything else, "--" ends the options, a lone "-" is a path, and any
// other argument that starts with "-" must be one of the options the program knows.
struct IOptionLine {
  // The command line of args, the arguments after the program name, for a program that knows
  // the options in known (each written as it is given, such as "-t" or "--json"). kRun however
  // many paths there are; kUsageError for an option not known.
  static IOptionLine Parse(const std::vector<std::string>& args,
                           const std::vector<std::string>& known);

  // The same, for a program that also knows the options in valued, each of which takes the
  // argument after it (or what follows "=" in the same argument) as its value; one given last,
  // without a value, is a usage error.
  static IOptionLine Parse(const std::vector<std::string>& args,
                           const std::vector<std::string>& known,
                           const std::vector<std::string>& valued);

  // Whether option was given at least once.
  bool Has(const std::string& option) const;

  // The value of the valued option given last, if it was given.
  std::optional<std::string> Value(const std::string& option) const;

  // text as a number of an option's value: decimal, or hexadecimal after "0x" ("0X"), with
  // nothing around it; none when it is not one or exceeds limit.
  static std::optional<std::uint64_t> NumberOf(const std::string& text, std::uint64_t limit);

  ICommandLine::Request request = ICommandLine::Request::kUsageError;
  // The known options given, in order, and the paths.
  std::vector<std::string> options;
  std::vector<std::string> paths;
  // The valued options given, in order, each with its value.
  std::vector<std::pair<std::string, std::string>> values;
};
