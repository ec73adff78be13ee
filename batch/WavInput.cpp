#include "batch/WavInput.h"

#include <algorithm>
#include <bit>

namespace kv::batch {

// Samples are copied as they lie in the file, little-endian.
static_assert(std::endian::native == std::endian::little);

bool WavInput::open(const std::string& path, std::string& error) {
    hasHeader_ = false;
    framesLeft_ = 0;
    if (!openWavForReading(file_, path.c_str(), layout_, error)) return false;
    hasHeader_ = layout_.hasBlock && acceptableWavHeader(layout_.block);
    framesLeft_ = frameCount();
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
