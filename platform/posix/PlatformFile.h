#pragma once

#include <cstdint>

// The six file operations the streams need, in the shape the Win32 API gives them, so the stream
// code is the same on every host. Handles follow Win32 sharing rules between every open of a file,
// and, as the Win32 calls, may be used from any thread, each handle by one thread at a time.

using BOOL = int;
using DWORD = std::uint32_t;
using LONGLONG = std::int64_t;
using LPCSTR = const char*;
using HANDLE = void*;

// A 64-bit signed file offset or size.
struct LARGE_INTEGER {
  LONGLONG QuadPart;
};

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x1u;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2u;
inline constexpr DWORD CREATE_ALWAYS = 2u;
inline constexpr DWORD OPEN_EXISTING = 3u;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80u;
inline constexpr DWORD FILE_BEGIN = 0u;

// The handle CreateFileA returns when it refuses a file: all bits set, as Win32 defines it.
inline HANDLE const INVALID_HANDLE_VALUE =
    reinterpret_cast<HANDLE>(~std::uintptr_t{0});  // NOLINT(performance-no-int-to-ptr)

// Opens or creates path with the given access, share mode and disposition; INVALID_HANDLE_VALUE if
// the file is missing (OPEN_EXISTING), a directory, refused by the system, or held by another
// handle whose access or share mode conflicts, or out of memory; it never throws. A refused
// CREATE_ALWAYS never truncates the file.
// A pipe, FIFO or device opened for writing is opened for writing only, so that a reader that
// leaves makes the next write fail; opening one for reading never waits for a writer.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);

// Stores the size of the file in *size: of a regular file or a block device; FALSE for anything
// whose size cannot be known (a pipe, a FIFO, a terminal, another device) and for a handle that
// is not open.
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);

// Reads up to length bytes at the file position with one system call and stores the count in
// *done (0 on failure); FALSE if the call failed.
BOOL ReadFile(HANDLE file, void* buf, DWORD length, DWORD* done, void* overlapped);

// Writes length bytes at the file position with one system call and stores the count in *done
// (0 on failure); FALSE if the call failed.
BOOL WriteFile(HANDLE file, const void* buf, DWORD length, DWORD* done, void* overlapped);

// Moves the file position to distance from the start (FILE_BEGIN only); FALSE on failure, when
// the position stays where it was.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD method);

// Releases the handle and its sharing claims; FALSE if it was not open.
BOOL CloseHandle(HANDLE file);
