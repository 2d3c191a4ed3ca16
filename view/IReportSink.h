#pragma once

#include <cstddef>

// Where the report goes as it is rendered, chunk by chunk, so that the page never has to be held
// whole in memory.
class IReportSink {
 public:
  IReportSink() = default;
  IReportSink(const IReportSink&) = delete;
  IReportSink& operator=(const IReportSink&) = delete;
  virtual ~IReportSink() = default;

  // Appends size bytes at data to the report.
  virtual void Write(const char* data, std::size_t size) = 0;
};
