#include "scan/Evidence.h"

namespace scan {

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kStream:
      return "stream";
    case Verdict::kBelowMinimum:
      return "below minimum";
    case Verdict::kUnproducible:
      return "unproducible";
    case Verdict::kOvershoot:
      return "overshoot";
    case Verdict::kCut:
      return "cut";
    case Verdict::kOneCopyWouldDo:
      return "one copy would do";
    case Verdict::kBelowFloor:
      return "below floor";
    case Verdict::kBelowThreshold:
      return "below threshold";
    case Verdict::kReached:
      return "reached";
  }
  return "?";
}

}  // namespace scan
