#pragma once
// Raw file helpers for the program's own files (settings, memories, trace, logs), on
// POSIX descriptors. The caller keeps the handle; kNoFile (-1) means no file is open.

#include <cstddef>
#include <string>

namespace kv {

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

// Opens an existing regular file for reading; stores the handle (or kNoFile). True when
// open. Anything else at `path` (a FIFO, a device, a folder) counts as no file.
bool openForRead(FileHandle& handle, const char* path);
// Creates the file afresh for writing (mode 0644 less the creation mask): a new file with a
// fresh name beside it takes the name, so whatever was at `path` (an earlier file, or a
// link planted there) is replaced and never written through. True when open.
bool createForWrite(FileHandle& handle, const char* path);
// Creates a new file with a fresh name "<path>.XXXXXX" exclusively (nothing that is there
// already is opened), for writing; stores its handle and its name. True when created.
bool createTemporaryBeside(FileHandle& handle, const char* path, std::string& temporary);
// Opens the existing regular file at `path` for writing and empties it, without following
// a link; for folders where no new file can be made.
bool openForOverwrite(FileHandle& handle, const char* path);
// False at once without a file; otherwise true only when all `count` bytes were written.
bool writeAll(FileHandle handle, const void* bytes, size_t count);
// 0 at once without a file; otherwise the number of bytes read (0 when the read fails).
int readSome(FileHandle handle, void* buffer, size_t count);
// Flushes and closes the file and sets the handle to kNoFile; returns 0, or -1 when no
// file was open. Calling it twice is harmless.
int flushAndClose(FileHandle& handle);
// The same, true only when the data reached the file (the flush and the close succeeded).
bool flushAndCloseChecked(FileHandle& handle);

// Reads the whole of a small text file without ever waiting on it or reading without end:
// only a regular file of at most `limit` bytes is read. A FIFO, a device or a folder at
// `path` (or at the end of a link) is `notRegular`; a missing file or a dangling link is
// `missing`; `failed` leaves the reason in errno.
enum class SmallFileRead { read, missing, notRegular, tooLarge, failed };
SmallFileRead readSmallFile(const char* path, size_t limit, std::string& text);

// Writes `count` bytes as the whole content of `path`; true only when all reached the
// file. They go to a new file with a fresh name beside the target first, which is renamed
// over it, so a write that fails half-way (a full disk) leaves the previous file in place
// rather than a truncated one, and nothing planted beside the target is written through.
// Where no file can be made beside the target (a folder that is not writable), an existing
// file is written in place. On failure errno tells why.
bool replaceFile(const char* path, const void* bytes, size_t count);

} // namespace kv
