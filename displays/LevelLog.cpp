/*
 * Writes the level log as raw bytes. start() closes a running log, settles folder and name,
 * creates the file and writes its header; write() then appends one sample per call until close().
 */
#include "displays/LevelLog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kv {

namespace {

// Stores the low bytes of v, lowest first, whatever the machine's byte order.
void putLe(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

LogTime localLogTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Taken from the same clock reading as the seconds, so the two cannot disagree across a
    // second's turn.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_wday, local.tm_mday,
            local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms)};
}

std::string logFolderFor(const std::string& startDirectory) {
    std::string folder = startDirectory;
    // "/home/a" becomes "/home/a/radiologs/", while "/data/radiologs/x" only gains its final slash
    // below. This lets a stored log folder serve as the next start directory without nesting.
    if (folder.find("/radiologs") == std::string::npos) {
        if (folder.empty() || folder.back() != '/') folder += '/';
        folder += "radiologs/";
    }
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string logFileName(const LogTime& t) {
    char name[64];
    std::snprintf(name, sizeof name, "D%.4d%.2d%.2dh%.2dm%.2ds%.2d.log", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return name;
}

bool LevelLog::start(const std::string& startDirectory, const LogHeaderFields& fields, const LogTime& time) {
    close();
    const std::string folder = logFolderFor(startDirectory);
    const std::string path = folder + logFileName(time);
    // Checked before anything is created, so 259 characters is the longest path accepted. The
    // previous log is closed by then even if this start fails.
    if (path.size() >= static_cast<size_t>(kLogPathLimit)) return false;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);  // an existing folder is fine
    if (!createForWrite(file_, path.c_str())) return false;
    uint8_t header[36] = {};
    header[0] = 'R';
    putLe(header + 4, static_cast<uint32_t>(fields.videoBandwidthHz), 4);
    putLe(header + 8, static_cast<uint32_t>(fields.timeSpanSec), 4);
    putLe(header + 12, static_cast<uint32_t>(fields.switchRateMs), 4);
    putLe(header + 16, static_cast<uint32_t>(fields.sampleRate), 4);
    const int parts[] = {time.year, time.month, time.dayOfWeek, time.day,
                         time.hour, time.minute, time.second, time.milliseconds};
    for (int i = 0; i < 8; ++i) putLe(header + 20 + 2 * i, static_cast<uint32_t>(parts[i]), 2);
    writeAll(file_, header, sizeof header);
    // Set on success alone, and kept after close().
    path_ = path;
    folder_ = folder;
    return true;
}

void LevelLog::write(int16_t sample) {
    if (!isOpen()) return;
    uint8_t bytes[2];
    // The cast to unsigned keeps the bit pattern: -2 is written as FE FF.
    putLe(bytes, static_cast<uint16_t>(sample), 2);
    writeAll(file_, bytes, sizeof bytes);  // a short write is not reported; later blocks go on
}

} // namespace kv
