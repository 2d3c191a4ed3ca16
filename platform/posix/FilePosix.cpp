// Win32 file semantics over POSIX descriptors.
//
// Sharing: every open handle records its file identity (device and inode, so that links and other
// spellings of a path are one file), its access and its share mode. A new open is refused when
// either side's access is not shared by the other, as Windows refuses it. Within the process the
// table below decides; across processes each handle also advertises its access and the sharing it
// denies as read locks on four bytes far past any data (open-file-description locks, which belong
// to the open file rather than to the process, so two handles of one process stay apart), and a
// new open takes its own and then probes for the others'. Where the file system cannot lock, the
// in-process rules still hold and the open goes on.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/posix/PosixHandle.h"

namespace {

struct PosixHandle {
  int fd;  // -1 for a free slot
  dev_t device;
  ino_t inode;
  DWORD access;
  DWORD share;
};

// All handles, open or free, by slot. A handle's value is (slot + 1) * 4, small and aligned as
// the system's own handles are, so that every transfer finds its descriptor by arithmetic and a
// bounds check: no search, and no pointer to memory a close has freed. A closed slot is reused by
// the next open, as Windows reuses handle values. A stream belongs to one thread and the system
// has one, so nothing guards the table. It is constant-initialized, so it is right even for files
// opened by other static initializers.
struct SlotTable {
  PosixHandle* first;
  std::size_t count;
};
SlotTable slotTable{nullptr, 0};

// A free slot, the table grown when none is left; kNoSlot when memory is out. Out of memory, an
// open fails as the Win32 call would, without an exception: throwing one needs memory too, and at
// a process's very start none may be left for it. So the table's memory comes from realloc,
// since the standard library's nothrow new throws and catches inside.
constexpr std::size_t kNoSlot = ~std::size_t{0};
std::size_t FreeSlot() {
  for (std::size_t slot = 0; slot < slotTable.count; ++slot) {
    if (slotTable.first[slot].fd < 0) return slot;
  }
  const std::size_t count = slotTable.count == 0 ? 8 : 2 * slotTable.count;
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): an allocation that cannot throw, as said above
  void* grown = std::realloc(slotTable.first, count * sizeof(PosixHandle));
  if (grown == nullptr) return kNoSlot;
  const std::size_t slot = slotTable.count;
  slotTable.first = static_cast<PosixHandle*>(grown);
  for (std::size_t k = slot; k < count; ++k) slotTable.first[k] = PosixHandle{-1, 0, 0, 0, 0};
  slotTable.count = count;
  return slot;
}

constexpr std::uintptr_t kHandleStep = 4;

HANDLE HandleOfSlot(std::size_t slot) {
  return reinterpret_cast<HANDLE>((slot + 1) * kHandleStep);  // NOLINT(performance-no-int-to-ptr)
}

// The open handle behind file, or null for any value that names none.
PosixHandle* Lookup(const void* file) {
  const auto value = reinterpret_cast<std::uintptr_t>(file);
  const std::uintptr_t slot = value / kHandleStep - 1;
  if (value % kHandleStep != 0 || slot >= slotTable.count) return nullptr;
  PosixHandle* handle = slotTable.first + slot;
  return handle->fd >= 0 ? handle : nullptr;
}

// Lock bytes that advertise a hold; far beyond any real file content.
constexpr off_t kLockBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
enum LockByte : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

bool Conflicts(DWORD accessA, DWORD shareA, DWORD accessB, DWORD shareB) {
  return ((accessA & GENERIC_READ) != 0 && (shareB & FILE_SHARE_READ) == 0) ||
         ((accessA & GENERIC_WRITE) != 0 && (shareB & FILE_SHARE_WRITE) == 0) ||
         ((accessB & GENERIC_READ) != 0 && (shareA & FILE_SHARE_READ) == 0) ||
         ((accessB & GENERIC_WRITE) != 0 && (shareA & FILE_SHARE_WRITE) == 0);
}

struct flock LockOf(short type, LockByte byte) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + byte;
  lock.l_len = 1;
  lock.l_pid = 0;
  return lock;
}

// Whether another process (or another open) holds a read lock on byte; false when the file
// system cannot tell.
bool OtherHolds(int fd, LockByte byte) {
  struct flock probe = LockOf(F_WRLCK, byte);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

// Advertises this open's claims, then refuses it if the holders of other open file descriptions
// do not share them. Claiming before looking means that of two opens racing each other at least
// one sees the other. Returns false only on a conflict; closing fd withdraws the claims.
bool ClaimAcrossProcesses(int fd, DWORD access, DWORD share) {
  const auto claim = [fd](LockByte byte) {
    struct flock lock = LockOf(F_RDLCK, byte);
    (void)fcntl(fd, F_OFD_SETLK, &lock);
  };
  if ((access & GENERIC_READ) != 0) claim(kHasRead);
  if ((access & GENERIC_WRITE) != 0) claim(kHasWrite);
  if ((share & FILE_SHARE_READ) == 0) claim(kDeniesRead);
  if ((share & FILE_SHARE_WRITE) == 0) claim(kDeniesWrite);
  return !(((access & GENERIC_READ) != 0 && OtherHolds(fd, kDeniesRead)) ||
           ((access & GENERIC_WRITE) != 0 && OtherHolds(fd, kDeniesWrite)) ||
           ((share & FILE_SHARE_READ) == 0 && OtherHolds(fd, kHasRead)) ||
           ((share & FILE_SHARE_WRITE) == 0 && OtherHolds(fd, kHasWrite)));
}

// Off only in tests of the in-process rules (UseCrossProcessLocks).
bool crossProcessLocks = true;

// Opens path, retrying while a signal interrupts; -1 on failure.
int OpenRetrying(const char* path, int flags) {
  int fd = -1;
  do {
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A transfer never asks for more than one call can report (only 32-bit hosts can).
std::size_t TransferSize(DWORD length) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(length, SSIZE_MAX));
}

// Whether path names a regular file or nothing yet, by the path alone; anything else (a pipe, a
// FIFO, a device) is written without being read.
bool NamesRegularFileOrNothing(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return true;
  return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

}  // namespace

namespace platform {

int DescriptorOf(HANDLE file) {
  PosixHandle* handle = Lookup(file);
  return handle != nullptr ? handle->fd : -1;
}

void UseCrossProcessLocks(bool on) { crossProcessLocks = on; }

}  // namespace platform

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, void* /*security*/, DWORD disposition,
                   DWORD /*flags*/, HANDLE /*templateFile*/) {
  if (path == nullptr) return INVALID_HANDLE_VALUE;
  int flags = O_CLOEXEC | O_NOCTTY;
  if (disposition == CREATE_ALWAYS) {
    // No O_TRUNC: a file that turns out to be held must keep its content.
    flags |= O_CREAT;
  } else if (disposition != OPEN_EXISTING) {
    return INVALID_HANDLE_VALUE;
  }

  int fd = -1;
  if ((access & GENERIC_WRITE) == 0) {
    // A FIFO without a writer would block the open; the descriptor is made blocking again below.
    fd = OpenRetrying(path, flags | O_RDONLY | O_NONBLOCK);
  } else if (!NamesRegularFileOrNothing(path)) {
    // A pipe, FIFO or device is only written: a writer that could also read would be a reader of
    // its own pipe, so it would never see the real reader leave.
    fd = OpenRetrying(path, flags | O_WRONLY);
  } else {
    // A writer is opened for reading too where the file allows it, because the read locks that
    // advertise its claims to other processes need a readable descriptor. A file that may only be
    // written is opened so; its hold is then known to this process alone.
    fd = OpenRetrying(path, flags | O_RDWR);
    if (fd < 0 && (access & GENERIC_READ) == 0 && errno == EACCES) {
      fd = OpenRetrying(path, flags | O_WRONLY);
    }
  }
  if (fd < 0) return INVALID_HANDLE_VALUE;

  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  // O_NONBLOCK changes nothing for regular files and block devices; anything else is handed out
  // blocking, as the system's own files are.
  if ((access & GENERIC_WRITE) == 0 && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    const int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
      close(fd);
      return INVALID_HANDLE_VALUE;
    }
  }

  // Devices such as /dev/null are shared freely, as the null device is on Windows.
  const bool regular = S_ISREG(info.st_mode);
  for (std::size_t slot = 0; slot < slotTable.count; ++slot) {
    const PosixHandle& other = slotTable.first[slot];
    if (regular && other.fd >= 0 && other.device == info.st_dev && other.inode == info.st_ino &&
        Conflicts(access, share, other.access, other.share)) {
      close(fd);
      return INVALID_HANDLE_VALUE;
    }
  }
  if (regular && crossProcessLocks && !ClaimAcrossProcesses(fd, access, share)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  // Taken before the file is emptied, so that a refused open leaves it as it was.
  const std::size_t slot = FreeSlot();
  if (slot == kNoSlot) {
    close(fd);
    errno = ENOMEM;
    return INVALID_HANDLE_VALUE;
  }
  if (disposition == CREATE_ALWAYS && regular && ftruncate(fd, 0) != 0) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  slotTable.first[slot] = PosixHandle{fd, info.st_dev, info.st_ino, access, share};
  return HandleOfSlot(slot);
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  const int fd = platform::DescriptorOf(file);
  struct stat info {};
  if (fd < 0 || size == nullptr || fstat(fd, &info) != 0) return 0;
  if (S_ISREG(info.st_mode)) {
    size->QuadPart = static_cast<LONGLONG>(info.st_size);
    return 1;
  }
  // A disk's size is where its end is; the position goes back where it was.
  if (S_ISBLK(info.st_mode)) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const off_t end = lseek(fd, 0, SEEK_END);
    if (at < 0 || end < 0 || lseek(fd, at, SEEK_SET) < 0) return 0;
    size->QuadPart = static_cast<LONGLONG>(end);
    return 1;
  }
  // Pipes, FIFOs, terminals and other devices have no size, as on Windows.
  return 0;
}

BOOL ReadFile(HANDLE file, void* buf, DWORD length, DWORD* done, void* /*overlapped*/) {
  if (done != nullptr) *done = 0;
  const int fd = platform::DescriptorOf(file);
  if (fd < 0) return 0;
  const std::size_t asked = TransferSize(length);
  ssize_t got = 0;
  do {
    got = read(fd, buf, asked);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return 0;
  if (done != nullptr) *done = static_cast<DWORD>(got);
  return 1;
}

BOOL WriteFile(HANDLE file, const void* buf, DWORD length, DWORD* done, void* /*overlapped*/) {
  if (done != nullptr) *done = 0;
  const int fd = platform::DescriptorOf(file);
  if (fd < 0) return 0;
  const std::size_t asked = TransferSize(length);
  ssize_t put = 0;
  do {
    put = write(fd, buf, asked);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return 0;
  if (done != nullptr) *done = static_cast<DWORD>(put);
  return 1;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD method) {
  const int fd = platform::DescriptorOf(file);
  if (fd < 0 || method != FILE_BEGIN || distance.QuadPart < 0) return 0;
  const off_t at = lseek(fd, static_cast<off_t>(distance.QuadPart), SEEK_SET);
  if (at < 0) return 0;
  if (newPosition != nullptr) newPosition->QuadPart = static_cast<LONGLONG>(at);
  return 1;
}

// cppcheck-suppress constParameter ; the signature is the Win32 one
BOOL CloseHandle(HANDLE file) {
  PosixHandle* handle = Lookup(file);
  if (handle == nullptr) return 0;
  close(handle->fd);
  handle->fd = -1;
  return 1;
}
