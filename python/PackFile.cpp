#include "python/PackFile.h"

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "pack/IPackSink.h"
#include "pack/Packer.h"
#include "platform/IOutputFile.h"
#include "platform/IReplacementFile.h"
#include "stream/IException.h"

namespace py = pybind11;

namespace {

// One pass's new content of the output.
class FileSink final : public pack::IPackSink {
 public:
  explicit FileSink(IOutputFile& output) : file_(output, true) {}

  void Append(const std::uint8_t* bytes, std::size_t length) override {
    file_.Append(bytes, length);
  }
  void Overwrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) override {
    file_.Overwrite(offset, bytes, length);
  }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) override {
    return file_.ReadAt(offset, bytes, length);
  }

  void Commit() { file_.Commit(); }

 private:
  IReplacementFile file_;
};

// The handlers of the signals that the file layer handles itself, once per process, to remove
// its temporary files before the process ends. Where Python has a handler of its own (SIGINT's
// KeyboardInterrupt, or one the program set), ending the process would take that from the
// program for good, so it is given back; where the signal would end the process anyway, the
// layer's handler stays, and removes the temporary file first.
class PythonHandlers final {
 public:
  PythonHandlers() {
    for (std::size_t k = 0; k < kCount; ++k) saved_[k] = PyOS_getsig(kSignals[k]);
  }

  // Puts back each handler of Python's own.
  void GiveBack() const {
    for (std::size_t k = 0; k < kCount; ++k) {
      if (saved_[k] != SIG_DFL && saved_[k] != SIG_IGN && saved_[k] != SIG_ERR) {
        PyOS_setsig(kSignals[k], saved_[k]);
      }
    }
  }

 private:
  static constexpr std::size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  PyOS_sighandler_t saved_[kCount] = {};
};

}  // namespace

void PackToFile(IModuleInput& input, const py::object& destination, bool force) {
  const py::module_ os = py::module_::import("os");
  if (!py::isinstance<py::str>(destination) && !py::isinstance(destination, os.attr("PathLike"))) {
    PyErr_SetString(PyExc_TypeError, "the destination must be a path (str or os.PathLike)");
    throw py::error_already_set();
  }
  const auto path = os.attr("fsencode")(destination).cast<std::string>();
  // An existing file is replaced only when forced; a new one takes the input's permissions, as a
  // copy would.
  const OutputRule rule = force ? OutputRule::kReplaceAny : OutputRule::kKeepExisting;
  const std::uint32_t permissions = input.Permissions() != IInputFile::kNoPermissions
                                        ? input.Permissions()
                                        : IOutputFile::kUsualPermissions;

  std::optional<IFileError> failure;
  std::unique_ptr<IOutputFile> output;
  const PythonHandlers handlers;
  {
    // Opening may wait, for a FIFO's reader.
    const py::gil_scoped_release release;
    try {
      output = std::make_unique<IOutputFile>(path, rule, permissions);
    } catch (const IFileError& error) {
      failure = error;
    }
  }
  handlers.GiveBack();
  if (failure) RaiseFileError(*failure, destination);

  const bool sized = input.KnownSize() != IModuleInput::kUnknownSize;
  pack::Packed<FileSink> packed;
  bool broken = false;
  {
    const py::gil_scoped_release release;
    try {
      packed = pack::PackStream(input, input.KnownSize(),
                                [&] { return std::make_unique<FileSink>(*output); });
    } catch (const IFileError& error) {
      failure = error;
    } catch (const IException&) {
      broken = !input.Failed();
    }
  }
  if (input.Failed()) input.RethrowFailure();
  if (failure) RaiseFileError(*failure, destination);
  if (broken) throw std::logic_error("the packer failed inside");
  // Closed first: Windows renames nothing over a file that is open.
  input.Close();
  if (!packed.file) {
    throw py::value_error(pack::OutcomeMessage(packed.outcome, packed.length, sized));
  }
  {
    const py::gil_scoped_release release;
    try {
      packed.file->Commit();
    } catch (const IFileError& error) {
      failure = error;
    }
  }
  if (failure) RaiseFileError(*failure, destination);
}
