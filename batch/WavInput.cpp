#include "batch/WavInput.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>

namespace kv::batch {

// Samples are copied as they lie in the file, little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

// What a path that is not a regular file is, for the refusal; empty for a regular file or
// one that cannot be looked at (opening it then says why).
std::string notARecording(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "is a folder, not a recording";
    if (S_ISCHR(st.st_mode)) return "is a character device, not a recording";
    if (S_ISBLK(st.st_mode)) return "is a block device, not a recording";
    if (S_ISFIFO(st.st_mode)) return "is a FIFO, not a recording";
    if (S_ISSOCK(st.st_mode)) return "is a socket, not a recording";
    return "is not a regular file";
}

} // namespace

bool WavInput::open(const std::string& path, std::string& error) {
    hasHeader_ = false;
    framesLeft_ = 0;
    warning_.clear();
    if (const std::string what = notARecording(path); !what.empty()) {
        error = "it " + what;
        return false;
    }
    if (!openWavForReading(file_, path.c_str(), layout_, error)) return false;
    hasHeader_ = layout_.hasBlock && acceptableWavHeader(layout_.block);
    framesLeft_ = frameCount();
    // The layout keeps what the file holds; its data chunk's header may say more.
    RiffChunk data;
    if (file_.readChunkAt(layout_.dataStart - 8, data) && data.size > layout_.dataBytes &&
        layout_.dataStart + static_cast<int64_t>(data.size) > file_.fileSize()) {
        warning_ = "the file is shorter than its header says: the data chunk declares " +
                   std::to_string(data.size / 4) + " frames (" + std::to_string(data.size) +
                   " bytes), the file holds " + std::to_string(frameCount()) + " frames (" +
                   std::to_string(layout_.dataBytes) + " bytes); those are processed";
    }
    file_.seek(layout_.dataStart);
    return true;
}

int WavInput::readFrames(int16_t* stereo, int frames) {
    if (!file_.isOpen() || framesLeft_ <= 0 || frames <= 0) return 0;
    const int want = static_cast<int>(std::min<int64_t>(frames, framesLeft_));
    const int got = static_cast<int>(file_.read(stereo, static_cast<std::size_t>(want) * 4) / 4);
    framesLeft_ = got < want ? 0 : framesLeft_ - got; // a short read ends the recording
    return got;
}

} // namespace kv::batch
