#include "python/IModuleInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "pack/Packer.h"
#include "stream/IException.h"

namespace py = pybind11;

static_assert(IModuleInput::kUnknownSize == pack::kUnknownSize,
              "the packer is told of an unknown length as it expects");

namespace {

[[noreturn]] void RaiseTypeError(const std::string& text) {
  PyErr_SetString(PyExc_TypeError, text.c_str());
  throw py::error_already_set();
}

// The errno that Python would give for error, and its words.
int ErrnoOf(const IFileError& error) {
  switch (error.GetKind()) {
    case IFileError::Kind::kSystem:
      return static_cast<int>(error.Code());
    case IFileError::Kind::kInUse:
      return EBUSY;
    case IFileError::Kind::kExists:
      return EEXIST;
    case IFileError::Kind::kWriteProtected:
      return EACCES;
    case IFileError::Kind::kSameAsInput:
      return EINVAL;
    case IFileError::Kind::kDanglingLink:
      return ENOENT;
    case IFileError::Kind::kChanged:
      break;
  }
  return EAGAIN;
}

}  // namespace

void RaiseFileError(const IFileError& error, const py::handle& name) {
  // OSError(errno, ...) makes the subclass Python would raise: FileNotFoundError,
  // PermissionError, FileExistsError, IsADirectoryError.
  const py::object exception =
      py::reinterpret_borrow<py::object>(PyExc_OSError)(ErrnoOf(error), error.Reason(), name);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

IModuleInput::IModuleInput(const py::object& data) : IModuleInput(data, std::nullopt) {}

IModuleInput::IModuleInput(const py::object& data, std::optional<std::uint64_t> offset)
    : offset_(offset) {
  Open(data);
  if (!offset) return;
  if (buffer_) {
    const std::size_t skipped = *offset < size_ ? static_cast<std::size_t>(*offset) : size_;
    bytes_ += skipped;
    size_ -= skipped;
  } else {
    skip_ = *offset;
  }
}

void IModuleInput::Open(const py::object& data) {
  if (PyObject_CheckBuffer(data.ptr()) != 0) {
    TakeBuffer(data);
    return;
  }
  const py::module_ os = py::module_::import("os");
  if (py::isinstance<py::str>(data) || py::isinstance(data, os.attr("PathLike"))) {
    // fsencode gives the bytes the system takes, as open() would pass them.
    const auto path = os.attr("fsencode")(data).cast<std::string>();
    name_ = data;
    try {
      file_ = std::make_unique<IInputFile>(path);
    } catch (const IFileError& error) {
      RaiseFileError(error, data);
    }
    return;
  }
  if (py::isinstance(data, py::module_::import("io").attr("TextIOBase"))) {
    RaiseTypeError("a binary file object is required, not a text one");
  }
  if (py::hasattr(data, "readinto")) {
    readInto_ = data.attr("readinto");
  } else if (py::hasattr(data, "read")) {
    read_ = data.attr("read");
  } else {
    RaiseTypeError(std::string("a bytes-like object, a path or a binary file object is required, "
                               "not '") +
                   Py_TYPE(data.ptr())->tp_name + "'");
  }
}

IModuleInput::~IModuleInput() = default;

std::size_t ContiguousSize(const py::buffer_info& info) {
  // A C-contiguous buffer is a bytes-like object; anything strided is not one run of bytes.
  py::ssize_t expected = info.itemsize;
  for (std::size_t i = info.shape.size(); i-- > 0;) {
    if (info.shape[i] > 1 && info.strides[i] != expected) {
      throw py::buffer_error("a C-contiguous bytes-like object is required");
    }
    expected *= info.shape[i];
  }
  return static_cast<std::size_t>(info.size * info.itemsize);
}

void IModuleInput::TakeBuffer(const py::object& data) {
  const py::buffer_info& info = buffer_.emplace(py::reinterpret_borrow<py::buffer>(data).request());
  size_ = ContiguousSize(info);
  bytes_ = static_cast<const std::uint8_t*>(info.ptr);
}

std::uint64_t IModuleInput::KnownSize() const {
  if (buffer_) return size_;
  if (file_ && file_->Size() != IInputFile::kStreamSize) {
    return file_->Size() - std::min(file_->Size(), Offset());
  }
  return kUnknownSize;
}

std::uint32_t IModuleInput::Permissions() const {
  return file_ ? file_->Permissions() : IInputFile::kNoPermissions;
}

std::size_t IModuleInput::Read(std::uint8_t* bytes, std::size_t length) {
  // The bytes before a stream at an offset go to the caller's buffer and are dropped.
  while (skip_ != 0) {
    const std::size_t got =
        ReadOn(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(skip_, length)));
    if (got == 0) {
      skip_ = 0;
      return 0;
    }
    skip_ -= got;
  }
  return ReadOn(bytes, length);
}

std::size_t IModuleInput::ReadOn(std::uint8_t* bytes, std::size_t length) {
  if (failure_) throw IException(__FILE__, __LINE__, "IModuleInput: read after a failure");
  if (closed_) return 0;
  if (buffer_) {
    const std::size_t count = std::min(length, size_ - at_);
    std::memcpy(bytes, bytes_ + at_, count);
    at_ += count;
    return count;
  }
  try {
    if (file_) {
      // The file layer's read may wait on a pipe; other threads run meanwhile.
      if (PyGILState_Check() != 0) {
        const py::gil_scoped_release release;
        return file_->Read(bytes, length);
      }
      return file_->Read(bytes, length);
    }
    const py::gil_scoped_acquire gil;
    if (readInto_) {
      py::memoryview view = py::memoryview::from_memory(bytes, static_cast<py::ssize_t>(length));
      const py::object got = readInto_(view);
      // A view kept by the file object must not outlive the memory it shows.
      view.attr("release")();
      if (got.is_none()) {
        PyErr_SetString(PyExc_BlockingIOError, "the file object has no data at hand");
        throw py::error_already_set();
      }
      const auto count = got.cast<py::ssize_t>();
      if (count < 0 || static_cast<std::size_t>(count) > length) {
        PyErr_SetString(PyExc_ValueError, "readinto() returned a count outside the buffer");
        throw py::error_already_set();
      }
      return static_cast<std::size_t>(count);
    }
    const py::object got = read_(length);
    if (PyObject_CheckBuffer(got.ptr()) == 0) {
      RaiseTypeError(std::string("a binary file object is required: read() returned '") +
                     Py_TYPE(got.ptr())->tp_name + "'");
    }
    const py::buffer_info chunk = py::reinterpret_borrow<py::buffer>(got).request();
    const auto count = static_cast<std::size_t>(chunk.size * chunk.itemsize);
    if (count > length) {
      PyErr_SetString(PyExc_ValueError, "read() returned more bytes than were asked for");
      throw py::error_already_set();
    }
    std::memcpy(bytes, chunk.ptr, count);
    return count;
  } catch (...) {
    failure_ = std::current_exception();
  }
  throw IException(__FILE__, __LINE__, "IModuleInput: the input failed");
}

void IModuleInput::RethrowFailure() const {
  try {
    std::rethrow_exception(failure_);
  } catch (const IFileError& error) {
    RaiseFileError(error, name_);
  }
}

void IModuleInput::Close() {
  if (file_) file_->Close();
  closed_ = true;
}

std::unique_ptr<ByteInput> MakeByteInput(IModuleInput& input) {
  if (input.InMemory()) {
    return std::make_unique<ByteInput>(input.Bytes(), input.Size());
  }
  return std::make_unique<ByteInput>(input);
}
