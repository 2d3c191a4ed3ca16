#pragma once

#include <string>
#include <utility>

// A file operation that failed, thrown by value by the file layer: what kind of failure, for one
// the system reported the system's own code, so that a message can give its words, and which of
// the program's files it is of, so that the message can name it wherever it is caught.
class IFileError final {
 public:
  // What went wrong.
  enum class Kind {
    kSystem,          // the system refused the call; Code() holds why
    kInUse,           // another open of the file does not share what this one needs
    kExists,          // the output exists, and the rules replace it only when forced
    kWriteProtected,  // the output exists without write permission for its owner
    kSameAsInput,     // the output is the very file the input reads
    kDanglingLink,    // the output is a symbolic link to nothing, which is never written through
    kChanged,         // the output's name came to stand for another file while it was opened,
                      // or the input's length, bytes or times changed while it was read
  };

  // A failure of the given kind; code is the system's (errno, or GetLastError() on Windows) for
  // kSystem and 0 otherwise.
  explicit IFileError(Kind kind, unsigned long code = 0) : kind_(kind), code_(code) {}

  // The failure of the system call just made, from errno (GetLastError() on Windows).
  static IFileError LastSystemError();

  Kind GetKind() const { return kind_; }
  unsigned long Code() const { return code_; }

  // The same failure at a place of the layer's own rather than at the file the caller named: the
  // directory of a spool file, which a message then names.
  IFileError At(std::string place) const {
    IFileError error = *this;
    error.place_ = std::move(place);
    return error;
  }
  // That place, or empty when the failure is at the file the caller named.
  const std::string& Place() const { return place_; }

  // The same failure as one of the program's files, path as the program named it ("-" for a
  // standard stream): its input, or its output. A failure that already names a file keeps it.
  IFileError OfInput(std::string path) const { return Of(std::move(path), false); }
  IFileError OfOutput(std::string path) const { return Of(std::move(path), true); }
  // Whether the failure names a file, and its path.
  bool Named() const { return named_; }
  const std::string& Path() const { return path_; }
  // Whether that file is the program's output rather than its input.
  bool IsOutput() const { return output_; }

  // The reason as a message gives it: the system's text for kSystem ("No such file or
  // directory"; FormatMessage's on Windows), the layer's own few words for the other kinds.
  std::string Reason() const;

 private:
  // The failure as the file path is, an output's when output.
  IFileError Of(std::string path, bool output) const;

  // The host's words for a system code (strerror; FormatMessage's on Windows).
  static std::string SystemText(unsigned long code);
  // The host's words for a file held by another open without the sharing asked for.
  static std::string InUseText();

  Kind kind_;
  unsigned long code_;
  std::string place_{};
  std::string path_{};
  bool output_ = false;
  bool named_ = false;
};
