// The test kit for the Python module's tests: the reference model of the format, the sweeps'
// generated inputs and the ceiling of every wait, so that pytest checks the module against the
// same answers as the C++ tests and waits no longer than they do.

#include <pybind11/pybind11.h>

#include <string>

#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/Process.h"

namespace py = pybind11;

PYBIND11_MODULE(quorlex_testkit, module) {
  module.doc() =
      "The reference model, the generated inputs and the one ceiling of every wait of quorlex's "
      "C++ test kit.";
  module.attr("HANG_SECONDS") = testing_support::kHangSeconds;
  module.def(
      "make_input",
      [](const std::string& kindName, std::size_t size, std::uint32_t seed) {
        testing_support::InputKind kind = testing_support::InputKind::kText;
        if (!testing_support::ParseInputKind(kindName, kind)) {
          throw py::value_error("no such kind: " + kindName);
        }
        testing_support::Rng rng(seed);
        return py::bytes(testing_support::MakeInput(kind, size, rng));
      },
      py::arg("kind"), py::arg("size"), py::arg("seed"),
      "An input of kind (text, binary, runs, random) of size bytes that the packer can pack.");
  module.def(
      "model",
      [](const py::bytes& data) {
        const testing_support::Decoded decoded = testing_support::DecodeModel(std::string(data));
        py::list lines;
        for (const testing_support::TraceLine& line : decoded.lines) {
          lines.append(py::make_tuple(line.text, testing_support::KindName(line.kind),
                                      line.inputEnd, line.outputEnd));
        }
        py::dict result;
        result["short_header"] = decoded.shortHeader;
        result["output"] = py::bytes(decoded.output);
        result["trace"] = decoded.Trace();
        result["lines"] = lines;
        result["input_end"] = decoded.inputEnd;
        result["cut"] = decoded.cut;
        return result;
      },
      py::arg("data"),
      "What decoding data gives by the format's rules: output, trace (debug.log's text), and "
      "lines of (text with tabs, kind, input end, output end).");
}
