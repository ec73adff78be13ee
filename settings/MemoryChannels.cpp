#include "settings/MemoryChannels.h"

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <sys/stat.h>

#include "settings/FileHelpers.h"
#include "platform/core/RelaxedAccess.h"

namespace kv {

namespace {

constexpr const char* kMemoryFolderName = "radiomems";
constexpr const char* kMemoryFolderMark = "/radiomems";  // a start folder inside one

// Names padded as the menus show them, by mode index.
constexpr const char* kMemoryModeNames[] = {"FM  ", "AM  ", "USB ", "LSB ", "CW  ",
                                            "DRM ", "C-QAM", "UBs ", "LBs ", "AMs "};

std::string withFinalSlash(const std::string& folder) {
    if (folder.empty()) return "./";
    if (folder.back() == '/') return folder;
    std::string slashed;
    slashed.reserve(folder.size() + 1);
    slashed.append(folder).push_back('/');
    return slashed;
}

// Reads up to one record from `path` into `record` (zero-filled first). The number of bytes
// read, or -1 when the file does not open.
int readRecordFile(const std::string& path, SettingsRecord& record) {
    record = SettingsRecord{};
    FileHandle file = kNoFile;
    if (!openForRead(file, path.c_str())) return -1;
    const int count = readSome(file, &record, sizeof record);
    flushAndClose(file);
    return count;
}

} // namespace

bool startFolderIsMemoryFolder(const std::string& startFolder) {
    return startFolder.find(kMemoryFolderMark) != std::string::npos;
}

std::string memoryFolder(const std::string& startFolder) {
    std::string folder = withFinalSlash(startFolder);
    if (startFolderIsMemoryFolder(startFolder)) return folder;
    folder.append(kMemoryFolderName).append("/");
    return folder;
}

std::string numberedMemoryPath(const std::string& folder, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "radiomem%02d.ini", n);
    std::string path = folder;
    path.append(name);
    return path;
}

const char* memoryModeName(int mode) {
    if (mode < 0 || mode >= static_cast<int>(std::size(kMemoryModeNames))) return "??? ";
    return kMemoryModeNames[mode];
}

namespace {

bool memoryFrequency(int32_t hz) { return hz >= kLowestMemoryHz && hz <= kHighestMemoryHz; }

} // namespace

std::string memoryLabel(int n, const SettingsRecord& record) {
    const int32_t hz = record.tunedHz;
    char text[96];
    if (!memoryFrequency(hz)) {
        std::snprintf(text, sizeof text, "%2d  ->  ??.???.???   %s", n, memoryModeName(record.mode));
        return text;
    }
    std::snprintf(text, sizeof text, "%2d  ->  %02d.%03d.%03d   %s", n, hz / 1000000,
                  hz / 1000 - (hz / 1000000) * 1000, hz % 1000, memoryModeName(record.mode));
    return text;
}

std::string emptyMemoryLabel(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%2d", n);
    return text;
}

std::optional<std::string> memoryLabelForFile(int n, const std::string& path) {
    SettingsRecord record;
    if (readRecordFile(path, record) < 0) return emptyMemoryLabel(n);
    if (record.recordSize != kSettingsSize) return std::nullopt;
    return memoryLabel(n, record);
}

void copyRecallFields(const SettingsRecord& m, SettingsRecord& live) {
    // The live record is read by the other threads' snapshot: field by field, race-free.
    relaxedStore(live.inputMode, m.inputMode);
    relaxedStore(live.waterfallCenterHz, m.waterfallCenterHz);
    relaxedStore(live.tunedHz, m.tunedHz);
    relaxedStore(live.centerHz, m.centerHz);
    relaxedStore(live.bandwidthHz, m.bandwidthHz);
    relaxedStore(live.antenna, m.antenna);
    relaxedStore(live.mode, m.mode);
    relaxedStore(live.controlNibble, m.controlNibble);
    relaxedStore(live.ifGain, m.ifGain);
    relaxedStore(live.bandValue, m.bandValue);
    relaxedStore(live.attenuator, m.attenuator);
    relaxedStore(live.autoIqBalance, m.autoIqBalance);
    relaxedStore(live.tuningStepIndex, m.tuningStepIndex);
    relaxedStore(live.tuningStepHz, m.tuningStepHz);
    relaxedStore(live.agcMode, m.agcMode);
    relaxedStore(live.noiseBlanker, m.noiseBlanker);
}

MemoryRead readMemoryFile(const std::string& path, SettingsRecord& live) {
    SettingsRecord record;
    const int count = readRecordFile(path, record);
    if (count < 0) return MemoryRead::Missing;
    // A cut-short file would bring zeros for the fields it lacks (no frequency, no
    // bandwidth, no step): only a whole record is recalled.
    if (count < static_cast<int>(sizeof record) || record.recordSize != kSettingsSize ||
        record.version != kSettingsVersion || !memoryFrequency(record.tunedHz))
        return MemoryRead::Refused;
    // A damaged memory brings no value the program cannot use, as the settings file does not.
    replaceUnusableFields(record);
    copyRecallFields(record, live);
    return MemoryRead::Loaded;
}

bool createMemoryFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) {
        struct stat info{};
        return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

} // namespace kv
