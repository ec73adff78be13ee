#pragma once
// Reading an I/Q recording for batch demodulation, by the wave player's rules: a RIFF/WAVE
// file with a "fmt " chunk of at least 16 bytes (PCM, 2 channels, 16 bits, 48000, 44100,
// 22050 or 11025 samples per second) and a "data" chunk; a LIST/INFO chunk after the data
// may hold the recorder's 56-byte ICMT block with the recording's input mode, centre
// frequency, bandwidth, mode and sample rate.
//
// The file is read in blocks, so a recording of any length needs little memory.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kv::batch {

// The player's explanation of the files it takes.
inline constexpr const char* kAcceptedFilesText =
    "Please select a WAVE file (.wav);\r\nformat = stereo, 16 bit sample,rate 48000, 44100, "
    "22050 or 11025 Hz\r\n(depending on Sound card capabilities)\r\n\r\nor a file recordered by "
    "Kalvendor.\r\n";

// The settings a recorder's ICMT block carries (present: a block of 52 bytes was found).
struct RecordingHeader {
    bool present = false;
    int32_t inputMode = 0;
    int32_t centerHz = 0;
    int32_t bandwidthHz = 0;
    int32_t mode = 0;
    int32_t sampleRate = 0;
};

class WavInput {
public:
    WavInput() = default;
    ~WavInput();
    WavInput(const WavInput&) = delete;
    WavInput& operator=(const WavInput&) = delete;

    // Opens and checks the file; false with the reason in `error` when it is refused.
    bool open(const std::string& path, std::string& error);
    // Reads up to `frames` interleaved 16-bit stereo frames; returns the frames read (0 at
    // the end of the data or on a read error).
    int readFrames(int16_t* stereo, int frames);

    int sampleRate() const { return rate_; }
    int64_t frameCount() const { return frames_; }
    const RecordingHeader& header() const { return header_; }

private:
    std::FILE* file_ = nullptr;
    int rate_ = 0;
    int64_t frames_ = 0;
    int64_t framesLeft_ = 0;
    RecordingHeader header_;
};

} // namespace kv::batch
