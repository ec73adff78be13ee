/*
 * Reads the options file into a list of lines, answers lookups from that list and writes it back.
 * Parsing keeps each line, and only those with a key count as settings, so comments and damaged
 * lines survive a save. The typed reads check a value when it is asked for and collect messages
 * instead of failing. Loading must come before saving, because it records whether the file at the
 * path was refused, and the save obeys that.
 */
#include "settings/ExtraSettings.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

#include <sys/stat.h>

#include "settings/FileHelpers.h"

namespace kv {

ExtraSettings extraSettings;

namespace {

// The result is a view into the argument, so it lives no longer than that text. Removing '\r' lets
// files with Windows line ends give the same values.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string quoted(std::string_view value) {
    std::string out(1, '"');
    out.append(value);
    out += '"';
    return out;
}

} // namespace

void ExtraSettings::parse(std::string_view text, std::vector<std::string>& problems) {
    lines_.clear();
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // The test for npos is needed: npos + 1 wraps to 0, and the loop would take the same text
        // for ever. A final newline adds no empty line, so "a=1\n" gives one line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++number;
        Line line{std::string(raw), {}, {}};
        const std::string_view content = trim(raw);
        // A comment mark counts only at the start of a line: "port = 5 # x" has the value "5 # x".
        if (!content.empty() && content[0] != '#' && content[0] != ';') {
            const auto equals = content.find('=');
            const std::string_view key = equals == std::string_view::npos ? std::string_view{} : trim(content.substr(0, equals));
            if (equals == std::string_view::npos)
                problems.push_back("line " + std::to_string(number) + ": no '=' in " + quoted(content) + ", ignored");
            else if (key.empty())
                problems.push_back("line " + std::to_string(number) + ": no key before '=' in " + quoted(content) + ", ignored");
            else {
                line.key = std::string(key);
                // Only the first '=' divides: "a = b=c" gives "b=c". "a =" gives an empty value
                // that still counts as present, so get returns it and not the fallback.
                line.value = std::string(trim(content.substr(equals + 1)));
            }
        }
        lines_.push_back(std::move(line));
    }
}

std::string ExtraSettings::text() const {
    std::string out;
    for (const Line& line : lines_) {
        // Settings are rebuilt from key and value, so "port=5" comes back as "port = 5".
        out += line.key.empty() ? line.raw : line.key + " = " + line.value;
        out += '\n';
    }
    return out;
}

// The pointer leads into the list and must not be kept across a parse or set, which may move the
// lines.
const ExtraSettings::Line* ExtraSettings::find(std::string_view key) const {
    // The last line of a key wins, as a reader going down the file would take it.
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->key == key) return &*it;
    return nullptr;
}

bool ExtraSettings::contains(std::string_view key) const { return find(key) != nullptr; }

std::string ExtraSettings::get(std::string_view key, std::string_view fallback) const {
    const Line* line = find(key);
    return line ? line->value : std::string(fallback);
}

void ExtraSettings::set(std::string_view key, std::string_view value) {
    // Searches from the end as find does, so the line changed is the one that is read. With "a =
    // 1" and "a = 2", setting 3 leaves the first line alone.
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
        if (it->key == key) {
            it->value = std::string(value);
            return;
        }
    }
    lines_.push_back({{}, std::string(key), std::string(value)});
}

void ExtraSettings::setDouble(std::string_view key, double value) {
    char text[32];
    // Keeps six significant digits: 0.1234567 is stored as 0.123457.
    std::snprintf(text, sizeof text, "%.6g", value);
    set(key, text);
}

bool ExtraSettings::getBool(std::string_view key, bool fallback, std::vector<std::string>& problems) const {
    const Line* line = find(key);
    if (!line) return fallback;
    if (line->value == "1" || line->value == "true" || line->value == "on") return true;
    if (line->value == "0" || line->value == "false" || line->value == "off") return false;
    problems.push_back(std::string(key) + ": " + quoted(line->value) + " is not 0 or 1; " +
                       (fallback ? "1" : "0") + " used");
    return fallback;
}

int64_t ExtraSettings::getInt(std::string_view key, int64_t fallback, int64_t low, int64_t high,
                              std::vector<std::string>& problems) const {
    const Line* line = find(key);
    if (!line) return fallback;
    int64_t value = 0;
    const char* first = line->value.data();
    const char* last = first + line->value.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The end check rejects "12abc", where parsing stops early; overflow and an empty value arrive
    // as an error. Both limits are allowed values.
    if (error != std::errc{} || end != last || value < low || value > high) {
        problems.push_back(std::string(key) + ": " + quoted(line->value) + " is not a whole number in " +
                           std::to_string(low) + ".." + std::to_string(high) + "; " +
                           std::to_string(fallback) + " used");
        return fallback;
    }
    return value;
}

double ExtraSettings::getDouble(std::string_view key, double fallback, double low, double high,
                                std::vector<std::string>& problems) const {
    const Line* line = find(key);
    if (!line) return fallback;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    const double value = std::strtod(line->value.c_str(), &end);
    // An empty value needs its own test, because its end pointer also rests on the terminator. NaN
    // would pass both range comparisons, hence isfinite.
    if (line->value.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < low ||
        value > high) {
        char range[96];
        std::snprintf(range, sizeof range, " is not a number in %g..%g; %g used", low, high, fallback);
        problems.push_back(std::string(key) + ": " + quoted(line->value) + range);
        return fallback;
    }
    return value;
}

void reportExtraSettingsProblems(const std::vector<std::string>& problems, const char* path) {
    for (const std::string& problem : problems) std::fprintf(stderr, "%s: %s\n", path, problem.c_str());
}

namespace {

// A file that was at the name but was not read (not a regular file, too large, unreadable):
// the save leaves it as it is rather than replace what was never seen.
bool refusedAtLoad = false;

// The default case reads errno, so this must be called before another call can change it.
const char* refusal(SmallFileRead result) {
    switch (result) {
    case SmallFileRead::notRegular: return "not a regular file";
    case SmallFileRead::tooLarge: return "larger than 1 MiB";
    default: return std::strerror(errno);
    }
}

} // namespace

bool loadExtraSettings(const char* path) {
    std::vector<std::string> problems;
    std::string text;
    const SmallFileRead result = readSmallFile(path, kExtraSettingsLimit, text);
    // A missing file is no refusal, so the first save may create it.
    refusedAtLoad = result != SmallFileRead::read && result != SmallFileRead::missing;
    if (refusedAtLoad)
        std::fprintf(stderr, "%s: not read (%s); the defaults are used and the file is left as it is\n", path,
                     refusal(result));
    // Parsing an empty text after a failed read clears whatever an earlier load left.
    extraSettings.parse(result == SmallFileRead::read ? text : std::string(), problems);
    reportExtraSettingsProblems(problems, path);
    return result == SmallFileRead::read;
}

bool saveExtraSettings(const char* path) {
    const std::string text = extraSettings.text();
    if (refusedAtLoad) {
        if (!text.empty()) std::fprintf(stderr, "%s: not saved: the file there was not read at start\n", path);
        return false;
    }
    // Nothing set and no file yet: nothing to keep, so no empty file appears beside the record.
    struct stat existing;
    // lstat looks at the name itself, so a link with no target counts as existing. Errors other
    // than ENOENT go on to the save, which reports its failure.
    if (text.empty() && ::lstat(path, &existing) != 0 && errno == ENOENT) return true;
    if (replaceFile(path, text.data(), text.size())) return true;
    std::fprintf(stderr, "%s: not saved: %s\n", path, std::strerror(errno));
    return false;
}

} // namespace kv
