#include "platform/riff/RiffFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters: 01 02
// 00 00 gives 513.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

bool isList(uint32_t id) { return id == fourCc("RIFF") || id == fourCc("LIST"); }

// The names tried for a new file: `path` itself, then "<stem>-2<ext>" and on.
constexpr int kMaxNameTries = 1000;

std::string numberedName(const std::string& path, int number) {
    if (number <= 1) return path;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? dot : path.size();
    return path.substr(0, cut) + "-" + std::to_string(number) + path.substr(cut);
}

} // namespace

RiffFile::RiffFile() : buffer_(kBufferBytes) {}

RiffFile::~RiffFile() { close(); }

// A zero errno becomes EIO, so error_ is nonzero after any failure.
void RiffFile::fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool RiffFile::create(const char* path) {
    close();
    error_ = 0;
    const std::string wanted = path;
    for (int number = 1; number <= kMaxNameTries; ++number) {
        std::string name = numberedName(wanted, number);
        // Exclusive creation never opens what is there, and a link is never followed.
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            path_ = std::move(name);
            break;
        }
        if (errno != EEXIST) break;
    }
    if (fd_ < 0) {
        fail(errno);
        return false;
    }
    writing_ = true;
    buffered_ = 0;
    diskEnd_ = 0;
    return true;
}

bool RiffFile::openRead(const char* path) {
    close();
    error_ = 0;
    // Opened without waiting, so that a FIFO cannot hold the open up; refused below.
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        fail(errno);
        return false;
    }
    struct stat st {};
    const bool stated = ::fstat(fd_, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        fail(stated ? EINVAL : errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    path_ = path;
    writing_ = false;
    fileSize_ = st.st_size;
    readPos_ = 0;
    bufferStart_ = 0;
    bufferFill_ = 0;
    return true;
}

int RiffFile::close() {
    if (fd_ < 0) return 0;
    if (writing_) flush();
    if (::close(fd_) != 0) fail(errno);
    fd_ = -1;
    writing_ = false;
    buffered_ = 0;
    bufferFill_ = 0;
    return error_;
}

// ---------------------------------------------------------------- writing

bool RiffFile::writeOut(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd_, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        // Counts partial writes too, so diskEnd_ matches what reached the file even if a later
        // write fails.
        diskEnd_ += n;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

bool RiffFile::flush() {
    if (fd_ < 0 || !writing_) return false;
    if (buffered_ == 0) return error_ == 0;
    const size_t count = buffered_;
    // Emptied before writing, so that after a partial failure the bytes already on disk are not
    // written again.
    buffered_ = 0;
    return writeOut(buffer_.data(), count) && error_ == 0;
}

bool RiffFile::write(const void* bytes, size_t count) {
    if (fd_ < 0 || !writing_ || error_ != 0) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        if (buffered_ == buffer_.size() && !flush()) return false;
        const size_t n = std::min(count, buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, p, n);
        buffered_ += n;
        p += n;
        count -= n;
    }
    return true;
}

bool RiffFile::patch32(int64_t offset, uint32_t value) {
    uint8_t bytes[4];
    putLe32(bytes, value);
    for (;;) {
        const ssize_t n = ::pwrite(fd_, bytes, 4, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n != 4) {
            fail(n < 0 ? errno : EIO);
            return false;
        }
        return true;
    }
}

bool RiffFile::createChunk(RiffChunk& chunk, uint32_t id, uint32_t formType) {
    chunk = {};
    chunk.id = id;
    chunk.formType = formType;
    chunk.headerOffset = writePosition();
    uint8_t header[12];
    putLe32(header, id);
    putLe32(header + 4, 0);
    putLe32(header + 8, formType);
    const size_t length = formType != 0 ? 12 : 8;
    chunk.dataOffset = chunk.headerOffset + int64_t(length);
    return write(header, length);
}

bool RiffFile::ascend(RiffChunk& chunk) {
    const int64_t end = writePosition();
    // The size leaves out the 8 bytes of id and size but includes a list's form type. With the
    // header at 12 and 5 data bytes, the end is 25 and the size 25 - 12 - 8 = 5; being odd, it
    // gets a pad byte that this size does not count, though an enclosing chunk's size does.
    chunk.size = uint32_t(end - chunk.headerOffset - 8);
    if ((chunk.size & 1) != 0) {
        const uint8_t pad = 0;
        if (!write(&pad, 1)) return false;
    }
    // Tested after the pad byte, whose write may itself have flushed the buffer. The flush before
    // patching matters when the field straddles diskEnd_: its buffered zeros would otherwise go
    // out later over the patched bytes.
    if (chunk.headerOffset + 4 < diskEnd_) {
        // The size field (or part of it) reached the file: patch it there.
        return flush() && patch32(chunk.headerOffset + 4, chunk.size);
    }
    // Still in the buffer: patch it in place.
    const size_t at = size_t(chunk.headerOffset + 4 - diskEnd_);
    putLe32(buffer_.data() + at, chunk.size);
    return true;
}

bool RiffFile::patchSize(RiffChunk& chunk, uint32_t size) {
    if (fd_ < 0 || !writing_) return false;
    // After a write error what is still buffered cannot be written; the size fields can
    // still be set to what reached the file.
    if (error_ == 0) flush();
    // Drops what an earlier error left behind, so close() will not write it. The patch can succeed
    // after such an error, but close() still reports it.
    buffered_ = 0;
    chunk.size = size;
    return patch32(chunk.headerOffset + 4, size);
}

// ---------------------------------------------------------------- reading

bool RiffFile::readChunkAt(int64_t offset, RiffChunk& chunk) {
    if (fd_ < 0 || offset < 0 || offset + 8 > fileSize_) return false;
    uint8_t header[12];
    seek(offset);
    if (read(header, 8) != 8) return false;
    chunk = {};
    chunk.id = le32(header);
    chunk.size = le32(header + 4);
    chunk.headerOffset = offset;
    chunk.dataOffset = offset + 8;
    if (isList(chunk.id)) {
        if (read(header + 8, 4) != 4) return false;
        chunk.formType = le32(header + 8);
        chunk.dataOffset += 4;
    }
    return true;
}

bool RiffFile::nextChunk(const RiffChunk& chunk, int64_t limit, RiffChunk& next) {
    // Skips the pad byte after an odd size; the next header must fit whole below the limit.
    const int64_t at = chunk.end() + (chunk.size & 1);
    if (at + 8 > limit) return false;
    return readChunkAt(at, next);
}

// Looks at siblings only, without entering lists, and compares the id, not the form type. To
// search inside a list, pass its dataOffset, which is past the form type. `found` is untouched on
// failure.
bool RiffFile::findChunk(int64_t offset, int64_t limit, uint32_t id, RiffChunk& found) {
    RiffChunk chunk;
    if (offset + 8 > limit || !readChunkAt(offset, chunk)) return false;
    for (;;) {
        if (chunk.id == id) {
            found = chunk;
            return true;
        }
        RiffChunk next;
        if (!nextChunk(chunk, limit, next)) return false;
        chunk = next;
    }
}

void RiffFile::seek(int64_t offset) { readPos_ = std::clamp<int64_t>(offset, 0, fileSize_); }

size_t RiffFile::read(void* buffer, size_t count) {
    if (fd_ < 0 || writing_) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // The buffer holds file bytes from bufferStart_ on, so a seek that lands inside it costs
        // no new pread. A short count means the end of the file or an error, which only error_
        // tells apart.
        const bool inBuffer = readPos_ >= bufferStart_ && readPos_ < bufferStart_ + int64_t(bufferFill_);
        if (!inBuffer) {
            if (readPos_ >= fileSize_) break;
            ssize_t n;
            do {
                n = ::pread(fd_, buffer_.data(), buffer_.size(), readPos_);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                if (n < 0) fail(errno);
                bufferFill_ = 0;
                break;
            }
            bufferStart_ = readPos_;
            bufferFill_ = size_t(n);
        }
        const size_t at = size_t(readPos_ - bufferStart_);
        const size_t n = std::min(count - done, bufferFill_ - at);
        std::memcpy(out + done, buffer_.data() + at, n);
        done += n;
        readPos_ += int64_t(n);
    }
    return done;
}

} // namespace kv
