#include "settings/SettingsRecord.h"

#include <atomic>

#include "settings/FileHelpers.h"
#include "settings/TraceFile.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kv {

SettingsRecord settings{};
FileHandle traceFile = kNoFile;

namespace {

constexpr const char* kSettingsFile = "Kalvendor.ini";
constexpr int16_t kDefaultBandTable[34] = {511, 510, 379, 161, 110, 70, 54, 41, 31, 23, 19, 15,
                                           12,  11,  9,   8,   7,   6,  5,  4,  4,  3,  3,  2,
                                           2,   1,   1,   1,   0,   0,  0,  0,  0,  0};
bool loaded = false;

void setRect(int32_t (&rect)[4]) {
    for (int i = 0; i < 4; ++i) rect[i] = kDefaultWindowRect[i];
}

// Writes the live record to `path` safely (see replaceFile: a new file beside the target,
// renamed over it, so a failed write leaves the previous record; in place only where no
// file can be made beside it); true only when all 936 bytes reached the file.
bool writeRecord(const char* path) { return replaceFile(path, &settings, sizeof settings); }

} // namespace

void setDefaults(SettingsRecord& r) {
    std::memset(&r, 0, sizeof r);
    r.recordSize = kSettingsSize;
    r.version = kSettingsVersion;
    r.antennaSwitchPort = -1;
    r.inputMode = 1;
    r.waterfallCenterHz = 7000000;
    r.tunedHz = 7000000;
    r.centerHz = 6995000;
    r.configureAtStart = 1;
    setRect(r.mainWindowRect);
    setRect(r.levelTraceRect);
    setRect(r.waterfallRect);
    setRect(r.outputWaterfallRect);
    setRect(r.scopeRect);
    r.bandwidthHz = 3000;
    r.waveInDeviceCount = 1;
    r.waveOutDeviceCount = 1;
    r.soundOutDevices[2] = -1;
    r.iqGain = 1.0;
    r.mode = 2;
    r.sampleRate = 48000;
    r.controlNibble = 128;
    r.ifGain = 2;
    r.volume = 0.5;
    std::memcpy(r.bandTable, kDefaultBandTable, sizeof r.bandTable);
    r.virtualCableIn = -1;
    r.virtualCableOut = -1;
    r.reserved860 = -1;
    std::memcpy(r.reservedText, " -I 1 -O 2", 10);
    r.tuningStepHz = 10;
}

namespace {

template <class T>
void keepWithin(T& field, T lowest, T highest, T fallback) {
    if (!(field >= lowest && field <= highest)) field = fallback;
}

// A double that is not finite fails every comparison and takes the fallback too.
void keepFiniteWithin(double& field, double lowest, double highest, double fallback) {
    if (!std::isfinite(field) || field < lowest || field > highest) field = fallback;
}

// Window rectangles: every coordinate and both extents within what a window system can
// place (16-bit signed), so that right - left never overflows and a surface stays sized
// by a screen. The minimum size is checked where the window is created.
void keepPlaceable(int32_t (&rect)[4], const int32_t (&fallback)[4]) {
    constexpr int64_t kLimit = 32767;
    bool placeable = true;
    for (int32_t v : rect) placeable = placeable && v >= -kLimit && v <= kLimit;
    placeable = placeable && int64_t(rect[2]) - rect[0] <= kLimit && int64_t(rect[3]) - rect[1] <= kLimit;
    if (!placeable) std::memcpy(rect, fallback, sizeof rect);
}

} // namespace

void replaceUnusableFields(SettingsRecord& r) {
    SettingsRecord d;
    setDefaults(d);
    keepPlaceable(r.mainWindowRect, d.mainWindowRect);
    keepPlaceable(r.levelTraceRect, d.levelTraceRect);
    keepPlaceable(r.waterfallRect, d.waterfallRect);
    keepPlaceable(r.outputWaterfallRect, d.outputWaterfallRect);
    keepPlaceable(r.scopeRect, d.scopeRect);

    // Frequencies: far beyond any receiver, with room for the offsets added to them.
    constexpr int32_t kFrequencyLimitHz = 2000000000;
    keepWithin(r.tunedHz, -kFrequencyLimitHz, kFrequencyLimitHz, d.tunedHz);
    keepWithin(r.centerHz, -kFrequencyLimitHz, kFrequencyLimitHz, d.centerHz);
    keepWithin(r.waterfallCenterHz, -kFrequencyLimitHz, kFrequencyLimitHz, d.waterfallCenterHz);

    keepWithin(r.inputMode, 0, 2, d.inputMode);
    keepWithin(r.mode, 0, 9, d.mode);
    // Any pass band up to half the highest rate works (7000 Hz has no menu item, yet is
    // usable); 0 and below is none.
    keepWithin(r.bandwidthHz, 1, 24000, d.bandwidthHz);
    // 0 stays: the sound devices refuse it with "Format not supported".
    keepWithin(r.sampleRate, 0, 192000, d.sampleRate);
    keepWithin(r.soundInDevice, 0, INT32_MAX, d.soundInDevice);
    keepWithin(r.soundOutDevices[0], 0, INT32_MAX, d.soundOutDevices[0]);
    keepWithin(r.soundOutDevices[1], 0, INT32_MAX, d.soundOutDevices[1]);
    keepWithin(r.soundOutDevices[2], -1, INT32_MAX, d.soundOutDevices[2]);
    keepWithin(r.antenna, 0, 1, d.antenna);
    keepWithin(r.iqSampleDelay, -1, 1, d.iqSampleDelay);
    keepWithin(r.ifGain, 0, 3, d.ifGain);
    keepWithin(r.attenuator, 0, 2, d.attenuator);
    keepWithin(r.levelScale, 0, 2, d.levelScale);
    keepWithin(r.tuningStepIndex, 0, 10, d.tuningStepIndex);
    // Any positive step works (2000 Hz shows as 10 Hz, yet tunes by 2000).
    keepWithin(r.tuningStepHz, 1, 1000000, d.tuningStepHz);
    keepWithin(r.agcMode, -1, 2, d.agcMode);
    keepWithin(r.outputSelect, 0, 1, d.outputSelect);
    keepWithin(r.outputLevel, 0, 2, d.outputLevel);
    for (int i = 0; i < 34; ++i) keepWithin<int16_t>(r.bandTable[i], 0, 511, d.bandTable[i]);

    // The doubles within the ranges the program itself sets them to.
    keepFiniteWithin(r.iqGain, 0.5, 2.0, d.iqGain);
    keepFiniteWithin(r.iqPhaseDeg, -45.0, 45.0, d.iqPhaseDeg);
    keepFiniteWithin(r.referenceTrimHz, -10000.0, 10000.0, d.referenceTrimHz);
    keepFiniteWithin(r.volume, 0.0, 1.0, d.volume);

    // Texts end inside their fields.
    r.logDirectory[sizeof r.logDirectory - 1] = '\0';
    r.waveDirectory[sizeof r.waveDirectory - 1] = '\0';
}

void storeRecord(SettingsRecord& live, const SettingsRecord& from) {
    static_assert(alignof(SettingsRecord) >= 8 && sizeof(SettingsRecord) % 8 == 0);
    auto* to = reinterpret_cast<uint64_t*>(&live);
    const auto* source = reinterpret_cast<const uint64_t*>(&from);
    for (size_t i = 0; i < sizeof(SettingsRecord) / 8; ++i) {
        std::atomic_ref<uint64_t> word(to[i]);
        if (word.load(std::memory_order_relaxed) != source[i]) word.store(source[i], std::memory_order_relaxed);
    }
}

bool loadSettings() {
    loaded = true;
    FileHandle file = kNoFile;
    if (openForRead(file, kSettingsFile)) {
        readSome(file, &settings, sizeof settings);
        flushAndClose(file);
    }
    if (settings.recordSize != kSettingsSize || settings.version != kSettingsVersion) {
        setDefaults(settings);
        writeRecord(kSettingsFile);
        return false;
    }
    replaceUnusableFields(settings);
    return true;
}

namespace {
SaveFailureHandler saveFailureHandler;
}

void setSaveFailureHandler(SaveFailureHandler handler) { saveFailureHandler = std::move(handler); }

bool saveSettings() {
    errno = 0;
    if (writeRecord(kSettingsFile)) return true;
    const int error = errno != 0 ? errno : EIO;
    if (saveFailureHandler) saveFailureHandler(error);
    return false;
}

bool saveSettingsAs(const char* path) { return writeRecord(path); }

bool settingsWereLoaded() { return loaded; }

} // namespace kv
