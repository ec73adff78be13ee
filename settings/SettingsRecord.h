#pragma once
// The persisted settings record: one fixed 936-byte little-endian layout that is at the
// same time the settings file "Kalvendor.ini", the memory-channel file and the wave
// player's snapshot. The record is written raw, so every field sits at a fixed offset
// (checked below) and nothing may be added, moved or padded.
//
// There is one live record, `settings`: the program reads it into the objects that hold its
// state at start and writes them back into it at save and at a memory store; nothing else
// reads or writes it while the program runs.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kv {

struct SettingsRecord {
    int32_t recordSize;            // 936 when valid
    int32_t version;               // 115 when valid
    int32_t antennaSwitchPort;     // -1 none, 1..8 COM port number, 101 receiver's controller ("KVQ")
    int32_t inputMode;             // 0 I/Q stereo, 1 real, 2 USBrx
    int32_t waterfallCenterHz;     // centre frequency the waterfall labels its axis with
    int32_t tunedHz;               // tuned (listening) frequency, Hz
    int32_t centerHz;              // centre frequency handed to the tuning plan, Hz
    int32_t configureAtStart;      // 1: open the configuration dialog once at the next start
    int32_t mainWindowRect[4];     // left, top, right, bottom, screen pixels
    int32_t levelTraceRect[4];
    int32_t waterfallRect[4];
    int32_t outputWaterfallRect[4];
    int32_t scopeRect[4];
    uint8_t levelTraceOpen;
    uint8_t waterfallOpen;
    uint8_t outputWaterfallOpen;
    uint8_t reserved115;
    int32_t referenceSource;       // 0 off, 1 reference input, 2 reference output
    int32_t bandwidthHz;           // 1000 .. 24000
    int32_t traceVideoBandwidthHz; // 1, 3, 10 or 30
    int32_t traceTimeSpanSec;      // 5, 15, 30 or 60
    int32_t traceSwitchRateMs;     // 128, 384, 1000, 3000 or 10000
    int32_t waterfallTimeSpanSec;  // 5, 15, 30 or 60
    int32_t waterfallColour;
    int32_t outputWaterfallColour;
    int32_t waveInDeviceCount;     // wave-in devices seen at the last automatic choice
    int32_t waveOutDeviceCount;
    int32_t soundInDevice;         // wave-in device of the I/Q input
    int32_t soundOutDevices[3];    // OUT 1, OUT 2, receiver link device (-1 none)
    int32_t antenna;               // 0 ANT 1, 1 ANT 2
    int32_t extraControlBits;      // OR-ed into the receiver control nibble
    int32_t reserved180;
    int32_t iqSampleDelay;         // -1, 0 or +1 samples
    int32_t reserved188;
    double iqGain;                 // 0.5 .. 2.0
    double iqPhaseDeg;             // -45 .. +45 degrees
    uint8_t auxIqXY;
    uint8_t auxIqTime;
    uint8_t reserved210[2];
    int32_t mode;                  // index into FM, AM, USB, LSB, CW, DRM, C-QAM, UBs, LBs, AMs
    int32_t sampleRate;            // 11025, 22050, 44100 or 48000
    int32_t controlNibble;         // control nibble last sent to the receiver (128: none yet)
    int32_t ifGain;                // 0..3: IF -10, +0, +20, +40
    int32_t bandValue;             // 9-bit band value last sent
    int32_t attenuator;            // 0..2: 0, -10, -20 dB
    int32_t reserved236;
    double volume;                 // 0.0 .. 1.0
    int16_t bandTable[34];         // band value per whole MHz 0..32; entry 33 unused
    int32_t reserved316;
    char logDirectory[260];
    char waveDirectory[260];
    uint8_t reserved840[8];
    int32_t levelScale;            // 0 S units, 1 dB, 2 microvolts
    int32_t virtualCableIn;
    int32_t virtualCableOut;
    int32_t reserved860;
    char reservedText[12];         // " -I 1 -O 2"; nothing reads it
    uint8_t reserved876[8];
    int32_t autoIqBalance;         // 0 off, 1 on
    int32_t tuningStepIndex;       // 0..10
    uint8_t receiverDetected;
    uint8_t mainWindowMaximized;
    uint8_t levelTraceMaximized;
    uint8_t waterfallMaximized;
    uint8_t outputWaterfallMaximized;
    uint8_t scopeMaximized;
    uint8_t reserved898[2];
    int32_t outputSelect;          // 0 OUT 1, 1 OUT 2
    int32_t tuningStepHz;          // 10 .. 1000000
    int32_t agcMode;               // 0 normal, 1 fast, 2 slow, -1 off
    int32_t txMute;
    int32_t noiseBlanker;          // 1 on, 0 off
    double referenceTrimHz;        // -10000 .. +10000
    int32_t outputLevel;           // 0 low, 1 mean, 2 high
    int32_t reserved932;
};

inline constexpr int32_t kSettingsSize = 936;
inline constexpr int32_t kSettingsVersion = 115;
// Every window's place in a fresh record: left, top, right, bottom.
inline constexpr int32_t kDefaultWindowRect[4] = {50, 50, 800, 600};

static_assert(sizeof(SettingsRecord) == 936);
static_assert(std::endian::native == std::endian::little,
              "the record is written raw and its file format is little-endian");

// Every field at its offset with its size: the record is the file format.
#define KV_FIELD_AT(field, offset, size)                          \
    static_assert(offsetof(SettingsRecord, field) == (offset) && \
                  sizeof(SettingsRecord::field) == (size))
KV_FIELD_AT(recordSize, 0, 4);
KV_FIELD_AT(version, 4, 4);
KV_FIELD_AT(antennaSwitchPort, 8, 4);
KV_FIELD_AT(inputMode, 12, 4);
KV_FIELD_AT(waterfallCenterHz, 16, 4);
KV_FIELD_AT(tunedHz, 20, 4);
KV_FIELD_AT(centerHz, 24, 4);
KV_FIELD_AT(configureAtStart, 28, 4);
KV_FIELD_AT(mainWindowRect, 32, 16);
KV_FIELD_AT(levelTraceRect, 48, 16);
KV_FIELD_AT(waterfallRect, 64, 16);
KV_FIELD_AT(outputWaterfallRect, 80, 16);
KV_FIELD_AT(scopeRect, 96, 16);
KV_FIELD_AT(levelTraceOpen, 112, 1);
KV_FIELD_AT(waterfallOpen, 113, 1);
KV_FIELD_AT(outputWaterfallOpen, 114, 1);
KV_FIELD_AT(reserved115, 115, 1);
KV_FIELD_AT(referenceSource, 116, 4);
KV_FIELD_AT(bandwidthHz, 120, 4);
KV_FIELD_AT(traceVideoBandwidthHz, 124, 4);
KV_FIELD_AT(traceTimeSpanSec, 128, 4);
KV_FIELD_AT(traceSwitchRateMs, 132, 4);
KV_FIELD_AT(waterfallTimeSpanSec, 136, 4);
KV_FIELD_AT(waterfallColour, 140, 4);
KV_FIELD_AT(outputWaterfallColour, 144, 4);
KV_FIELD_AT(waveInDeviceCount, 148, 4);
KV_FIELD_AT(waveOutDeviceCount, 152, 4);
KV_FIELD_AT(soundInDevice, 156, 4);
KV_FIELD_AT(soundOutDevices, 160, 12);
KV_FIELD_AT(antenna, 172, 4);
KV_FIELD_AT(extraControlBits, 176, 4);
KV_FIELD_AT(reserved180, 180, 4);
KV_FIELD_AT(iqSampleDelay, 184, 4);
KV_FIELD_AT(reserved188, 188, 4);
KV_FIELD_AT(iqGain, 192, 8);
KV_FIELD_AT(iqPhaseDeg, 200, 8);
KV_FIELD_AT(auxIqXY, 208, 1);
KV_FIELD_AT(auxIqTime, 209, 1);
KV_FIELD_AT(reserved210, 210, 2);
KV_FIELD_AT(mode, 212, 4);
KV_FIELD_AT(sampleRate, 216, 4);
KV_FIELD_AT(controlNibble, 220, 4);
KV_FIELD_AT(ifGain, 224, 4);
KV_FIELD_AT(bandValue, 228, 4);
KV_FIELD_AT(attenuator, 232, 4);
KV_FIELD_AT(reserved236, 236, 4);
KV_FIELD_AT(volume, 240, 8);
KV_FIELD_AT(bandTable, 248, 68);
KV_FIELD_AT(reserved316, 316, 4);
KV_FIELD_AT(logDirectory, 320, 260);
KV_FIELD_AT(waveDirectory, 580, 260);
KV_FIELD_AT(reserved840, 840, 8);
KV_FIELD_AT(levelScale, 848, 4);
KV_FIELD_AT(virtualCableIn, 852, 4);
KV_FIELD_AT(virtualCableOut, 856, 4);
KV_FIELD_AT(reserved860, 860, 4);
KV_FIELD_AT(reservedText, 864, 12);
KV_FIELD_AT(reserved876, 876, 8);
KV_FIELD_AT(autoIqBalance, 884, 4);
KV_FIELD_AT(tuningStepIndex, 888, 4);
KV_FIELD_AT(receiverDetected, 892, 1);
KV_FIELD_AT(mainWindowMaximized, 893, 1);
KV_FIELD_AT(levelTraceMaximized, 894, 1);
KV_FIELD_AT(waterfallMaximized, 895, 1);
KV_FIELD_AT(outputWaterfallMaximized, 896, 1);
KV_FIELD_AT(scopeMaximized, 897, 1);
KV_FIELD_AT(reserved898, 898, 2);
KV_FIELD_AT(outputSelect, 900, 4);
KV_FIELD_AT(tuningStepHz, 904, 4);
KV_FIELD_AT(agcMode, 908, 4);
KV_FIELD_AT(txMute, 912, 4);
#undef KV_FIELD_AT

// The one live record of the process (all zero until loadSettings runs).
extern SettingsRecord settings;

// Fills `record` with the defaults; every byte not named there is zero.
void setDefaults(SettingsRecord& record);
inline void setDefaults() { setDefaults(settings); }

// Fills the live record from "Kalvendor.ini" in the working directory. A missing file or
// one whose size and version fields are not 936 and 115 is replaced by the defaults (and
// the file rewritten). Returns true when the file held a valid record; its fields outside
// the ranges the program can use then take their defaults (replaceUnusableFields).
bool loadSettings();

// Gives every field of `record` that lies outside the range the program can work with
// (a window rectangle beyond any screen, a mode or input mode without a meaning, a
// non-finite or out-of-range I/Q correction, trimmer or volume, a bandwidth or step that
// overflows the arithmetic, ...) its default. Values that are merely unusual but work,
// such as a bandwidth or step without a menu item, are kept.
void replaceUnusableFields(SettingsRecord& record);

// Puts a whole record into `live` while other threads may read its fields (with relaxedLoad):
// eight bytes at a time with relaxed atomic stores, and only the words that differ. No field
// straddles an eight-byte word, so no reader ever sees a field half old and half new.
void storeRecord(SettingsRecord& live, const SettingsRecord& from);

// Writes the live record to "Kalvendor.ini"; true when it was written. A failed write
// leaves the previous file as it was and is reported to the handler installed below.
bool saveSettings();

// Told, with the error number, whenever saveSettings fails (a read-only folder, a full
// disk); an empty function removes it. Installed by the program, which tells the user.
using SaveFailureHandler = std::function<void(int error)>;
void setSaveFailureHandler(SaveFailureHandler handler);

// Writes the live record to `path`; true when the whole record was written.
bool saveSettingsAs(const char* path);

// True once loadSettings has run in this process: only then does the process end save.
bool settingsWereLoaded();

} // namespace kv
