/* The floor of the I/O contract: a decoder that makes the system calls quorlex makes after its
 * start-up, in the same order and with the same arguments, and leaves the same output file and
 * "debug.log", but does nothing else: no stdio, no heap, no virtual calls, no formatter. What a
 * run of quorlex costs beyond a run of this program is the tool's own overhead; bench/bench.py
 * times the two as a pair.
 *
 *   floor [in] [out]
 *
 * It decodes regular files that open, whole, cut inside a group or too short for a header. Its
 * exit status is 0 after a decode and 2 when it cannot start one (a wrong argument count, a file
 * that does not open): it says nothing then, since it only measures. */

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

enum {
  kWindowSize = 4096,
  kWindowMask = kWindowSize - 1,
  kWindowStart = kWindowSize - 18,
  kMinGroupRemain = 9,
};

/* The share-mode claims of the POSIX file layer: read locks on four bytes far past any data, and
 * the gate behind which an open claims and probes, taken without waiting (free, in a run alone). */
static const off_t kLockBase = (off_t)0x7FFFFFFF00000000LL;
enum { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3, kGate = 4 };

static void Lock(int fd, int command, short type, int byte) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + byte;
  lock.l_len = 1;
  (void)fcntl(fd, command, &lock);
}

/* Behind the gate, claims first, then probes, as the file layer does for the access and sharing
 * of each file: the claims and probes below are those of reading shared for reads (the input),
 * writing shared for reads ("debug.log") and writing shared for nothing (the output). */
static void ClaimShared(int fd, int writes) {
  Lock(fd, F_OFD_SETLK, writes ? F_WRLCK : F_RDLCK, kGate);
  Lock(fd, F_OFD_SETLK, F_RDLCK, writes ? kHasWrite : kHasRead);
  Lock(fd, F_OFD_SETLK, F_RDLCK, kDeniesWrite);
  Lock(fd, F_OFD_GETLK, F_WRLCK, writes ? kDeniesWrite : kDeniesRead);
  Lock(fd, F_OFD_GETLK, F_WRLCK, kHasWrite);
  Lock(fd, F_OFD_SETLK, F_UNLCK, kGate);
}

static void ClaimExclusive(int fd) {
  Lock(fd, F_OFD_SETLK, F_WRLCK, kGate);
  Lock(fd, F_OFD_SETLK, F_RDLCK, kHasWrite);
  Lock(fd, F_OFD_SETLK, F_RDLCK, kDeniesRead);
  Lock(fd, F_OFD_SETLK, F_RDLCK, kDeniesWrite);
  Lock(fd, F_OFD_GETLK, F_WRLCK, kDeniesWrite);
  Lock(fd, F_OFD_GETLK, F_WRLCK, kHasRead);
  Lock(fd, F_OFD_GETLK, F_WRLCK, kHasWrite);
  Lock(fd, F_OFD_SETLK, F_UNLCK, kGate);
}

/* Opens path for writing as the file layer does: a look at what the path names, the open, and
 * the claims. The output is emptied at once, after its claims; "debug.log" only once the run's
 * paths are known not to name it (the log is opened without waiting for a FIFO's reader). */
static int CreateForWriting(const char* path, int exclusive) {
  struct stat info;
  (void)lstat(path, &info);
  const int fd = open(path, O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC | (exclusive ? 0 : O_NONBLOCK),
                      0666);
  if (fd < 0) return -1;
  (void)fstat(fd, &info);
  if (exclusive) {
    ClaimExclusive(fd);
    (void)ftruncate(fd, 0);
  } else {
    ClaimShared(fd, 1);
  }
  return fd;
}

static int logFd = -1;
static int depth = 0;

static void Put(int fd, const char* bytes, size_t size) {
  if (size > 0) (void)write(fd, bytes, size);
}

/* One trace line: the tab of its depth, its text and CR LF, each a write of its own. */
static void Line(const char* text, size_t size) {
  if (depth > 0) Put(logFd, "\t", 1);
  Put(logFd, text, size);
  Put(logFd, "\r\n", 2);
}

static char* Hex(char* out, uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) out[digits - 1 - i] = kDigits[(value >> (4 * i)) & 0xF];
  return out + digits;
}

static char* Text(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

static unsigned char window[kWindowSize];

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  logFd = CreateForWriting("debug.log", 0);
  struct stat info;
  /* The run's start: whether the output names standard output, whether "debug.log" is either
   * file, and then the log emptied. */
  (void)lstat(argv[2], &info);
  (void)stat(argv[1], &info);
  (void)stat(argv[2], &info);
  if (logFd >= 0) (void)ftruncate(logFd, 0);
  (void)lstat(argv[1], &info);
  const int in = open(argv[1], O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (logFd < 0 || in < 0 || fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) return 2;
  ClaimShared(in, 0);
  (void)fstat(in, &info);
  const int64_t length = (int64_t)info.st_size;
  const int out = CreateForWriting(argv[2], 1);
  if (out < 0) return 2;
  struct termios terminal;
  (void)ioctl(2, TCGETS, &terminal);

  char line[64];
  unsigned char bytes[4];
  int64_t offset = 0;
  if (read(in, bytes, 4) != 4) {
    static const char kShort[] = "couldn't read header (";
    char message[sizeof kShort + PATH_MAX + 3];
    if (strlen(argv[1]) > PATH_MAX) return 2;
    char* end = Text(Text(Text(message, kShort), argv[1]), ")\r\n");
    Put(logFd, message, (size_t)(end - message - 2));
    Put(logFd, "\r\n", 2);
    /* The tool's console is stdout through stdio, which sizes its buffer on the first line and
     * writes it at exit, after the files have closed. */
    (void)fstat(1, &info);
    close(out);
    close(in);
    close(logFd);
    Put(1, message, (size_t)(end - message));
    return 0;
  }
  offset = 4;
  const uint32_t header = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
                          (uint32_t)bytes[3] << 24;
  Line(line, (size_t)(Hex(Text(line, "header = "), header, 8) - line));

  int writePos = kWindowStart;
  while (length - offset >= kMinGroupRemain) {
    unsigned char flags = 0;
    if (read(in, &flags, 1) != 1) {
      Line("### EOF", 7);
      break;
    }
    char* end = Hex(Text(Hex(line, (uint32_t)offset, 8), ": "), flags, 2);
    Line(line, (size_t)(end - line));
    ++offset;
    depth = 1;
    for (int bit = 0; bit < 8; ++bit) {
      if ((flags >> bit) & 1) {
        unsigned char ch = 0;
        if (read(in, &ch, 1) != 1) goto eof;
        ++offset;
        end = line;
        if (ch >= 0x20 && ch < 0x7F) {
          *end++ = (char)ch;
          end = Text(end, " (");
          end = Hex(end, ch, 2);
          *end++ = ')';
        } else {
          end = Hex(end, ch, 2);
        }
        Line(line, (size_t)(end - line));
        Put(out, (const char*)&ch, 1);
        window[writePos] = ch;
        writePos = (writePos + 1) & kWindowMask;
      } else {
        unsigned char b1 = 0;
        unsigned char b2 = 0;
        if (read(in, &b1, 1) != 1) goto eof;
        ++offset;
        if (read(in, &b2, 1) != 1) goto eof;
        ++offset;
        int position = b1 | ((b2 & 0xF0) << 4);
        const int count = (b2 & 0x0F) + 3;
        end = Hex(line, b1, 2);
        *end++ = ' ';
        end = Hex(Text(Hex(end, b2, 2), " (len = "), (uint32_t)count, 2);
        end = Text(Hex(Text(end, ", offset = "), (uint32_t)position, 4), ")");
        Line(line, (size_t)(end - line));
        for (int i = 0; i < count; ++i) {
          const unsigned char copied = window[position];
          Put(out, (const char*)&copied, 1);
          window[writePos] = copied;
          writePos = (writePos + 1) & kWindowMask;
          position = (position + 1) & kWindowMask;
        }
      }
    }
    depth = 0;
    continue;
  eof:
    Line("### EOF", 7);
    depth = 0;
  }
  close(out);
  close(in);
  close(logFd);
  return 0;
}
