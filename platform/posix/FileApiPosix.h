#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/posix/PlatformFile.h"

// What the POSIX layer behind FileApi.h (FileApiPosix.cpp) gives the rest of platform/posix beyond
// the Win32 calls: an open with options and its reason for a refusal, what a handle's file is,
// and the sharing claims' layout, with hooks for tests.
namespace platform {

// How OpenFile opens beyond what CreateFileA's arguments say.
struct OpenOptions {
  // CREATE_ALWAYS empties a regular file once it is held; without this the file keeps its bytes
  // until EmptyFile.
  bool truncate = true;
  // A writer of a FIFO that no one reads waits for a reader; without this it is refused (ENXIO).
  bool writerWaits = true;
  // A reader of a FIFO that no one writes waits for a writer; without this it opens at once, and
  // reads the end until a writer comes.
  bool readerWaits = false;
  // A pipe, FIFO or device opened without waiting (writerWaits or readerWaits off) is handed out
  // blocking, as the system's own files are; without this it stays non-blocking, so that a write
  // that would wait for its reader fails instead.
  bool transfersWait = true;
};

// Where the claims of every regular file's handles lie: read locks of open file descriptions,
// one byte each from kLockBase on, far beyond any real content, and the gate behind which an
// open claims and probes. A lock of another holder counts only when it is one of these (one
// open file description's, within these bytes): a process-associated lock, or one over any
// other range, is no open of this layer's.
inline constexpr off_t kLockBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
enum LockByte : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3, kGate = 4 };
inline constexpr off_t kLockBytes = 5;

// How long an open waits at most for a gate that another open of this layer holds, which it
// holds only for the few calls of its claims and probes: past that, the open is refused as in
// use, since the holder is stopped or is not one of ours.
inline constexpr long kGateWaitMilliseconds = 2000;

// The points of an open across processes where a test may stop it (PauseOpensAt).
enum class OpenStep {
  kGateBusy,  // another open of this layer holds the gate; said once, before the first wait
  kProbing,   // the claims are made, the probes of the others' are next
  kProbed,    // the probes are done; the gate, where it was taken, is still held
};

// The refusal of an open whose access or sharing conflicts with another open of the file.
inline constexpr int kSharingConflict = -1;

// A handle, or INVALID_HANDLE_VALUE and why: an errno value or kSharingConflict.
struct OpenResult {
  HANDLE handle;
  int error;
};

// CreateFileA with options and the reason of a refusal. Never throws, and takes no memory from
// operator new.
OpenResult OpenFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                    const OpenOptions& options);

// The descriptor behind a handle from CreateFileA, or -1 for a handle that is not open.
int DescriptorOf(HANDLE file);

// Stores the device and inode of an open handle's file; false for a handle that is not open.
bool IdentityOf(HANDLE file, dev_t& device, ino_t& inode);

// Empties the regular file of an open handle (other files have nothing to empty); false when the
// system refuses.
bool EmptyFile(HANDLE file);

// Whether any open of this process's handles, or any open of another process, holds the file of
// device and inode; fd is a descriptor of that file, for asking the other processes.
bool HeldByAnyOpen(int fd, dev_t device, ino_t inode);

// Removes the last count bytes written through the handle of a regular file that an open by name
// made (never a standard stream's, whose file others may write too), so that a write that failed
// part way leaves what was whole before it; false when there is no such file or the system
// refuses.
bool TakeBack(HANDLE file, std::uint64_t count);

// For tests only: calls pause(step) at each step of every open that claims across processes, so
// that a test can hold an open there while another process opens the same file; null, the
// default, for none.
void PauseOpensAt(void (*pause)(OpenStep step));

// For tests only: off, opens skip the cross-process locks, as on a file system without them, so
// the in-process sharing rules decide alone; on by default.
void UseCrossProcessLocks(bool on);

}  // namespace platform
