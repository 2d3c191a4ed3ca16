#include "tool/Quorlex.h"

#include <new>

#include "log/Log.h"
#include "progress/IProgress.h"
#include "stream/IFileStream.h"
#include "tool/Decoder.h"
#include "tool/ILogTrace.h"
#include "tool/IProgressTrace.h"

namespace {

int Run(int argc, const char* const* argv) {
  if (argc != 3) {
    LogStartRun(nullptr, nullptr);
    LogError("usage: quorlex [in] [out]");
    return 0;
  }
  const char* inPath = argv[1];
  const char* outPath = argv[2];
  // Before any line: "debug.log" is emptied only once it is known to be neither file, and when
  // the output is standard output, the console moves to standard error, off the data.
  LogStartRun(inPath, outPath);

  // Declared in this order so that the output closes first.
  IFileStream input;
  IFileStream output;
  if (!input.Open(inPath)) {
    LogError("couldn't open input file (%s)", inPath);
    return 0;
  }
  if (!output.Create(outPath)) {
    LogError("couldn't open output file (%s)", outPath);
    return 0;
  }
  ILogTrace logTrace;
  IProgress progress("quorlex", input.GetRemain());
  IProgressTrace trace(logTrace, progress);
  const DecodeOutcome outcome = Decode(input, output, trace);
  progress.Finish();
  switch (outcome) {
    case DecodeOutcome::kShortHeader:
      LogError("couldn't read header (%s)", inPath);
      break;
    case DecodeOutcome::kWriteFailed:
      LogError("couldn't write output file (%s)", outPath);
      break;
    case DecodeOutcome::kDone:
      break;
  }
  return 0;
}

}  // namespace

int RunQuorlex(int argc, const char* const* argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // The streams have closed on the way here. The message needs no memory of its own.
    LogError("out of memory");
  }
  return 0;
}
