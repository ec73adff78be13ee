#pragma once
// The persisted settings record: one fixed 936-byte little-endian layout that is at the
// same time the settings file "Kalvendor.ini", the memory-channel file and the wave
// player's snapshot. The record is written raw, so every field sits at a fixed offset
// (checked below) and nothing may be added, moved or padded.
//
// There is one live record, `settings`, shared by every thread. Fields touched by more
// than one thread are read and written with relaxedLoad/relaxedStore (RelaxedAccess.h).

#include <cstddef>
#include <cstdint>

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

static_assert(sizeof(SettingsRecord) == 936);
static_assert(offsetof(SettingsRecord, antennaSwitchPort) == 8);
static_assert(offsetof(SettingsRecord, configureAtStart) == 28);
static_assert(offsetof(SettingsRecord, mainWindowRect) == 32);
static_assert(offsetof(SettingsRecord, scopeRect) == 96);
static_assert(offsetof(SettingsRecord, levelTraceOpen) == 112);
static_assert(offsetof(SettingsRecord, referenceSource) == 116);
static_assert(offsetof(SettingsRecord, bandwidthHz) == 120);
static_assert(offsetof(SettingsRecord, waveInDeviceCount) == 148);
static_assert(offsetof(SettingsRecord, soundInDevice) == 156);
static_assert(offsetof(SettingsRecord, soundOutDevices) == 160);
static_assert(offsetof(SettingsRecord, antenna) == 172);
static_assert(offsetof(SettingsRecord, extraControlBits) == 176);
static_assert(offsetof(SettingsRecord, iqSampleDelay) == 184);
static_assert(offsetof(SettingsRecord, iqGain) == 192);
static_assert(offsetof(SettingsRecord, iqPhaseDeg) == 200);
static_assert(offsetof(SettingsRecord, auxIqXY) == 208);
static_assert(offsetof(SettingsRecord, auxIqTime) == 209);
static_assert(offsetof(SettingsRecord, mode) == 212);
static_assert(offsetof(SettingsRecord, sampleRate) == 216);
static_assert(offsetof(SettingsRecord, controlNibble) == 220);
static_assert(offsetof(SettingsRecord, ifGain) == 224);
static_assert(offsetof(SettingsRecord, bandValue) == 228);
static_assert(offsetof(SettingsRecord, attenuator) == 232);
static_assert(offsetof(SettingsRecord, volume) == 240);
static_assert(offsetof(SettingsRecord, bandTable) == 248);
static_assert(offsetof(SettingsRecord, reserved316) == 316);
static_assert(offsetof(SettingsRecord, logDirectory) == 320);
static_assert(offsetof(SettingsRecord, waveDirectory) == 580);
static_assert(offsetof(SettingsRecord, reserved840) == 840);
static_assert(offsetof(SettingsRecord, levelScale) == 848);
static_assert(offsetof(SettingsRecord, virtualCableIn) == 852);
static_assert(offsetof(SettingsRecord, virtualCableOut) == 856);
static_assert(offsetof(SettingsRecord, reserved860) == 860);
static_assert(offsetof(SettingsRecord, reservedText) == 864);
static_assert(offsetof(SettingsRecord, reserved876) == 876);
static_assert(offsetof(SettingsRecord, autoIqBalance) == 884);
static_assert(offsetof(SettingsRecord, tuningStepIndex) == 888);
static_assert(offsetof(SettingsRecord, receiverDetected) == 892);
static_assert(offsetof(SettingsRecord, mainWindowMaximized) == 893);
static_assert(offsetof(SettingsRecord, scopeMaximized) == 897);
static_assert(offsetof(SettingsRecord, outputSelect) == 900);
static_assert(offsetof(SettingsRecord, tuningStepHz) == 904);
static_assert(offsetof(SettingsRecord, agcMode) == 908);
static_assert(offsetof(SettingsRecord, txMute) == 912);
static_assert(offsetof(SettingsRecord, noiseBlanker) == 916);
static_assert(offsetof(SettingsRecord, referenceTrimHz) == 920);
static_assert(offsetof(SettingsRecord, outputLevel) == 928);

// The one live record of the process (all zero until loadSettings runs).
extern SettingsRecord settings;

// Fills `record` with the defaults; every byte not named there is zero.
void setDefaults(SettingsRecord& record);
inline void setDefaults() { setDefaults(settings); }

// Fills the live record from "Kalvendor.ini" in the working directory. A missing file or
// one whose size and version fields are not 936 and 115 is replaced by the defaults (and
// the file rewritten). Returns true when the file held a valid record.
bool loadSettings();

// Writes the live record to "Kalvendor.ini"; failures are silent.
void saveSettings();

// Writes the live record to `path`; true when the file could be created.
bool saveSettingsAs(const char* path);

// True once loadSettings has run in this process: only then does the process end save.
bool settingsWereLoaded();

} // namespace kv
