#pragma once
// Raw file helpers for the program's own files (settings, memories, trace, logs), on
// POSIX descriptors. The caller keeps the handle; kNoFile (-1) means no file is open.

#include <cstddef>

namespace kv {

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

// Opens an existing file for reading; stores the handle (or kNoFile). True when open.
bool openForRead(FileHandle& handle, const char* path);
// Creates the file or truncates an existing one, for writing (mode 0644). True when open.
bool createForWrite(FileHandle& handle, const char* path);
// False at once without a file; otherwise true only when all `count` bytes were written.
bool writeAll(FileHandle handle, const void* bytes, size_t count);
// 0 at once without a file; otherwise the number of bytes read (0 when the read fails).
int readSome(FileHandle handle, void* buffer, size_t count);
// Flushes and closes the file and sets the handle to kNoFile; returns 0, or -1 when no
// file was open. Calling it twice is harmless.
int flushAndClose(FileHandle& handle);

// Writes `count` bytes as the whole content of `path`; true only when all reached the
// file. They go to a file beside the target first ("<path>.new"), which is renamed over
// it, so a write that fails half-way (a full disk) leaves the previous file in place
// rather than a truncated one. Where no file can be made beside the target, it is
// written in place.
bool replaceFile(const char* path, const void* bytes, size_t count);

} // namespace kv
