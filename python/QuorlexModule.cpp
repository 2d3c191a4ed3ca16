// The Python module quorlex: the library's decode, figures, token rows and trace, and the packer,
// over any bytes-like object. Work that grows with the input runs with the GIL released; the
// input's buffer stays held, so its memory cannot move meanwhile, and is read where it lies.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pack/IMemorySink.h"
#include "pack/Packer.h"
#include "tool/Decoder.h"
#include "tool/ITokenCursor.h"
#include "tool/StreamSummary.h"

namespace py = pybind11;

namespace {

// The bytes of a bytes-like object, held while this lives.
class InputBytes {
 public:
  explicit InputBytes(const py::buffer& data) : info_(data.request()) {
    // A C-contiguous buffer is a bytes-like object; anything strided is not one run of bytes.
    py::ssize_t expected = info_.itemsize;
    for (std::size_t i = info_.shape.size(); i-- > 0;) {
      if (info_.shape[i] > 1 && info_.strides[i] != expected) {
        throw py::buffer_error("a C-contiguous bytes-like object is required");
      }
      expected *= info_.shape[i];
    }
    size_ = static_cast<std::size_t>(info_.size * info_.itemsize);
  }

  const std::uint8_t* Data() const { return static_cast<const std::uint8_t*>(info_.ptr); }
  std::size_t Size() const { return size_; }

 private:
  py::buffer_info info_;
  std::size_t size_ = 0;
};

// An integer field, or None for a field the row does not have.
py::object Number(bool present, std::int64_t value) {
  return present ? py::object(py::int_(value)) : py::object(py::none());
}

// The records of tokens(), one class made at import time.
py::object& TokenType() {
  static py::object type;
  return type;
}

// The record of row, with the fields and values of a line of `quorlex-info --tokens --json`.
py::object RecordOf(const TokenRow& row) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string inBytes;
  for (std::uint8_t i = 0; i < row.inCount; ++i) {
    if (i != 0) inBytes += ' ';
    inBytes += kDigits[row.inBytes[i] >> 4];
    inBytes += kDigits[row.inBytes[i] & 0xF];
  }
  char text[kTraceTextCapacity];
  const std::size_t length = TraceText(row.item, text);
  const bool reference = row.kind == TraceKind::kReference;
  py::object source = py::none();
  if (reference) source = row.source < 0 ? py::object(py::str("zeros")) : py::int_(row.source);
  py::object overlap = py::none();
  if (reference) overlap = py::bool_(row.overlap);
  return TokenType()(row.line, row.inOffset,
                     row.inCount == 0 ? py::object(py::none()) : py::str(inBytes),
                     TraceKindName(row.kind), Number(row.HasOutput(), row.outOffset),
                     Number(row.HasOutput(), row.outLength), Number(reference, row.windowPos),
                     source, overlap, py::str(text, length));
}

// The iterator tokens() returns: it decodes a group ahead of the rows it gives.
class TokenIterator {
 public:
  explicit TokenIterator(const py::buffer& data)
      : input_(data), cursor_(input_.Data(), input_.Size()) {}

  py::object Next() {
    const TokenRow* row = cursor_.Next();
    if (row == nullptr) throw py::stop_iteration();
    return RecordOf(*row);
  }

 private:
  InputBytes input_;
  ITokenCursor cursor_;
};

py::bytes DecodeData(const py::buffer& data) {
  const InputBytes input(data);
  std::vector<std::uint8_t> output;
  DecodeOutcome outcome = DecodeOutcome::kDone;
  {
    py::gil_scoped_release release;
    outcome = DecodeBytes(input.Data(), input.Size(), output);
  }
  if (outcome == DecodeOutcome::kShortHeader) {
    throw py::value_error("shorter than its 4-byte header");
  }
  return py::bytes(reinterpret_cast<const char*>(output.data()), output.size());
}

py::dict InfoOf(const py::buffer& data) {
  const InputBytes input(data);
  StreamSummary summary;
  {
    py::gil_scoped_release release;
    summary = SummarizeBytes(input.Data(), input.Size());
  }
  const std::string ratio = RatioText(summary.decodedSize, summary.compressedSize);
  const std::string problem = StreamProblem(summary);
  py::dict info;
  info["compressed_size"] = summary.compressedSize;
  info["header"] = Number(summary.hasHeader, summary.header);
  info["decoded_size"] = summary.decodedSize;
  info["ratio"] = ratio == "-" ? py::object(py::none()) : py::float_(std::stod(ratio));
  info["groups"] = summary.groups;
  info["literals"] = summary.literals;
  info["references"] = summary.references;
  info["end"] = StreamEndingName(summary.ending);
  info["cut_offset"] = Number(summary.ending == StreamEnding::kCut, summary.cutOffset);
  info["tail_bytes"] = summary.tailBytes;
  info["ok"] = summary.Passes();
  info["problem"] = problem.empty() ? py::object(py::none()) : py::str(problem);
  return info;
}

py::str TraceOf(const py::buffer& data) {
  const InputBytes input(data);
  std::string text;
  bool traced = false;
  {
    py::gil_scoped_release release;
    traced = LogTextOf(input.Data(), input.Size(), text);
  }
  if (!traced) throw py::value_error("shorter than its 4-byte header");
  return py::str(text);
}

// The bytes of a held buffer, read in place by the packer: an input is never copied whole, so
// one too long for the header is refused for its length before a byte of it is read.
class BufferSource : public pack::IByteSource {
 public:
  explicit BufferSource(const InputBytes& input) : input_(input) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    const std::size_t count = std::min(length, input_.Size() - at_);
    std::copy_n(input_.Data() + at_, count, bytes);
    at_ += count;
    return count;
  }

 private:
  const InputBytes& input_;
  std::size_t at_ = 0;
};

py::bytes PackData(const py::buffer& data) {
  const InputBytes input(data);
  pack::StreamResult result;
  {
    py::gil_scoped_release release;
    BufferSource source(input);
    result = pack::PackStream(source, input.Size(),
                              [] { return std::make_unique<pack::IMemorySink>(); });
  }
  if (result.outcome != pack::Outcome::kWhole && result.outcome != pack::Outcome::kCut) {
    throw py::value_error(pack::OutcomeMessage(result.outcome, result.length, true));
  }
  const std::vector<std::uint8_t>& packed = dynamic_cast<pack::IMemorySink&>(*result.sink).Bytes();
  return py::bytes(reinterpret_cast<const char*>(packed.data()), packed.size());
}

}  // namespace

PYBIND11_MODULE(quorlex, module) {
  module.doc() =
      "Decode, list, tabulate and pack the compressed files of quorlex: a 4-byte header, then an "
      "LZSS stream with a 4096-byte window. Every function takes any bytes-like object.";
  module.attr("__version__") = QUORLEX_VERSION;

  TokenType() =
      py::module_::import("collections")
          .attr("namedtuple")(
              "Token", py::make_tuple("line", "in_offset", "in_bytes", "kind", "out_offset",
                                      "out_length", "window_pos", "source", "overlap", "text"));
  TokenType().attr("__module__") = "quorlex";
  TokenType().attr("__doc__") =
      "One item of the trace, a line of debug.log, as `quorlex-info --tokens --json` gives it.";
  module.attr("Token") = TokenType();

  py::class_<TokenIterator>(module, "TokenIterator",
                            "The rows of tokens(), decoded a group ahead of the one given.")
      .def("__iter__", [](const py::object& self) { return self; })
      .def("__next__", &TokenIterator::Next);

  module.def("decode", &DecodeData, py::arg("data"),
             "The bytes data decodes to, as quorlex writes them to its output file. Raises "
             "ValueError when data is shorter than its 4-byte header.");
  module.def("info", &InfoOf, py::arg("data"),
             "The figures of data as `quorlex-info --json` gives them, without the file name.");
  module.def(
      "tokens", [](const py::buffer& data) { return std::make_unique<TokenIterator>(data); },
      py::arg("data"),
      "An iterator of Token records, one per line of the trace of data, in order.");
  module.def("trace", &TraceOf, py::arg("data"),
             "Exactly the text debug.log holds after quorlex decodes data, CR LF line ends "
             "included. Raises ValueError when data is shorter than its 4-byte header.");
  module.def("pack", &PackData, py::arg("data"),
             "A compressed file that decodes to exactly data, as quorlex-pack writes it. Raises "
             "ValueError with the packer's reason when data cannot be packed.");
}
