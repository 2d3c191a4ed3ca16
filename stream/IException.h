#pragma once

#include <cstdint>

// An error raised by value, carrying where it was thrown and a static description.
class IException {
 public:
  // Records the throw site and description; all three must outlive the exception (static text).
  IException(const char* file, std::int32_t line, const char* text)
      : sourceFile(file), sourceLine(line), description(text) {}
  IException(const IException&) = default;
  IException& operator=(const IException&) = default;
  virtual ~IException() = default;

  const char* sourceFile;
  std::int32_t sourceLine;
  const char* description;
};
