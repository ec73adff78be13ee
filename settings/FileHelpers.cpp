#include "settings/FileHelpers.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// The process's file creation mask, read without changing it (umask() can only be read by
// setting it, which would race with other threads creating files).
mode_t creationMask() {
    static const mode_t mask = [] {
        mode_t found = 022;
        if (FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[128];
            while (std::fgets(line, sizeof line, status)) {
                unsigned value = 0;
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    found = static_cast<mode_t>(value);
                    break;
                }
            }
            std::fclose(status);
        }
        return found;
    }();
    return mask;
}

// Keeps `fd` only when it is a regular file; a FIFO, device or folder is no file of ours.
bool keepRegular(int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Opened without waiting (a FIFO would have blocked the open); reads and writes wait.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return true;
    }
    ::close(fd);
    return false;
}

} // namespace

bool openForRead(FileHandle& handle, const char* path) {
    handle = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle != kNoFile && !keepRegular(handle)) handle = kNoFile;
    return handle != kNoFile;
}

bool createTemporaryBeside(FileHandle& handle, const char* path, std::string& temporary) {
    std::string name = std::string(path) + ".XXXXXX";
    // A fresh name, created exclusively: whatever another user planted is never opened.
    handle = ::mkostemp(name.data(), O_CLOEXEC);
    if (handle == kNoFile) return false;
    ::fchmod(handle, 0644 & ~creationMask());
    temporary = std::move(name);
    return true;
}

bool createForWrite(FileHandle& handle, const char* path) {
    std::string temporary;
    if (!createTemporaryBeside(handle, path, temporary)) return false;
    // The new file takes the name; a link that was there is replaced, not followed.
    if (::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        ::close(handle);
        handle = kNoFile;
        return false;
    }
    return true;
}

bool openForOverwrite(FileHandle& handle, const char* path) {
    handle = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle != kNoFile && !keepRegular(handle)) handle = kNoFile;
    if (handle != kNoFile && ::ftruncate(handle, 0) != 0) {
        ::close(handle);
        handle = kNoFile;
    }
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

bool flushAndCloseChecked(FileHandle& handle) {
    if (handle == kNoFile) return false;
    const bool flushed = ::fsync(handle) == 0;
    const bool closed = ::close(handle) == 0;
    handle = kNoFile;
    return flushed && closed;
}

SmallFileRead readSmallFile(const char* path, size_t limit, std::string& text) {
    text.clear();
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? SmallFileRead::missing : SmallFileRead::failed;
    struct stat st;
    SmallFileRead result = SmallFileRead::read;
    if (::fstat(fd, &st) != 0) result = SmallFileRead::failed;
    else if (!S_ISREG(st.st_mode)) result = SmallFileRead::notRegular;
    else if (uint64_t(st.st_size) > limit) result = SmallFileRead::tooLarge;
    else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // One byte more than the limit is asked for, so a file that grew meanwhile shows.
        text.resize(limit + 1);
        size_t got = 0;
        for (;;) {
            const int n = readSome(fd, text.data() + got, text.size() - got);
            if (n <= 0) break;
            got += size_t(n);
            if (got == text.size()) break;
        }
        text.resize(got);
        if (got > limit) {
            text.clear();
            result = SmallFileRead::tooLarge;
        }
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

bool replaceFile(const char* path, const void* bytes, size_t count) {
    FileHandle file = kNoFile;
    std::string temporary;
    if (!createTemporaryBeside(file, path, temporary)) {
        const int whyNot = errno;  // the reason to tell, should the fallback fail too
        if (!openForOverwrite(file, path)) {
            errno = whyNot;
            return false;
        }
        const bool written = writeAll(file, bytes, count);
        return flushAndCloseChecked(file) && written;
    }
    const bool written = writeAll(file, bytes, count);
    const bool closed = flushAndCloseChecked(file);
    if (!written || !closed || ::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace kv
