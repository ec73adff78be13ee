#pragma once
// Reading an I/Q recording for batch demodulation, by the wave player's rules
// (recording/WavFormat.h): the same files are taken, the same are refused, and a
// recorder's settings block counts only when the player would apply it.
//
// The file is read in blocks, so a recording of any length needs little memory; it is
// read once from start to end (no looping, no transport).

#include <cstdint>
#include <string>

#include "platform/riff/RiffFile.h"
#include "recording/WavFormat.h"

namespace kv::batch {

class WavInput {
public:
    // Opens and checks the file; false with the reason in `error` when it is refused (a
    // folder, a device or a FIFO is named as what it is).
    bool open(const std::string& path, std::string& error);
    // After open: what the file gets wrong that does not stop it being read (its data
    // chunk says more than the file holds: the frames there are read); empty if nothing.
    const std::string& warning() const { return warning_; }
    // Reads up to `frames` interleaved 16-bit stereo frames; returns the frames read (0 at
    // the end of the data or on a read error).
    int readFrames(int16_t* stereo, int frames);

    int sampleRate() const { return layout_.sampleRate; }
    int64_t frameCount() const { return layout_.dataBytes / 4; }
    // The recorder's settings block when the player would apply it, else null.
    const WavHeader* header() const { return hasHeader_ ? &layout_.block : nullptr; }

private:
    RiffFile file_;
    WavLayout layout_;
    bool hasHeader_ = false;
    int64_t framesLeft_ = 0;
    std::string warning_;
};

} // namespace kv::batch
