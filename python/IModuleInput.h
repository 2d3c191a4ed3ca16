#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "tool/ByteInput.h"
#include "tool/IChunkSource.h"

// What a function of the module reads, whatever the caller handed over: a bytes-like object, read
// where it lies; a path (str or os.PathLike), opened as the programs open their inputs, through
// the file layer; or a binary file object, read from where it stands through its readinto, or its
// read. A path and a file object are streams, read a buffer at a time, so the memory a decode
// holds stays the same whatever their length.
//
// Every function takes its input from here, those that read a stream at an offset of a larger
// file and the scanner that finds streams in one too: an offset is skipped here, before the
// decode's first read (a bytes-like object by its start, any other input by reading past it), so
// that the decoders above never see it; they end such a stream at its header's length
// (EndsAtHeader), and their offsets count from its header.
class IModuleInput final : public IChunkSource {
 public:
  // The input data stands for; needs the GIL. Throws TypeError for an object of no such kind,
  // BufferError for a buffer that is not one run of bytes, OSError when the file layer refuses a
  // path.
  explicit IModuleInput(const pybind11::object& data);
  // The stream whose header starts at offset of data, a stream inside a larger file, when offset
  // is given; as the one above otherwise. Needs the GIL; throws as the one above.
  IModuleInput(const pybind11::object& data, std::optional<std::uint64_t> offset);
  // Lets go of the buffer or the file object; needs the GIL.
  ~IModuleInput() override;
  IModuleInput(const IModuleInput&) = delete;
  IModuleInput& operator=(const IModuleInput&) = delete;
  IModuleInput(IModuleInput&&) = delete;
  IModuleInput& operator=(IModuleInput&&) = delete;

  // Whether the input is a stream at an offset of a larger file, which ends at the token that
  // completes its header's length.
  bool EndsAtHeader() const { return offset_.has_value(); }
  // The offset of that stream's header, 0 for an input that is not one.
  std::uint64_t Offset() const { return offset_.value_or(0); }

  // Whether the input is a bytes-like object, which a decode reads in place, rather than a stream.
  bool InMemory() const { return buffer_.has_value(); }
  // The bytes of a bytes-like object.
  const std::uint8_t* Bytes() const { return bytes_; }
  // How many bytes Bytes() holds.
  std::size_t Size() const { return size_; }

  // KnownSize() of an input whose length shows only at its end, as the packer's kUnknownSize.
  static constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

  // The input's length when it is known before it is read (a bytes-like object's, a regular
  // file's), else kUnknownSize.
  std::uint64_t KnownSize() const;

  // The permission bits a file made from this input takes, as IInputFile gives them for a path;
  // IInputFile::kNoPermissions for any other input.
  std::uint32_t Permissions() const;

  // Reads the next bytes, with or without the GIL held: a bytes-like object's from memory, a
  // file object's through its own read with the GIL, a path's without it. A failure is kept for
  // RethrowFailure and thrown on as an IException, which the decode loop takes for the end of its
  // input.
  std::size_t Read(std::uint8_t* bytes, std::size_t length) override;

  // Whether a Read failed.
  bool Failed() const { return static_cast<bool>(failure_); }

  // Raises what made a Read fail: the file object's own exception, or an OSError that names the
  // path; needs the GIL.
  [[noreturn]] void RethrowFailure() const;

  // Closes a path's file, so that a file may be renamed over it; a file object stays open, as the
  // caller's. Reads find the end after it.
  void Close();

 private:
  // Takes data as the kind of input it is.
  void Open(const pybind11::object& data);
  // Takes the bytes of a bytes-like object, checked to be one C-contiguous run.
  void TakeBuffer(const pybind11::object& data);
  // Reads the next bytes of the input, wherever the stream starts.
  std::size_t ReadOn(std::uint8_t* bytes, std::size_t length);

  // A bytes-like object: its buffer, held for as long as the input lives.
  std::optional<pybind11::buffer_info> buffer_;
  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  // How many of them Read gave.
  std::size_t at_ = 0;
  // A path: the file, and the path as given, for messages.
  std::unique_ptr<IInputFile> file_;
  pybind11::object name_;
  // A file object: its readinto, or its read when it has none.
  pybind11::object readInto_;
  pybind11::object read_;
  // What made a Read fail.
  std::exception_ptr failure_;
  // The offset of a stream inside a larger file, and how much of it is still to be read past.
  std::optional<std::uint64_t> offset_;
  std::uint64_t skip_ = 0;
  bool closed_ = false;
};

// The bytes info holds when it is one C-contiguous run of them; throws BufferError otherwise.
std::size_t ContiguousSize(const pybind11::buffer_info& info);

// The decode loop's input for input: its bytes in place, or its stream through a buffer of
// ByteInput's own.
std::unique_ptr<ByteInput> MakeByteInput(IModuleInput& input);

// Raises error as the OSError that Python raises for the same case, naming the file name (a
// path as given): the system's errno and words, or for the file layer's own kinds the errno
// nearest to them (EEXIST for "already exists", EACCES for "write-protected", EBUSY for "in use
// by another process", ENOENT for "a symbolic link to nothing", EINVAL for "is the input file",
// EAGAIN for "changed while it was opened") with the layer's words. Needs the GIL.
[[noreturn]] void RaiseFileError(const IFileError& error, const pybind11::handle& name);
