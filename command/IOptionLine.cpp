#include "command/IOptionLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

IOptionLine IOptionLine::Parse(const std::vector<std::string>& args,
                               const std::vector<std::string>& known) {
  return Parse(args, known, {});
}

IOptionLine IOptionLine::Parse(const std::vector<std::string>& args,
                               const std::vector<std::string>& known,
                               const std::vector<std::string>& valued) {
  IOptionLine line;
  bool optionsEnd = false;
  bool badOption = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const bool isValued = !optionsEnd && arg.size() >= 2 && arg[0] == '-' &&
                          std::find(valued.begin(), valued.end(), name) != valued.end();
    if (isValued) {
      if (equals != std::string::npos) {
        line.values.emplace_back(name, arg.substr(equals + 1));
      } else if (k + 1 < args.size()) {
        line.values.emplace_back(name, args[++k]);
      } else {
        badOption = true;
      }
    } else if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      line.paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--help") {
      line.request = ICommandLine::Request::kHelp;
      return line;
    } else if (arg == "--version") {
      line.request = ICommandLine::Request::kVersion;
      return line;
    } else if (std::find(known.begin(), known.end(), arg) != known.end()) {
      line.options.push_back(arg);
    } else {
      badOption = true;
    }
  }
  if (!badOption) line.request = ICommandLine::Request::kRun;
  return line;
}

bool IOptionLine::Has(const std::string& option) const {
  return std::find(options.begin(), options.end(), option) != options.end();
}

std::optional<std::uint64_t> IOptionLine::NumberOf(const std::string& text, std::uint64_t limit) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) return std::nullopt;
  for (const char ch : digits) {
    const bool digit =
        (ch >= '0' && ch <= '9') || (hex && ((ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F')));
    if (!digit) return std::nullopt;
  }
  errno = 0;
  const unsigned long long number = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno == ERANGE || number > limit) return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

std::optional<std::string> IOptionLine::Value(const std::string& option) const {
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    if (it->first == option) return it->second;
  }
  return std::nullopt;
}
