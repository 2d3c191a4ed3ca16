#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/IOutputFile.h"

// The next content of an IOutputFile, written in full before it takes the output's place, so that
// the output keeps its old content until the new one is complete and on disk. For a regular
// output it is a temporary file beside it, made anew under a short name of its own; for an output
// written in place, the output itself, or, when the content is rewritten as it goes, a spool
// file of its own that no name points to. A temporary file is removed on every failure, at
// destruction unless committed, and when a signal ends the process (a console's Ctrl+C or close
// on Windows). Every failure is an IFileError of the output, or of the spool's directory.
class IReplacementFile final {
 public:
  // A new, empty content for output, which must outlive it; rewritable asks for Overwrite and
  // ReadAt. Throws IFileError when no temporary or spool file can be made.
  IReplacementFile(IOutputFile& output, bool rewritable);
  // Removes the temporary file unless it was committed.
  ~IReplacementFile();
  IReplacementFile(const IReplacementFile&) = delete;
  IReplacementFile& operator=(const IReplacementFile&) = delete;

  // Appends length bytes; throws IFileError unless all of them were written.
  void Append(const std::uint8_t* bytes, std::size_t length);

  // Rewrites length bytes from offset on, inside what was appended; throws IFileError on failure,
  // and for a content written in place, which cannot be rewritten, the system's "illegal seek".
  void Overwrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);

  // Stores up to length bytes from offset on and returns their count, 0 at the end; throws
  // IFileError when reading fails, as Overwrite does for a content written in place.
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length);

  // Puts the content in the output's place: a temporary file gets the old file's permissions and
  // owner (a new file's permissions when there was none), is flushed to disk and renamed over the
  // output, whose directory is flushed too; a spool file is copied into the output. Throws
  // IFileError when a step fails, leaving a replaced output as it was; on an output written in
  // place, what was written stays.
  void Commit();

  // What the host keeps of the content, and how it lets go of it.
  struct Host;
  struct HostDeleter {
    void operator()(Host* host) const;
  };

 private:
  // The host's parts of the calls above, whose failures name no file yet.
  void MakeOnHost(bool rewritable);
  void AppendOnHost(const std::uint8_t* bytes, std::size_t length);
  void OverwriteOnHost(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);
  std::size_t ReadAtOnHost(std::uint64_t offset, std::uint8_t* bytes, std::size_t length);
  void CommitOnHost();

  IOutputFile& output_;
  std::unique_ptr<Host, HostDeleter> host_;
};
