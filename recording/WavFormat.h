#pragma once
// The reading rules of the program's WAV files, in one place for the wave player
// (WavFile) and kalvendor-demod: a RIFF/WAVE form with a "fmt " chunk of at least 16
// bytes (PCM, 2 channels, 16 bits, 48000, 44100, 22050 or 11025 samples per second), the
// first "data" chunk after it holding at least one whole frame, and optionally a
// LIST/INFO chunk anywhere in the form whose "ICMT" item holds a recorder's settings
// block (and whose "ITUN" item the tuned frequency). A data size of 0, or one that runs past the end of the file (a recording cut
// short), means up to the last whole frame in the file.
//
// Plain functions over one open RiffFile: no process-wide state, no settings, no Qt.

#include <cstdint>
#include <string>

#include "platform/riff/RiffFile.h"

namespace kv {

// A local date and time, as the recording header keeps it.
struct WavTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

// The ICMT block, little-endian, 56 bytes.
struct WavHeader {
    int32_t inputMode;
    int32_t centerHz;
    int32_t bandwidthHz;
    int32_t mode;
    int32_t sampleRate;
    WavTime start;
    WavTime end;
    int32_t transport;  // the instance's transport state when written; never read back
};
static_assert(sizeof(WavHeader) == 56);

// The 16-byte PCM format record of the "fmt " chunk.
struct PcmFormat {
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};
static_assert(sizeof(PcmFormat) == 16);

// The settings block holds 52 bytes that are read back; the transport word is not.
inline constexpr size_t kWavHeaderBytesRead = 52;

// The player's explanation of the files it takes.
inline constexpr char kWavAcceptedFilesText[] =
    "Please select a WAVE file (.wav);\r\nformat = stereo, 16 bit sample,rate 48000, 44100, 22050 or 11025 Hz\r\n"
    "(depending on Sound card capabilities)\r\n\r\nor a file recordered by Kalvendor.\r\n";

// Where a readable file keeps its samples, and its settings block.
struct WavLayout {
    int32_t sampleRate = 0;
    int64_t dataStart = 0;   // offset of the first sample byte
    uint32_t dataBytes = 0;  // whole frames only, at least one
    bool hasBlock = false;   // an ICMT item of 52 bytes or more was read
    WavHeader block{};       // its first 52 bytes; zero without one
    bool hasTuned = false;   // a kWavTunedItem with a frequency in 0 .. 30 MHz was read
    int32_t tunedHz = 0;     // the frequency listened to at the close of the recording
};

// The INFO item in which this program's recordings also keep the tuned frequency, as the
// text "TUNED FREQ %d Hz", just before the settings block (which stays as it is and the
// last thing in the file; readers that do not know the item pass over it).
inline constexpr char kWavTunedItem[] = "ITUN";
inline constexpr char kWavTunedPattern[] = "TUNED FREQ %d Hz";

// One of the four sample rates the player takes.
bool acceptedWavRate(int32_t rate);

// True when every value of a settings block is one the program accepts.
bool acceptableWavHeader(const WavHeader& header);

// Reads the layout of the file open for reading in `file`. False, with the reason in
// `reason` ("sample rate 12001 Hz is not ..."), when the player refuses the file.
bool readWavLayout(RiffFile& file, WavLayout& layout, std::string& reason);

// Opens `path` in `file` and reads its layout; the reason also covers a file that cannot
// be opened ("cannot open: No such file or directory").
bool openWavForReading(RiffFile& file, const char* path, WavLayout& layout, std::string& reason);

} // namespace kv
