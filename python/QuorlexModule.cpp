// The extension of the Python package quorlex: the library's decode, figures, token rows and
// trace, and the packer, over a bytes-like object, a path or a binary file object (IModuleInput).
// Work that grows with the input runs with the GIL released: a bytes-like object's buffer stays
// held meanwhile, so its memory cannot move, and is read where it lies; a path and a file object
// are read a buffer at a time. The package's __init__.py adds open() on top of _Decoding.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pack/IMemorySink.h"
#include "pack/Packer.h"
#include "python/IDecodeReader.h"
#include "python/IModuleInput.h"
#include "python/PackFile.h"
#include "python/TokenRecords.h"
#include "scan/IMemoryRange.h"
#include "scan/Scan.h"
#include "stream/IException.h"
#include "tool/Decoder.h"
#include "tool/IStreamDiff.h"
#include "tool/ITokenCursor.h"
#include "tool/StreamSummary.h"

namespace py = pybind11;

namespace {

// The offset of a stream inside a larger file, as a function's argument: None for none.
using Offset = std::optional<std::uint64_t>;

const char* const kShortHeader = "shorter than its 4-byte header";

// Runs work, which reads input, with the GIL released, and returns what it gives; a failure of the
// input is raised as what it was (the file object's exception, an OSError for a path).
template <typename Work>
auto Released(IModuleInput& input, Work work) {
  std::optional<decltype(work())> result;
  {
    const py::gil_scoped_release release;
    try {
      result.emplace(work());
    } catch (const IException&) {
      if (!input.Failed()) throw;
    }
  }
  if (input.Failed()) input.RethrowFailure();
  return std::move(*result);
}

// Refuses a second call into an object that is still working on the first, in another thread
// while the GIL is released: its decoder is not to be entered twice.
class Entered final {
 public:
  explicit Entered(bool& busy) : busy_(busy) {
    if (busy_) throw std::runtime_error("already in use by another thread");
    busy_ = true;
  }
  ~Entered() { busy_ = false; }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
  Entered(Entered&&) = delete;
  Entered& operator=(Entered&&) = delete;

 private:
  bool& busy_;
};

// An integer field, or None for a field the row does not have.
py::object Number(bool present, std::int64_t value) {
  return present ? py::object(py::int_(value)) : py::object(py::none());
}

// The records of tokens(), one class made at import time.
py::object& TokenType() {
  // Empty until the module's initialization assigns the class, which must happen before RecordOf
  // is first called.
  static py::object type;
  return type;
}

// The record of row, with the fields and values of a line of `quorlex-info --tokens --json`, but
// for in_bytes, which is the bytes themselves.
py::object RecordOf(const TokenRow& row) {
  char text[kTraceTextCapacity];
  const std::size_t length = TraceText(row.item, text);
  const bool reference = row.kind == TraceKind::kReference;
  py::object source = py::none();
  if (reference) source = row.source < 0 ? py::object(py::str("zeros")) : py::int_(row.source);
  py::object overlap = py::none();
  if (reference) overlap = py::bool_(row.overlap);
  py::object inBytes = py::none();
  if (row.inCount != 0)
    inBytes = py::bytes(reinterpret_cast<const char*>(row.inBytes), row.inCount);
  return TokenType()(row.line, row.inOffset, inBytes, TraceKindName(row.kind),
                     Number(row.HasOutput(), row.outOffset), Number(row.HasOutput(), row.outLength),
                     Number(reference, row.windowPos), source, overlap, py::str(text, length));
}

// The cursor over input's rows: in place, or through a buffer of its own.
std::unique_ptr<ITokenCursor> CursorOf(IModuleInput& input) {
  const ITokenCursor::End end =
      input.EndsAtHeader() ? ITokenCursor::End::kHeaderLength : ITokenCursor::End::kInput;
  if (input.InMemory()) return std::make_unique<ITokenCursor>(input.Bytes(), input.Size(), end);
  return std::make_unique<ITokenCursor>(input, end);
}

// The iterator tokens() returns: it decodes a group ahead of the rows it gives.
class TokenIterator final {
 public:
  TokenIterator(const py::object& data, Offset offset)
      : input_(std::make_unique<IModuleInput>(data, offset)), cursor_(CursorOf(*input_)) {}

  py::object Next() {
    const Entered entered(busy_);
    const TokenRow* row = nullptr;
    try {
      row = cursor_->Next();
    } catch (const IException&) {
      if (!input_->Failed()) throw;
      input_->RethrowFailure();
    }
    if (row == nullptr) throw py::stop_iteration();
    return RecordOf(*row);
  }

 private:
  std::unique_ptr<IModuleInput> input_;
  std::unique_ptr<ITokenCursor> cursor_;
  bool busy_ = false;
};

// The records of diff(), one class made at import time.
py::object& DifferenceType() {
  static py::object type;
  return type;
}

// The fields of a Difference, in the order of `quorlex-info --diff`'s columns.
const char* const kDifferenceFields[] = {
    "kind",        "out_offset",  "changed_bytes", "first_changed", "a_first_line",
    "a_last_line", "a_tokens",    "a_in_offset",   "a_in_length",   "a_out_length",
    "a_next_in",   "a_next_slot", "b_first_line",  "b_last_line",   "b_tokens",
    "b_in_offset", "b_in_length", "b_out_length",  "b_next_in",     "b_next_slot"};

// The record of difference, with the values of a line of `quorlex-info --diff --json`.
py::object DifferenceOf(const StreamDifference& difference) {
  py::list values;
  values.append(DiffKindName(difference.kind));
  values.append(difference.outOffset);
  values.append(difference.changedBytes);
  values.append(Number(difference.firstChanged >= 0, difference.firstChanged));
  for (const DiffSide* side : {&difference.a, &difference.b}) {
    const bool lines = side->firstLine != 0;
    values.append(Number(lines, static_cast<std::int64_t>(side->firstLine)));
    values.append(Number(lines, static_cast<std::int64_t>(side->lastLine)));
    values.append(side->tokens);
    values.append(side->inOffset);
    values.append(side->inLength);
    values.append(side->outLength);
    values.append(Number(side->nextIn >= 0, side->nextIn));
    values.append(Number(side->nextSlot >= 0, side->nextSlot));
  }
  return DifferenceType()(*py::tuple(values));
}

// The iterator diff() returns: both inputs decoded side by side, a group ahead of the caller.
class DiffIterator final {
 public:
  DiffIterator(const py::object& a, const py::object& b)
      : a_(std::make_unique<IModuleInput>(a)), b_(std::make_unique<IModuleInput>(b)) {
    if (a_->InMemory() && b_->InMemory()) {
      diff_ = std::make_unique<IStreamDiff>(a_->Bytes(), a_->Size(), b_->Bytes(), b_->Size());
    } else {
      diff_ = std::make_unique<IStreamDiff>(*a_, *b_);
    }
  }

  py::object Next() {
    const Entered entered(busy_);
    const StreamDifference* difference = nullptr;
    try {
      difference = diff_->Next();
    } catch (const IException&) {
      if (a_->Failed()) a_->RethrowFailure();
      if (b_->Failed()) b_->RethrowFailure();
      throw;
    }
    if (difference == nullptr) throw py::stop_iteration();
    return DifferenceOf(*difference);
  }

 private:
  std::unique_ptr<IModuleInput> a_;
  std::unique_ptr<IModuleInput> b_;
  std::unique_ptr<IStreamDiff> diff_;
  bool busy_ = false;
};

// What open() reads through: the decoded bytes of an input, as a raw stream's readinto.
class Decoding final {
 public:
  Decoding(const py::object& data, Offset offset)
      : input_(std::make_unique<IModuleInput>(data, offset)),
        reader_(std::make_unique<IDecodeReader>(*input_)) {}

  std::size_t ReadInto(const py::buffer& target) {
    CheckOpen();
    const Entered entered(busy_);
    const py::buffer_info into = target.request(true);
    const std::size_t capacity = ContiguousSize(into);
    const std::size_t count = Released(
        *input_, [&] { return reader_->Read(static_cast<std::uint8_t*>(into.ptr), capacity); });
    if (reader_->ShortHeader()) throw py::value_error(kShortHeader);
    return count;
  }

  std::int64_t Tell() const {
    CheckOpen();
    return reader_->Position();
  }

  void Close() {
    const Entered entered(busy_);
    reader_.reset();
    if (input_) input_->Close();
    input_.reset();
  }

 private:
  void CheckOpen() const {
    if (!reader_) throw py::value_error("I/O operation on closed file");
  }

  std::unique_ptr<IModuleInput> input_;
  std::unique_ptr<IDecodeReader> reader_;
  bool busy_ = false;
};

// The bytes of a vector, handed over whole.
py::bytes BytesOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

py::bytes DecodeData(const py::object& data, Offset offset) {
  IModuleInput input(data, offset);
  std::vector<std::uint8_t> output;
  if (input.InMemory() && !input.EndsAtHeader()) {
    DecodeOutcome outcome = DecodeOutcome::kDone;
    {
      const py::gil_scoped_release release;
      outcome = DecodeBytes(input.Bytes(), input.Size(), output);
    }
    if (outcome == DecodeOutcome::kShortHeader) throw py::value_error(kShortHeader);
    return BytesOf(output);
  }
  IDecodeReader reader(input);
  Released(input, [&] {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::size_t got = 0;
    do {
      const std::size_t at = output.size();
      output.resize(at + kPiece);
      got = reader.Read(output.data() + at, kPiece);
      output.resize(at + got);
    } while (got != 0);
    return true;
  });
  if (reader.ShortHeader()) throw py::value_error(kShortHeader);
  return BytesOf(output);
}

py::dict InfoOf(const py::object& data, Offset offset) {
  IModuleInput input(data, offset);
  StreamSummary summary = Released(input, [&] {
    if (input.EndsAtHeader()) {
      return input.InMemory() ? SummarizeBytesAt(input.Bytes(), input.Size())
                              : SummarizeStreamAt(input);
    }
    return input.InMemory() ? SummarizeBytes(input.Bytes(), input.Size()) : SummarizeStream(input);
  });
  // The figures give the larger file's offsets, as quorlex-info --at does.
  summary.cutOffset += static_cast<std::int64_t>(input.Offset());
  const std::string ratio = RatioText(summary.decodedSize, summary.compressedSize);
  const std::string problem = StreamProblem(summary);
  py::dict info;
  if (offset) {
    info["offset"] = *offset;
    info["in_length"] = summary.compressedSize;
  }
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

py::str TraceOf(const py::object& data, Offset offset) {
  IModuleInput input(data, offset);
  const std::string text = Released(input, [&] {
    std::string log;
    if (input.InMemory() && !input.EndsAtHeader()) {
      LogTextOf(input.Bytes(), input.Size(), log);
      return log;
    }
    // As LogTextOf writes the rows of bytes in memory.
    const std::unique_ptr<ITokenCursor> cursor = CursorOf(input);
    char line[kTraceTextCapacity];
    while (const TokenRow* row = cursor->Next()) {
      log.append(TraceDepth(row->kind), '\t');
      log.append(line, TraceText(row->item, line));
      log += "\r\n";
    }
    return log;
  });
  if (text.empty()) throw py::value_error(kShortHeader);
  return py::str(text);
}

py::bytes PackData(const py::object& data) {
  IModuleInput input(data);
  // A bytes-like object is read in place, never copied whole, so one too long for the header
  // is refused for its length before a byte of it is read; so is a regular file.
  pack::Packed<pack::IMemorySink> result = Released(input, [&] {
    return pack::PackStream(input, input.KnownSize(),
                            [] { return std::make_unique<pack::IMemorySink>(); });
  });
  if (!result.file) {
    throw py::value_error(pack::OutcomeMessage(result.outcome, result.length,
                                               input.KnownSize() != IModuleInput::kUnknownSize));
  }
  return BytesOf(result.file->Bytes());
}

void PackFileOf(const py::object& source, const py::object& destination, bool force) {
  IModuleInput input(source);
  PackToFile(input, destination, force);
}

// The records of scan(), one class made at import time.
py::object& StreamType() {
  static py::object type;
  return type;
}

py::object ScanData(const py::object& data, std::uint32_t minSize) {
  IModuleInput input(data);
  std::vector<scan::StreamRow> rows;
  Released(input, [&] {
    scan::ScanOptions options;
    options.minSize = minSize;
    options.threads = 0;
    const auto collect = [&](const scan::StreamRow& row) { rows.push_back(row); };
    if (input.InMemory()) {
      IMemoryRange range(input.Bytes(), input.Size());
      scan::ScanRange(range, 0, input.Size(), options, collect);
      return true;
    }
    // The threads read at any offset: a stream is read whole first.
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::size_t got = 0;
    do {
      const std::size_t at = bytes.size();
      bytes.resize(at + kPiece);
      got = input.Read(bytes.data() + at, kPiece);
      bytes.resize(at + got);
    } while (got != 0);
    IMemoryRange range(bytes.data(), bytes.size());
    scan::ScanRange(range, 0, bytes.size(), options, collect);
    return true;
  });
  py::list records;
  for (const scan::StreamRow& row : rows) {
    records.append(
        StreamType()(row.offset, row.header, row.inLength, row.EvidenceBits(),
                     py::bytes(reinterpret_cast<const char*>(row.preview), row.previewSize)));
  }
  return records.attr("__iter__")();
}

// numpy, imported when an array is asked for: the rest of the module does not need it.
py::module_ ImportNumpy() {
  try {
    return py::module_::import("numpy");
  } catch (py::error_already_set& error) {
    if (!error.matches(PyExc_ImportError)) throw;
    py::raise_from(error, PyExc_ImportError,
                   "token_array() needs numpy (python3-numpy on Debian), which cannot be "
                   "imported; the rest of the module works without it");
    throw py::error_already_set();
  }
}

// The structured dtype of TokenRecord.
py::object TokenDtype(const py::module_& numpy) {
  py::list names;
  py::list formats;
  py::list offsets;
  for (const TokenField& field : kTokenFields) {
    names.append(field.name);
    formats.append(field.format);
    offsets.append(field.offset);
  }
  py::dict layout;
  layout["names"] = names;
  layout["formats"] = formats;
  layout["offsets"] = offsets;
  layout["itemsize"] = sizeof(TokenRecord);
  return numpy.attr("dtype")(layout);
}

py::object TokenArray(const py::object& data, Offset offset) {
  const py::module_ numpy = ImportNumpy();
  const py::object dtype = TokenDtype(numpy);
  IModuleInput input(data, offset);
  // numpy keeps the records alive as its array's base.
  auto records = std::make_unique<ITokenRecords>();
  Released(input, [&] {
    AppendTokenRecords(input, *records);
    records->Trim();
    return true;
  });
  if (records->Size() == 0) return numpy.attr("empty")(0, dtype);
  return numpy.attr("frombuffer")(py::cast(std::move(records)), dtype);
}

}  // namespace

PYBIND11_MODULE(_quorlex, module) {
  module.doc() =
      "The extension of quorlex: decode, list, tabulate and pack the compressed files of quorlex, "
      "from a bytes-like object, a path or a binary file object.";
  module.attr("__version__") = QUORLEX_VERSION;

  // NOLINTNEXTLINE(performance-unnecessary-value-param): pybind11 fixes the translator's type
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const IException& error) {
      PyErr_SetString(PyExc_RuntimeError, error.description);
    }
  });

  TokenType() =
      py::module_::import("collections")
          .attr("namedtuple")(
              "Token", py::make_tuple("line", "in_offset", "in_bytes", "kind", "out_offset",
                                      "out_length", "window_pos", "source", "overlap", "text"));
  TokenType().attr("__module__") = "quorlex";
  TokenType().attr("__doc__") =
      "One item of the trace, a line of debug.log, as `quorlex-info --tokens --json` gives it, "
      "with in_bytes as bytes.";
  module.attr("Token") = TokenType();

  py::tuple differenceFields(std::size(kDifferenceFields));
  for (std::size_t k = 0; k < differenceFields.size(); ++k) {
    differenceFields[k] = kDifferenceFields[k];
  }
  DifferenceType() =
      py::module_::import("collections").attr("namedtuple")("Difference", differenceFields);
  DifferenceType().attr("__module__") = "quorlex";
  DifferenceType().attr("__doc__") =
      "A difference of two streams, as a row of `quorlex-info --diff --json` gives it.";
  module.attr("Difference") = DifferenceType();
  py::class_<DiffIterator>(module, "DiffIterator",
                           "The differences of diff(), found as the two streams are decoded.")
      .def("__iter__", [](const py::object& self) { return self; })
      .def("__next__", &DiffIterator::Next);

  StreamType() = py::module_::import("collections")
                     .attr("namedtuple")("Stream", py::make_tuple("offset", "header", "in_length",
                                                                  "evidence_bits", "preview"));
  StreamType().attr("__module__") = "quorlex";
  StreamType().attr("__doc__") =
      "A stream found inside a larger file, as a row of `quorlex-info --scan --json` gives it, "
      "with preview as its first decoded bytes.";
  module.attr("Stream") = StreamType();

  py::tuple kinds(5);
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    kinds[k] = TraceKindName(static_cast<TraceKind>(k));
  }
  module.attr("KINDS") = kinds;

  py::class_<TokenIterator>(module, "TokenIterator",
                            "The rows of tokens(), decoded a group ahead of the one given.")
      .def("__iter__", [](const py::object& self) { return self; })
      .def("__next__", &TokenIterator::Next);

  py::class_<Decoding>(module, "_Decoding", "The decoded bytes of an input, for open().")
      .def(py::init<const py::object&, Offset>(), py::arg("data"), py::arg("offset") = py::none())
      .def("readinto", &Decoding::ReadInto, py::arg("buffer"))
      .def("tell", &Decoding::Tell)
      .def("close", &Decoding::Close);

  py::class_<ITokenRecords>(module, "_TokenRecords", py::buffer_protocol())
      .def_buffer([](ITokenRecords& records) {
        return py::buffer_info(records.Data(), 1, "B", 1,
                               {static_cast<py::ssize_t>(records.Size() * sizeof(TokenRecord))},
                               {1});
      });

  // Every function takes its data through IModuleInput; the scanner's scan() and the offset of a
  // stream inside a larger file join them there.
  // With an offset, each reads the stream whose header starts there, to its header's length.
  module.def("decode", &DecodeData, py::arg("data"), py::arg("offset") = py::none(),
             "The bytes data decodes to, as quorlex writes them to its output file; with an "
             "offset, those of the stream whose header starts there. Raises "
             "ValueError when data is shorter than its 4-byte header.");
  module.def("info", &InfoOf, py::arg("data"), py::arg("offset") = py::none(),
             "The figures of data as `quorlex-info --json` gives them, without the file name; "
             "with an offset, as `quorlex-info --json --at OFFSET` gives them.");
  module.def(
      "tokens",
      [](const py::object& data, Offset offset) {
        return std::make_unique<TokenIterator>(data, offset);
      },
      py::arg("data"), py::arg("offset") = py::none(),
      "An iterator of Token records, one per line of the trace of data, in order.");
  module.def("token_array", &TokenArray, py::arg("data"), py::arg("offset") = py::none(),
             "The token table of data as a numpy structured array, a record per line of the "
             "trace. Raises ImportError when numpy cannot be imported.");
  module.def("scan", &ScanData, py::arg("data"), py::arg("min_size") = 256,
             "An iterator of Stream records, one per stream found inside data, in the order of "
             "their offsets, as `quorlex-info --scan` finds them; streams that decode to fewer "
             "than min_size bytes are left out.");
  module.def("trace", &TraceOf, py::arg("data"), py::arg("offset") = py::none(),
             "Exactly the text debug.log holds after quorlex decodes data, CR LF line ends "
             "included. Raises ValueError when data is shorter than its 4-byte header.");
  module.def(
      "diff",
      [](const py::object& a, const py::object& b) { return std::make_unique<DiffIterator>(a, b); },
      py::arg("a"), py::arg("b"),
      "An iterator of Difference records, the differences of the streams a and b aligned by "
      "output offset, as `quorlex-info --diff` gives them; none when they are the same.");
  module.def("pack", &PackData, py::arg("data"),
             "A compressed file that decodes to exactly data, as quorlex-pack writes it. Raises "
             "ValueError with the packer's reason when data cannot be packed.");
  module.def("pack_file", &PackFileOf, py::arg("src"), py::arg("dst"), py::kw_only(),
             py::arg("force") = false,
             "Packs src into the file dst as quorlex-pack does, replacing an existing dst only "
             "with force=True. Raises OSError for a file that cannot be read or written, "
             "ValueError with the packer's reason when src cannot be packed.");
}
