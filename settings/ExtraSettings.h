#pragma once
// The program's own options that the 936-byte settings record has no room for (noise
// reduction, audio over UDP, ...), kept in a small text file beside it,
// "Kalvendor-extra.ini": one `key = value` per line, blank lines and lines starting with
// '#' or ';' are comments.
//
// Nothing of the file is lost: keys this program does not know, comments and damaged
// lines (no '=', or an empty key) are written back as they were; a damaged line is
// ignored for its value and reported on standard error at load. A value the program
// cannot use (a port of "abc") is reported when it is read, and the default is used
// until the user sets a new one.
//
// GUI thread only: read at start after the record, written at exit after it, with the
// same safe save (a file beside it, renamed over it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr const char* kExtraSettingsFile = "Kalvendor-extra.ini";

class ExtraSettings {
public:
    // Replaces the contents by `text`; each damaged line adds a message to `problems`
    // ("line 3: no '=' in \"...\"").
    void parse(std::string_view text, std::vector<std::string>& problems);
    // The file's text: the lines in their order, set values in place, new keys at the end.
    std::string text() const;

    // The value of `key` as written (trimmed), or `fallback` when absent.
    std::string get(std::string_view key, std::string_view fallback = {}) const;
    bool contains(std::string_view key) const;
    void set(std::string_view key, std::string_view value);

    // Typed reads: `fallback` when absent; a value that is not of the type or not in
    // [low, high] adds a message to `problems` and gives `fallback`.
    bool getBool(std::string_view key, bool fallback, std::vector<std::string>& problems) const;
    int64_t getInt(std::string_view key, int64_t fallback, int64_t low, int64_t high,
                   std::vector<std::string>& problems) const;
    double getDouble(std::string_view key, double fallback, double low, double high,
                     std::vector<std::string>& problems) const;
    void setBool(std::string_view key, bool value) { set(key, value ? "1" : "0"); }
    void setInt(std::string_view key, int64_t value) { set(key, std::to_string(value)); }
    void setDouble(std::string_view key, double value);

private:
    struct Line {
        std::string raw;    // comments and damaged lines, as read
        std::string key;    // empty: not a setting
        std::string value;
    };
    const Line* find(std::string_view key) const;
    std::vector<Line> lines_;
};

// The one instance of the running program.
extern ExtraSettings extraSettings;

// The receiver's values the extra settings hold (the noise reduction), as the record's
// mapping to the receiver takes and gives them.
struct ExtraValues {
    bool noiseReductionOn = false;
    double noiseReductionStrength = 0.5;  // 0..1
};

// The largest file read; a larger one is refused.
inline constexpr size_t kExtraSettingsLimit = 1024 * 1024;

// Reads `path` into `extraSettings` (a missing file leaves it empty); damaged lines are
// reported on standard error. Only a regular file of at most kExtraSettingsLimit bytes is
// read, never waiting on it (a FIFO, a link to a device, a folder, a huge file are refused
// with a line on standard error, the defaults are used, and the save leaves that file as it
// is). True when the file was read.
bool loadExtraSettings(const char* path = kExtraSettingsFile);
// Writes `extraSettings` to `path` safely; true on success. A failure (a read-only folder,
// a full disk, a file that was refused at load) is named on standard error; the previous
// file stays as it was.
bool saveExtraSettings(const char* path = kExtraSettingsFile);

// Problems found while reading values, reported on standard error with the file's name.
void reportExtraSettingsProblems(const std::vector<std::string>& problems,
                                 const char* path = kExtraSettingsFile);

} // namespace kv
