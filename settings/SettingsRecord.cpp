#include "settings/SettingsRecord.h"

#include "settings/FileHelpers.h"
#include "settings/TraceFile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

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
    rect[0] = 50;
    rect[1] = 50;
    rect[2] = 800;
    rect[3] = 600;
}

// Writes the live record to `path`; true only when all 936 bytes reached the file. The
// record goes to a new file with a fresh name beside the target first and is renamed over
// it, so a write that fails half-way (a full disk) leaves the previous record in place
// rather than a truncated one, which a later start would take for valid, and nothing
// planted beside the target is written through. Where no file can be made beside the
// target (a folder that is not writable), an existing file is written in place.
bool writeRecord(const char* path) {
    FileHandle file = kNoFile;
    std::string temporary;
    if (!createTemporaryBeside(file, path, temporary)) {
        if (!openForOverwrite(file, path)) return false;
        const bool written = writeAll(file, &settings, sizeof settings);
        return flushAndCloseChecked(file) && written;
    }
    const bool written = writeAll(file, &settings, sizeof settings);
    const bool closed = flushAndCloseChecked(file);
    if (!written || !closed || ::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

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
    return true;
}

void saveSettings() { writeRecord(kSettingsFile); }

bool saveSettingsAs(const char* path) { return writeRecord(path); }

bool settingsWereLoaded() { return loaded; }

} // namespace kv
