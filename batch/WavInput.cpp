#include "batch/WavInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kv::batch {
namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int32_t le32s(const unsigned char* p) { return static_cast<int32_t>(le32(p)); }

bool acceptedRate(uint32_t rate) {
    return rate == 48000 || rate == 44100 || rate == 22050 || rate == 11025;
}

bool seekTo(std::FILE* f, int64_t offset) { return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0; }

// The items of a LIST/INFO chunk of `size` bytes at the current position: the first ICMT
// item of at least 52 bytes fills the header.
void readInfo(std::FILE* f, uint32_t size, RecordingHeader& header) {
    unsigned char type[4];
    if (size < 4 || std::fread(type, 1, 4, f) != 4 || std::memcmp(type, "INFO", 4) != 0) return;
    uint32_t used = 4;
    while (used + 8 <= size) {
        unsigned char item[8];
        if (std::fread(item, 1, 8, f) != 8) return;
        const uint32_t itemSize = le32(item + 4);
        used += 8;
        if (itemSize > size - used) return;
        if (std::memcmp(item, "ICMT", 4) == 0 && itemSize >= 52) {
            unsigned char block[52];
            if (std::fread(block, 1, 52, f) != 52) return;
            header.present = true;
            header.inputMode = le32s(block);
            header.centerHz = le32s(block + 4);
            header.bandwidthHz = le32s(block + 8);
            header.mode = le32s(block + 12);
            header.sampleRate = le32s(block + 16);
            return;
        }
        const uint32_t skip = itemSize + (itemSize & 1);
        if (std::fseek(f, static_cast<long>(skip), SEEK_CUR) != 0) return;
        used += skip;
    }
}

} // namespace

WavInput::~WavInput() {
    if (file_ != nullptr) std::fclose(file_);
}

bool WavInput::open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    // Walk the chunks: "fmt ", then "data", then an optional LIST after the data.
    bool haveFormat = false;
    int64_t dataStart = -1;
    uint32_t dataSize = 0;
    int64_t at = 12;
    unsigned char chunk[8];
    while (seekTo(file_, at) && std::fread(chunk, 1, 8, file_) == 8) {
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            unsigned char fmt[16];
            if (size < 16 || std::fread(fmt, 1, 16, file_) != 16) {
                error = "format chunk shorter than 16 bytes";
                return false;
            }
            const uint16_t tag = le16(fmt), channels = le16(fmt + 2), bits = le16(fmt + 14);
            const uint32_t rate = le32(fmt + 4);
            if (tag != 1) {
                error = "not PCM (format tag " + std::to_string(tag) + ")";
                return false;
            }
            if (channels != 2) {
                error = std::to_string(channels) + " channel(s), not stereo";
                return false;
            }
            if (bits != 16) {
                error = std::to_string(bits) + "-bit samples, not 16-bit";
                return false;
            }
            if (!acceptedRate(rate)) {
                error = "sample rate " + std::to_string(rate) +
                        " Hz is not 48000, 44100, 22050 or 11025 Hz";
                return false;
            }
            rate_ = static_cast<int>(rate);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat && dataStart < 0) {
            dataStart = at + 8;
            dataSize = size;
        } else if (std::memcmp(chunk, "LIST", 4) == 0 && dataStart >= 0 && !header_.present) {
            readInfo(file_, size, header_);
        }
        at += 8 + int64_t{size} + (size & 1);
    }
    if (!haveFormat) {
        error = "no format chunk";
        return false;
    }
    if (dataStart < 0) {
        error = "no data chunk";
        return false;
    }
    // A data chunk cut short (a recording that was never closed) ends with the file.
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        error = "cannot read the file";
        return false;
    }
    const int64_t available = std::max<int64_t>(0, std::ftell(file_) - dataStart);
    frames_ = std::min<int64_t>(dataSize, available) / 4;
    framesLeft_ = frames_;
    if (!seekTo(file_, dataStart)) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

int WavInput::readFrames(int16_t* stereo, int frames) {
    if (file_ == nullptr || framesLeft_ <= 0 || frames <= 0) return 0;
    const int want = static_cast<int>(std::min<int64_t>(frames, framesLeft_));
    unsigned char bytes[4 * 4096];
    int done = 0;
    while (done < want) {
        const int n = std::min(want - done, 4096);
        const std::size_t got = std::fread(bytes, 4, static_cast<std::size_t>(n), file_);
        for (std::size_t k = 0; k < 2 * got; ++k)
            stereo[2 * done + static_cast<int>(k)] = static_cast<int16_t>(le16(bytes + 2 * k));
        done += static_cast<int>(got);
        if (static_cast<int>(got) < n) break;
    }
    framesLeft_ -= done;
    return done;
}

} // namespace kv::batch
