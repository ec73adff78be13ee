#include "batch/WavOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kv::batch {
namespace {

void put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// RIFF header, 16-byte "fmt " chunk and "data" chunk header for `frames` frames.
void header(unsigned char* h, int rate, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);                               // PCM
    put16(h + 22, 2);                               // stereo
    put32(h + 24, static_cast<uint32_t>(rate));
    put32(h + 28, static_cast<uint32_t>(rate) * 4); // bytes per second
    put16(h + 32, 4);                               // block align
    put16(h + 34, 16);                              // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

constexpr int kHeaderBytes = 44;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36; // the RIFF size field's limit

} // namespace

WavOutput::~WavOutput() { discard(); }

bool WavOutput::open(const std::string& finalPath, int sampleRate, std::string& error) {
    discard();
    final_ = finalPath;
    rate_ = sampleRate;
    frames_ = 0;
    started_ = 0;
    std::vector<char> name(finalPath.begin(), finalPath.end());
    const char suffix[] = ".partial-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix); // with the terminator
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create " + finalPath + ": " + std::strerror(errno);
        return false;
    }
    temporary_ = name.data();
    // mkstemp makes the file private; the output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = "cannot create " + finalPath + ": " + std::strerror(errno);
        ::close(fd);
        discard();
        return false;
    }
    // Written in large pieces: one system call per 32 blocks instead of one per block.
    buffer_.resize(kBufferBytes);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    unsigned char h[kHeaderBytes];
    header(h, rate_, 0);
    if (std::fwrite(h, 1, kHeaderBytes, file_) != kHeaderBytes) {
        error = "cannot write " + temporary_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    return true;
}

bool WavOutput::write(const int16_t* stereo, int frames) {
    if (file_ == nullptr || frames <= 0) return file_ != nullptr;
    auto fail = [this](const std::string& why) {
        failure_ = why;
        return false;
    };
    if ((frames_ + static_cast<uint64_t>(frames)) * 4 > kMaxDataBytes)
        return fail("the audio would pass the 4 GiB a WAV file can hold");
    // The samples as they lie in memory: little-endian, as the file holds them.
    static_assert(std::endian::native == std::endian::little);
    if (std::fwrite(stereo, 4, static_cast<std::size_t>(frames), file_) != static_cast<std::size_t>(frames))
        return fail(std::strerror(errno));
    // The disk starts on what is written so far, so the final fsync has little to wait for.
    const uint64_t bytes = (frames_ + static_cast<uint64_t>(frames)) * 4;
    if (bytes - started_ >= kWritebackBytes) {
        if (std::fflush(file_) != 0) return fail(std::strerror(errno));
        const uint64_t end = kHeaderBytes + bytes;
        sync_file_range(fileno(file_), static_cast<off_t>(started_), static_cast<off_t>(end - started_),
                        SYNC_FILE_RANGE_WRITE);
        started_ = end;
    }
    frames_ += static_cast<uint64_t>(frames);
    return true;
}

bool WavOutput::commit(std::string& error) {
    if (file_ == nullptr) {
        error = "no output file";
        return false;
    }
    unsigned char h[kHeaderBytes];
    header(h, rate_, static_cast<uint32_t>(frames_ * 4));
    // The reason of the first step that fails, before a later call can change errno.
    int reason = 0;
    auto step = [&reason](bool ok) {
        if (!ok && reason == 0) reason = errno != 0 ? errno : EIO;
        return ok;
    };
    errno = 0;
    const bool written = step(std::fseek(file_, 0, SEEK_SET) == 0) &&
                         step(std::fwrite(h, 1, kHeaderBytes, file_) == kHeaderBytes) &&
                         step(std::fflush(file_) == 0) && step(fsync(fileno(file_)) == 0);
    const bool closed = step(std::fclose(file_) == 0);
    file_ = nullptr;
    buffer_.clear();
    if (!written || !closed) {
        error = "cannot write " + temporary_ + ": " + std::strerror(reason);
        discard();
        return false;
    }
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        error = "cannot rename the output to " + final_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void WavOutput::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    buffer_.clear();
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
}

} // namespace kv::batch
