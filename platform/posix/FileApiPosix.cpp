// FileApi.h on POSIX: the Win32 file calls the streams make, with Win32's sharing rules, over
// POSIX descriptors.
//
// Divisions of this file:
//   - the table of handles: a handle's value is its slot, found by arithmetic in blocks that never
//     move, so that a handle is used from any thread with no lock; opens, closes and the sharing
//     rules' walks hold the table's lock
//   - sharing across processes: claims and probes as open-file-description locks, behind a gate
//   - sharing within the process, and OpenFile itself (standard streams by name included)
//   - what the rest of platform/posix asks of a handle: descriptor, identity, emptying, take-back
//   - the Win32 calls: CreateFileA, GetFileSizeEx, ReadFile, WriteFile, SetFilePointerEx,
//     CloseHandle
//
// Sharing: every open handle records its file identity (device and inode, so that links and other
// spellings of a path are one file), its access and its share mode. A new open is refused when
// either side's access is not shared by the other, as Windows refuses it. Within the process the
// table below decides; across processes each handle also advertises its access and the sharing it
// denies as read locks on four bytes far past any data (open-file-description locks, which belong
// to the open file rather than to the process, so two handles of one process stay apart). A new
// open takes a fifth byte as a gate, then takes its own claims, probes for the others' and lets
// the gate go: so of two opens racing each other, one comes first and the other sees it, and
// exactly one of two writers wins. No open waits in the system for a lock, since anybody may hold
// one: a gate that another open of ours holds is tried again for two seconds at most, and a lock
// that no open of ours takes (a process's lock, or one over another range) neither holds an open
// up nor counts as a claim. Where the file system cannot lock, or a stranger's lock lies over the
// bytes, the in-process rules still hold and the open goes on.
//
// Standard streams by name (/dev/stdout, /dev/fd/N and any other path that the system resolves
// to a descriptor of this process; StandardStreamsPosix.cpp tells them) are the inherited
// descriptors themselves: a handle of one is a duplicate, which keeps the stream's offset and
// append mode and is never truncated, rather than a new open of the file behind it.

#include "platform/posix/FileApiPosix.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/posix/StandardStreamsPosix.h"

namespace {

struct PosixHandle {
  int fd;  // -1 for a free slot
  dev_t device;
  ino_t inode;
  DWORD access;
  DWORD share;
  bool regular;
  // A standard stream taken over: never emptied, and its start is where it stood (base).
  bool standard;
  off_t base;
};

// All handles, open or free, by slot. A handle's value is (slot + 1) * 4, small and aligned as
// the system's own handles are, so that every transfer finds its descriptor by arithmetic and a
// bounds check: no search, no lock, and no pointer to memory a close has freed. A closed slot is
// reused by the next open, as Windows reuses handle values.
//
// Handles are used from any thread, each by one thread at a time, as the Win32 calls allow: a
// reader may read a file on one thread while another thread opens or closes others. So the slots
// never move: they lie in blocks of 8, 16, 32 ... slots, one after another, each allocated the
// first time every slot before it is taken and never freed, and published by an atomic store once
// its slots are free, so slot s is in block log2(s + 8) - 3. A transfer reads its own slot
// without the lock, since only its thread closes it and the open that filled it came before the
// handle reached it; the lock is held wherever a slot changes or every slot is walked (open,
// close, the sharing rules within the process), and taking it makes no system call unless another
// thread holds it. Both the lock and the blocks' addresses are constant-initialized, so the table
// is right even for files opened by other static initializers.
constexpr unsigned kFirstBlockBits = 3;
constexpr std::size_t kFirstBlock = std::size_t{1} << kFirstBlockBits;
// Enough for 134 million handles, far more than any process's descriptors, with values that fit
// 32 bits.
constexpr unsigned kBlocks = 24;
constexpr std::size_t kSlots = kFirstBlock * ((std::size_t{1} << kBlocks) - 1);

pthread_mutex_t tableLock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<PosixHandle*> blocks[kBlocks];

// Holds the table's lock for its lifetime. pthread_mutex_lock rather than std::mutex, whose lock
// may throw: an open never does.
class TableLock final {
 public:
  TableLock() { (void)pthread_mutex_lock(&tableLock); }
  ~TableLock() { (void)pthread_mutex_unlock(&tableLock); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  TableLock(TableLock&&) = delete;
  TableLock& operator=(TableLock&&) = delete;
};

// The block that holds slot (below kSlots), and the slot's place in it.
struct SlotPlace {
  unsigned block;
  std::size_t index;
};
SlotPlace PlaceOf(std::size_t slot) {
  const std::size_t n = slot + kFirstBlock;
  const auto top = static_cast<unsigned>(std::numeric_limits<unsigned long long>::digits - 1 -
                                         __builtin_clzll(static_cast<unsigned long long>(n)));
  return SlotPlace{top - kFirstBlockBits, n - (std::size_t{1} << top)};
}

// The slot's entry, or null while its block is not allocated.
PosixHandle* SlotEntry(std::size_t slot) {
  const SlotPlace place = PlaceOf(slot);
  PosixHandle* first = blocks[place.block].load(std::memory_order_acquire);
  return first != nullptr ? first + place.index : nullptr;
}

// Calls visit on every allocated slot's entry, with its slot, until it returns true; whether one
// did. Only with the lock held.
template <typename Visit>
bool AnySlot(const Visit& visit) {
  std::size_t slot = 0;
  for (unsigned block = 0; block < kBlocks; ++block) {
    PosixHandle* first = blocks[block].load(std::memory_order_relaxed);
    if (first == nullptr) return false;
    const std::size_t size = kFirstBlock << block;
    for (std::size_t k = 0; k < size; ++k, ++slot) {
      if (visit(first[k], slot)) return true;
    }
  }
  return false;
}

// A free slot, a block added when none is left; kNoSlot when memory or the table is out, with the
// reason in error. Only with the lock held. Out of memory, an open fails as the Win32 call would,
// without an exception: throwing one needs memory too, and at a process's very start none may be
// left for it. So the blocks come from malloc, since the standard library's nothrow new throws and
// catches inside.
constexpr std::size_t kNoSlot = ~std::size_t{0};
std::size_t FreeSlot(int& error) {
  std::size_t found = kNoSlot;
  if (AnySlot([&found](const PosixHandle& entry, std::size_t slot) {
        if (entry.fd >= 0) return false;
        found = slot;
        return true;
      })) {
    return found;
  }
  std::size_t slot = 0;
  for (unsigned block = 0; block < kBlocks; ++block) {
    const std::size_t size = kFirstBlock << block;
    if (blocks[block].load(std::memory_order_relaxed) == nullptr) {
      // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): an allocation that cannot throw, as said above
      void* memory = std::malloc(size * sizeof(PosixHandle));
      if (memory == nullptr) {
        error = ENOMEM;
        return kNoSlot;
      }
      auto* first = static_cast<PosixHandle*>(memory);
      for (std::size_t k = 0; k < size; ++k)
        first[k] = PosixHandle{-1, 0, 0, 0, 0, false, false, 0};
      blocks[block].store(first, std::memory_order_release);
      return slot;
    }
    slot += size;
  }
  error = EMFILE;
  return kNoSlot;
}

constexpr std::uintptr_t kHandleStep = 4;

HANDLE HandleOfSlot(std::size_t slot) {
  return reinterpret_cast<HANDLE>((slot + 1) * kHandleStep);  // NOLINT(performance-no-int-to-ptr)
}

// The open handle behind file, or null for any value that names none.
PosixHandle* Lookup(const void* file) {
  const auto value = reinterpret_cast<std::uintptr_t>(file);
  const std::uintptr_t slot = value / kHandleStep - 1;
  if (value % kHandleStep != 0 || slot >= kSlots) return nullptr;
  PosixHandle* handle = SlotEntry(slot);
  return handle != nullptr && handle->fd >= 0 ? handle : nullptr;
}

using platform::kGate;
using platform::kLockBase;
using platform::LockByte;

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

// Whether a lock that F_OFD_GETLK found is one an open of this layer takes: an open file
// description's (the call reports those with the process id -1, a process's with its id) within
// the claim bytes. Adjacent claims of one open merge into one lock, so a range of them counts.
// Anything else is a stranger's, which no open of ours waits for or refuses itself over; where a
// stranger's lock is the one reported, it may hide one of ours, and the layer then knows no more
// than where the file system cannot lock.
bool IsOurs(const struct flock& found) {
  return found.l_pid == -1 && found.l_len > 0 && found.l_start >= kLockBase &&
         found.l_len <= platform::kLockBytes - (found.l_start - kLockBase);
}

// Whether another open of this layer (in this process or another) holds a read lock on byte;
// false when the file system cannot tell, or only a stranger's lock is there to be seen.
bool OtherHolds(int fd, LockByte byte) {
  struct flock probe = LockOf(F_WRLCK, byte);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK && IsOurs(probe);
}

// Where opens stop for a test to hold them there (PauseOpensAt); null but in tests.
void (*pauseOpens)(platform::OpenStep step) = nullptr;

void PauseAt(platform::OpenStep step) {
  if (pauseOpens != nullptr) pauseOpens(step);
}

// Whether the holders of other open file descriptions have claims that this access and share mode
// do not fit.
bool OthersConflict(int fd, DWORD access, DWORD share) {
  PauseAt(platform::OpenStep::kProbing);
  return ((access & GENERIC_READ) != 0 && OtherHolds(fd, platform::kDeniesRead)) ||
         ((access & GENERIC_WRITE) != 0 && OtherHolds(fd, platform::kDeniesWrite)) ||
         ((share & FILE_SHARE_READ) == 0 && OtherHolds(fd, platform::kHasRead)) ||
         ((share & FILE_SHARE_WRITE) == 0 && OtherHolds(fd, platform::kHasWrite));
}

// What became of an open's try for its file's gate.
enum class Gate {
  kTaken,  // held: let go once the claims and probes are done
  kNone,   // the file system cannot lock, or a stranger's lock covers it: the open goes on without
  kBusy,   // another open of ours kept it for longer than any open holds it
};

// Milliseconds of the monotonic clock.
long long NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Takes the gate of fd's file: a write lock for a writer, a read lock for a reader, which is all
// its descriptor allows (readers never conflict with one another here, since no open of this
// system denies reading while it only reads). It never waits in the system for a lock, since the
// one in the way may be anybody's: while an open of ours holds the gate, it tries again a
// millisecond later, for kGateWaitMilliseconds at most; in a stranger's way it goes on without.
Gate TakeGate(int fd, DWORD access) {
  const short type = (access & GENERIC_WRITE) != 0 ? F_WRLCK : F_RDLCK;
  long long deadline = -1;
  bool waited = false;
  for (;;) {
    struct flock gate = LockOf(type, kGate);
    if (fcntl(fd, F_OFD_SETLK, &gate) == 0) return Gate::kTaken;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return Gate::kNone;
    struct flock holder = LockOf(type, kGate);
    if (fcntl(fd, F_OFD_GETLK, &holder) != 0) return Gate::kNone;
    if (holder.l_type != F_UNLCK && !IsOurs(holder)) return Gate::kNone;
    if (deadline < 0) {
      deadline = NowMilliseconds() + platform::kGateWaitMilliseconds;
    } else if (NowMilliseconds() >= deadline) {
      return Gate::kBusy;
    }
    // Let go since the try: tried again at once.
    if (holder.l_type == F_UNLCK) continue;
    if (!waited) PauseAt(platform::OpenStep::kGateBusy);
    waited = true;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

void ReleaseGate(int fd) {
  struct flock gate = LockOf(F_UNLCK, kGate);
  (void)fcntl(fd, F_OFD_SETLK, &gate);
}

// Advertises this open's claims, then refuses it if the holders of other open file descriptions
// do not share them, all behind the file's gate; refuses it too when another open of ours keeps
// the gate too long. Returns false only on a refusal; closing fd withdraws the claims.
bool ClaimAcrossProcesses(int fd, DWORD access, DWORD share) {
  const Gate gate = TakeGate(fd, access);
  if (gate == Gate::kBusy) return false;
  const auto claim = [fd](LockByte byte) {
    struct flock lock = LockOf(F_RDLCK, byte);
    (void)fcntl(fd, F_OFD_SETLK, &lock);
  };
  if ((access & GENERIC_READ) != 0) claim(platform::kHasRead);
  if ((access & GENERIC_WRITE) != 0) claim(platform::kHasWrite);
  if ((share & FILE_SHARE_READ) == 0) claim(platform::kDeniesRead);
  if ((share & FILE_SHARE_WRITE) == 0) claim(platform::kDeniesWrite);
  const bool conflict = OthersConflict(fd, access, share);
  PauseAt(platform::OpenStep::kProbed);
  if (gate == Gate::kTaken) ReleaseGate(fd);
  return !conflict;
}

// Whether a handle of this process on the same regular file conflicts with access and share. Only
// with the lock held.
bool ConflictsInProcess(const PosixHandle& handle) {
  return AnySlot([&handle](const PosixHandle& other, std::size_t /*slot*/) {
    return other.fd >= 0 && other.regular && other.device == handle.device &&
           other.inode == handle.inode &&
           Conflicts(handle.access, handle.share, other.access, other.share);
  });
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

// A failed open: the descriptor closed, the reason given.
platform::OpenResult Refused(int fd, int error) {
  if (fd >= 0) close(fd);
  return platform::OpenResult{INVALID_HANDLE_VALUE, error};
}

// The table entry of an open descriptor, or a refusal when another handle of this process on the
// same regular file conflicts with it, or when memory is out. The check and the entry are one
// step under the lock, so of two threads opening one file, one comes first and the other sees it;
// the claims across processes are made after it, outside the lock, since an open may wait there.
platform::OpenResult Entered(const PosixHandle& handle) {
  int error = platform::kSharingConflict;
  std::size_t slot = kNoSlot;
  {
    const TableLock held;
    if (!(handle.regular && ConflictsInProcess(handle))) slot = FreeSlot(error);
    if (slot != kNoSlot) *SlotEntry(slot) = handle;
  }
  if (slot == kNoSlot) return Refused(handle.fd, error);
  return platform::OpenResult{HandleOfSlot(slot), 0};
}

// A handle of standard stream n, for the access given: the inherited descriptor itself, with the
// same sharing rules within the process; nothing is claimed across processes, since the open file
// is the parent's and would keep the claims after this process has ended.
platform::OpenResult OpenStandardStream(int n, DWORD access, DWORD share) {
  const int fd = platform::DuplicateStandardStream(n, access);
  if (fd < 0) return Refused(-1, errno);
  struct stat info {};
  if (fstat(fd, &info) != 0) return Refused(fd, errno);
  if (S_ISDIR(info.st_mode)) return Refused(fd, EISDIR);
  const bool regular = S_ISREG(info.st_mode);
  const platform::OpenResult opened =
      Entered(PosixHandle{fd, info.st_dev, info.st_ino, access, share, regular, true, 0});
  if (opened.handle == INVALID_HANDLE_VALUE || !regular) return opened;
  if (crossProcessLocks && OthersConflict(fd, access, share)) {
    CloseHandle(opened.handle);
    return platform::OpenResult{INVALID_HANDLE_VALUE, platform::kSharingConflict};
  }
  // The handle's own slot, which only this thread uses yet.
  const off_t base = lseek(fd, 0, SEEK_CUR);
  Lookup(opened.handle)->base = base < 0 ? 0 : base;
  return opened;
}

}  // namespace

namespace platform {

OpenResult OpenFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                    const OpenOptions& options) {
  if (path == nullptr) return Refused(-1, EFAULT);
  int flags = O_CLOEXEC | O_NOCTTY;
  if (disposition == CREATE_ALWAYS) {
    // No O_TRUNC: a file that turns out to be held must keep its content.
    flags |= O_CREAT;
  } else if (disposition != OPEN_EXISTING) {
    return Refused(-1, EINVAL);
  }
  const PathLook look = LookAt(path);
  if (look.standard >= 0) return OpenStandardStream(look.standard, access, share);

  int fd = -1;
  // Whether the descriptor was opened without blocking and must be made blocking again.
  bool unblock = false;
  if ((access & GENERIC_WRITE) == 0) {
    // Unless asked to, a FIFO without a writer does not hold up the open.
    unblock = !options.readerWaits;
    fd = OpenRetrying(path, flags | O_RDONLY | (unblock ? O_NONBLOCK : 0));
  } else if (!look.regularOrNothing) {
    // A pipe, FIFO or device is only written: a writer that could also read would be a reader of
    // its own pipe, so it would never see the real reader leave.
    unblock = !options.writerWaits;
    fd = OpenRetrying(path, flags | O_WRONLY | (unblock ? O_NONBLOCK : 0));
  } else {
    // A writer is opened for reading too where the file allows it, because the read locks that
    // advertise its claims to other processes need a readable descriptor. A file that may only be
    // written is opened so; its hold is then known to this process alone.
    unblock = !options.writerWaits;
    fd = OpenRetrying(path, flags | O_RDWR | (unblock ? O_NONBLOCK : 0));
    if (fd < 0 && (access & GENERIC_READ) == 0 && errno == EACCES) {
      fd = OpenRetrying(path, flags | O_WRONLY | (unblock ? O_NONBLOCK : 0));
    }
  }
  if (fd < 0) return Refused(-1, errno);

  struct stat info {};
  if (fstat(fd, &info) != 0) return Refused(fd, errno);
  if (S_ISDIR(info.st_mode)) return Refused(fd, EISDIR);
  // O_NONBLOCK changes nothing for regular files and block devices; anything else is handed out
  // blocking, as the system's own files are, unless its transfers are not to wait.
  if (unblock && options.transfersWait && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    const int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) return Refused(fd, errno);
  }

  // Devices such as /dev/null are shared freely, as the null device is on Windows. Entered, and
  // held, before the file is emptied, so that a refused open leaves it as it was.
  const bool regular = S_ISREG(info.st_mode);
  const OpenResult opened =
      Entered(PosixHandle{fd, info.st_dev, info.st_ino, access, share, regular, false, 0});
  if (opened.handle == INVALID_HANDLE_VALUE || !regular) return opened;
  if (crossProcessLocks && !ClaimAcrossProcesses(fd, access, share)) {
    CloseHandle(opened.handle);
    return OpenResult{INVALID_HANDLE_VALUE, kSharingConflict};
  }
  if (disposition == CREATE_ALWAYS && options.truncate && ftruncate(fd, 0) != 0) {
    const int error = errno;
    CloseHandle(opened.handle);
    return OpenResult{INVALID_HANDLE_VALUE, error};
  }
  return opened;
}

int DescriptorOf(HANDLE file) {
  PosixHandle* handle = Lookup(file);
  return handle != nullptr ? handle->fd : -1;
}

bool IdentityOf(HANDLE file, dev_t& device, ino_t& inode) {
  const PosixHandle* handle = Lookup(file);
  if (handle == nullptr) return false;
  device = handle->device;
  inode = handle->inode;
  return true;
}

bool EmptyFile(HANDLE file) {
  const PosixHandle* handle = Lookup(file);
  if (handle == nullptr) return false;
  // A standard stream is written where it stands, never emptied.
  if (!handle->regular || handle->standard) return true;
  return ftruncate(handle->fd, 0) == 0;
}

bool HeldByAnyOpen(int fd, dev_t device, ino_t inode) {
  {
    const TableLock held;
    if (AnySlot([device, inode](const PosixHandle& other, std::size_t /*slot*/) {
          return other.fd >= 0 && other.regular && other.device == device && other.inode == inode;
        })) {
      return true;
    }
  }
  return crossProcessLocks && (OtherHolds(fd, kHasRead) || OtherHolds(fd, kHasWrite));
}

bool TakeBack(HANDLE file, std::uint64_t count) {
  const PosixHandle* handle = Lookup(file);
  if (handle == nullptr || !handle->regular || handle->standard) return false;
  const off_t at = lseek(handle->fd, 0, SEEK_CUR);
  if (at < 0 || static_cast<std::uint64_t>(at) < count) return false;
  const off_t end = at - static_cast<off_t>(count);
  return ftruncate(handle->fd, end) == 0 && lseek(handle->fd, end, SEEK_SET) == end;
}

void PauseOpensAt(void (*pause)(OpenStep step)) { pauseOpens = pause; }

void UseCrossProcessLocks(bool on) { crossProcessLocks = on; }

}  // namespace platform

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, void* /*security*/, DWORD disposition,
                   DWORD /*flags*/, HANDLE /*templateFile*/) {
  const platform::OpenResult opened =
      platform::OpenFile(path, access, share, disposition, platform::OpenOptions{});
  if (opened.handle == INVALID_HANDLE_VALUE && opened.error > 0) errno = opened.error;
  return opened.handle;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  const PosixHandle* handle = Lookup(file);
  struct stat info {};
  if (handle == nullptr || size == nullptr || fstat(handle->fd, &info) != 0) return 0;
  if (S_ISREG(info.st_mode)) {
    size->QuadPart = static_cast<LONGLONG>(std::max<off_t>(info.st_size - handle->base, 0));
    return 1;
  }
  // A disk's size is where its end is; the position goes back where it was.
  if (S_ISBLK(info.st_mode)) {
    const int fd = handle->fd;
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
  const PosixHandle* handle = Lookup(file);
  if (handle == nullptr || method != FILE_BEGIN || distance.QuadPart < 0) return 0;
  const off_t at =
      lseek(handle->fd, handle->base + static_cast<off_t>(distance.QuadPart), SEEK_SET);
  if (at < 0) return 0;
  if (newPosition != nullptr) newPosition->QuadPart = static_cast<LONGLONG>(at - handle->base);
  return 1;
}

// cppcheck-suppress constParameter ; the signature is the Win32 one
BOOL CloseHandle(HANDLE file) {
  int fd = -1;
  {
    const TableLock held;
    PosixHandle* handle = Lookup(file);
    if (handle == nullptr) return 0;
    fd = handle->fd;
    handle->fd = -1;
  }
  close(fd);
  return 1;
}
