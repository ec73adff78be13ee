// The extra settings file: unknown keys, comments and damaged lines survive a load and a
// save; damaged lines and unusable values are reported and change nothing; set values
// survive a restart.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "settings/ExtraSettings.h"
#include "tests/settings/TempFolder.h"

namespace kv {
namespace {

// Checks a settings store that keeps the lines of its file in order, first on local objects parsed
// from strings, then through the global extraSettings with its load and save. Parsing adds a
// message for each damaged line, and the typed getters add to the same kind of list when they fall
// back to the default passed in. The file tests share the one global store, so each loads before
// it looks at values, and each works in a TempFolder so that the settings file starts out absent.
std::string readText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next statement reads it.
void writeText(const char* path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ExtraSettingsTest, UnknownKeysCommentsAndDamagedLinesAreKeptAndOnlyDamagedLinesReported) {
    const std::string file =
        "# listening aids\n"
        "nr.enabled = 1\n"
        "future.option =  some value \n"
        "this line has no equals sign\n"
        " = orphan value\n"
        "\n"
        "udp.port=7400\n";
    ExtraSettings s;
    std::vector<std::string> problems;
    s.parse(file, problems);
    // An ASSERT, because the next lines index both messages.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("line 4"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("line 5"), std::string::npos) << problems[1];

    EXPECT_EQ(s.get("future.option"), "some value");
    EXPECT_TRUE(s.getBool("nr.enabled", false, problems));
    EXPECT_EQ(s.getInt("udp.port", 7355, 1, 65535, problems), 7400);
    EXPECT_FALSE(s.contains("this line has no equals sign"));

    // A known key is rewritten where it stands; a new one goes to the end.
    s.set("udp.port", "7355");
    s.set("udp.host", "127.0.0.1");
    // Spacing around key and value is made uniform even for keys nobody set, as future.option
    // shows, while damaged lines come back exactly, including the leading space of the orphan.
    EXPECT_EQ(s.text(),
              "# listening aids\n"
              "nr.enabled = 1\n"
              "future.option = some value\n"
              "this line has no equals sign\n"
              " = orphan value\n"
              "\n"
              "udp.port = 7355\n"
              "udp.host = 127.0.0.1\n");
}

TEST(ExtraSettingsTest, UnusableValuesGiveTheDefaultWithAMessage) {
    ExtraSettings s;
    std::vector<std::string> problems;
    // All five lines are well formed, so parsing reports nothing. Whether a value is usable is
    // decided only by the getter that asks for it.
    s.parse("a = yes please\nb = 70000\nc = 12abc\nd = nan\ne = 0.25\n", problems);
    ASSERT_TRUE(problems.empty());
    // The default is true here, so the refusal shows in the message count below.
    EXPECT_TRUE(s.getBool("a", true, problems));
    // 70000 is a number but lies above the limit of 65535, so the default is returned, not the
    // nearest bound.
    EXPECT_EQ(s.getInt("b", 7355, 1, 65535, problems), 7355);
    EXPECT_EQ(s.getInt("c", 3, 0, 100, problems), 3);
    EXPECT_EQ(s.getDouble("d", 0.5, 0.0, 1.0, problems), 0.5);
    EXPECT_EQ(problems.size(), 4u);
    EXPECT_EQ(s.getDouble("e", 0.5, 0.0, 1.0, problems), 0.25);
    EXPECT_EQ(s.getInt("missing", 9, 0, 10, problems), 9);
    // Still four: a missing key gives its default silently, since leaving a setting out is no
    // mistake.
    EXPECT_EQ(problems.size(), 4u);
    EXPECT_NE(problems[1].find("\"70000\""), std::string::npos) << problems[1];
}

TEST(ExtraSettingsTest, SurvivesARestartAndAMissingFileStartsEmptyAndStaysAbsentUntilSet) {
    test::TempFolder folder;
    EXPECT_FALSE(loadExtraSettings());
    EXPECT_EQ(extraSettings.text(), "");
    ASSERT_TRUE(saveExtraSettings());  // nothing set: no empty file appears
    EXPECT_FALSE(std::filesystem::exists(kExtraSettingsFile));

    writeText(kExtraSettingsFile, "; kept\nremote.port = 4532\n");
    ASSERT_TRUE(loadExtraSettings());
    extraSettings.setBool("nr.enabled", true);
    extraSettings.setDouble("nr.strength", 0.75);
    ASSERT_TRUE(saveExtraSettings());
    std::vector<std::string> names;  // no file of the save is left beside it
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{kExtraSettingsFile});

    std::vector<std::string> problems;
    // Parsing replaces what the store held, so the values checked below can only have come from
    // the file.
    extraSettings.parse({}, problems);  // the next start begins empty
    ASSERT_TRUE(loadExtraSettings());
    EXPECT_TRUE(extraSettings.getBool("nr.enabled", false, problems));
    EXPECT_EQ(extraSettings.getDouble("nr.strength", 0.5, 0.0, 1.0, problems), 0.75);
    EXPECT_EQ(extraSettings.get("remote.port"), "4532");
    EXPECT_EQ(readText(kExtraSettingsFile), "; kept\nremote.port = 4532\nnr.enabled = 1\nnr.strength = 0.75\n");
}

// What is at the name but is no regular file of at most 1 MiB is not read (nothing waits
// on a FIFO, nothing reads a device without end, a folder throws nothing): the defaults
// are used, a line on standard error names the file, and the save leaves it as it is.
TEST(ExtraSettingsTest, OnlyABoundedRegularFileIsReadAndARefusedOneIsKept) {
    namespace fs = std::filesystem;
    // `read` is what the load must return; `said` decides the save as well: with a message the
    // save must refuse, without one it must succeed. The two size rows sit on either side of the
    // limit: the text after the '#' run is 10 bytes, so limit - 10 + 10 is exactly 1 MiB and is
    // read, while limit + 1 is not.
    const struct {
        const char* name;
        void (*plant)();
        bool read;
        const char* said;  // on standard error; empty: nothing
    } cases[] = {
        {"fifo", [] { ASSERT_EQ(::mkfifo(kExtraSettingsFile, 0600), 0); }, false, "not read (not a regular file)"},
        {"folder", [] { fs::create_directory(kExtraSettingsFile); }, false, "not read (not a regular file)"},
        {"link to /dev/zero", [] { fs::create_symlink("/dev/zero", kExtraSettingsFile); }, false,
         "not read (not a regular file)"},
        {"link to /dev/urandom", [] { fs::create_symlink("/dev/urandom", kExtraSettingsFile); }, false,
         "not read (not a regular file)"},
        {"1 MiB and a byte", [] { writeText(kExtraSettingsFile, std::string(kExtraSettingsLimit + 1, '#')); }, false,
         "not read (larger than 1 MiB)"},
        {"1 MiB", [] { writeText(kExtraSettingsFile, std::string(kExtraSettingsLimit - 10, '#') + "\nnr.x = 1\n"); },
         true, ""},
        {"dangling link", [] { fs::create_symlink("nowhere.ini", kExtraSettingsFile); }, false, ""},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        c.plant();
        // symlink_status looks at the link itself, not its target, so a link replaced by a regular
        // file would show up after the save.
        const auto before = fs::symlink_status(kExtraSettingsFile).type();
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadExtraSettings(), c.read) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        if (*c.said == 0) EXPECT_EQ(said, "") << c.name;
        else EXPECT_NE(said.find(std::string(kExtraSettingsFile) + ": " + c.said), std::string::npos) << c.name << said;
        // Also shows that a load that reads nothing empties the store: the dangling link comes
        // right after the row that set nr.x to 1.
        EXPECT_EQ(extraSettings.get("nr.x"), c.read ? "1" : "") << c.name;

        extraSettings.setBool("nr.enabled", true);
        testing::internal::CaptureStderr();
        const bool saved = saveExtraSettings();
        testing::internal::GetCapturedStderr();
        if (*c.said != 0) {
            EXPECT_FALSE(saved) << c.name;
            EXPECT_EQ(fs::symlink_status(kExtraSettingsFile).type(), before) << c.name << ": left as it is";
        } else {
            // The dangling link counts as a missing file: its load returns false without a
            // message, yet saving works and the value can be read back through the same name.
            EXPECT_TRUE(saved) << c.name;
            EXPECT_NE(readText(kExtraSettingsFile).find("nr.enabled = 1"), std::string::npos) << c.name;
        }
    }
}

} // namespace
} // namespace kv
