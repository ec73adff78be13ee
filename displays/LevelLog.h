#pragma once
// The level log: "D%.4d%.2d%.2dh%.2dm%.2ds%.2d.log" in the folder "radiologs" below the start
// directory (or in the start directory itself when that already lies inside a "radiologs"
// folder); a 36-byte header, then one little-endian int16 sample per processed block.
// GUI thread only.
//
// Header: "R", 3 zero bytes, then int32 video bandwidth (Hz), time span (s), switch period
// (ms) and sample rate (Hz), then the local time of creation as eight uint16 (year, month,
// day of week with Sunday 0, day, hour, minute, second, milliseconds).

#include <cstdint>
#include <ctime>
#include <string>

#include "settings/FileHelpers.h"

namespace kv {

inline constexpr int kLogPathLimit = 260;  // the longest path the settings record can hold

struct LogTime {
    int year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
LogTime localLogTime();

struct LogHeaderFields {
    int32_t videoBandwidthHz;
    int32_t timeSpanSec;
    int32_t switchRateMs;
    int32_t sampleRate;
};

// The folder a log goes to, ending in "/".
std::string logFolderFor(const std::string& startDirectory);
std::string logFileName(const LogTime& t);

class LevelLog {
public:
    LevelLog() = default;
    ~LevelLog() { close(); }
    LevelLog(const LevelLog&) = delete;
    LevelLog& operator=(const LevelLog&) = delete;

    // Creates the folder and the file and writes the header; false (nothing created) when
    // it cannot, or when the path is too long for the record.
    bool start(const std::string& startDirectory, const LogHeaderFields& fields, const LogTime& time);
    void write(int16_t sample);
    void close() { flushAndClose(file_); }

    bool isOpen() const { return file_ != kNoFile; }
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

private:
    FileHandle file_ = kNoFile;
    std::string path_;
    std::string folder_;
};

} // namespace kv
