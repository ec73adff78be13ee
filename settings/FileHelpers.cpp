#include "settings/FileHelpers.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

bool openForRead(FileHandle& handle, const char* path) {
    handle = ::open(path, O_RDONLY | O_CLOEXEC);
    return handle != kNoFile;
}

bool createForWrite(FileHandle& handle, const char* path) {
    handle = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return handle != kNoFile;
}

bool writeAll(FileHandle handle, const void* bytes, size_t count) {
    if (handle == kNoFile) return false;
    auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t n = ::write(handle, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

int readSome(FileHandle handle, void* buffer, size_t count) {
    if (handle == kNoFile) return 0;
    ssize_t n;
    do {
        n = ::read(handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : static_cast<int>(n);
}

int flushAndClose(FileHandle& handle) {
    if (handle == kNoFile) return -1;
    ::fsync(handle);
    ::close(handle);
    handle = kNoFile;
    return 0;
}

bool replaceFile(const char* path, const void* bytes, size_t count) {
    const std::string temporary = std::string(path) + ".new";
    FileHandle file = kNoFile;
    if (!createForWrite(file, temporary.c_str())) {
        if (!createForWrite(file, path)) return false;
        const bool written = writeAll(file, bytes, count);
        flushAndClose(file);
        return written;
    }
    const bool written = writeAll(file, bytes, count);
    flushAndClose(file);
    if (!written || std::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace kv
