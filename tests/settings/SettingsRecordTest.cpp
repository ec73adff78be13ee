/*
 * Exercises loading and saving of the settings record through real files in a temporary folder and
 * through the global `settings` object. Most load tests patch a hand-built 936-byte image at fixed
 * offsets, write it as Kalvendor.ini, call loadSettings and compare the live record or the file
 * with it. A true result means the file was accepted; false means the defaults were taken and,
 * where the folder allows it, written out. The save tests start from a load, change fields, then
 * check both the bytes on disk and the names left in the folder. All of them share one global
 * record and one relative file name, so each needs its own working folder and a zeroed record
 * first.
 */
#include "settings/SettingsRecord.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace kv {
namespace {

using Bytes = std::vector<unsigned char>;

// Callers name T explicitly, because it fixes how many bytes are written: put<int32_t> covers 4,
// put<double> 8. memcpy avoids alignment and aliasing trouble at arbitrary offsets. There is no
// bounds check, so offset + sizeof(T) must stay within the vector.
template <class T>
void put(Bytes& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <class T>
T get(const Bytes& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The default record as the file format defines it, byte by byte (written out here
// independently of setDefaults).
Bytes defaultFileImage() {
    // The zero fill supplies every field not set below, and any padding, so the image can be
    // compared byte for byte.
    Bytes b(936, 0);
    put<int32_t>(b, 0, 936);
    put<int32_t>(b, 4, 115);
    put<int32_t>(b, 8, -1);
    put<int32_t>(b, 12, 1);
    put<int32_t>(b, 16, 7000000);
    put<int32_t>(b, 20, 7000000);
    put<int32_t>(b, 24, 6995000);
    put<int32_t>(b, 28, 1);
    // Five rectangles of four ints each, at 32, 48, 64, 80 and 96, all with the same default.
    for (size_t rect = 32; rect <= 96; rect += 16) {
        put<int32_t>(b, rect, 50);
        put<int32_t>(b, rect + 4, 50);
        put<int32_t>(b, rect + 8, 800);
        put<int32_t>(b, rect + 12, 600);
    }
    put<int32_t>(b, 120, 3000);
    put<int32_t>(b, 148, 1);
    put<int32_t>(b, 152, 1);
    put<int32_t>(b, 168, -1);
    put<double>(b, 192, 1.0);
    put<int32_t>(b, 212, 2);
    put<int32_t>(b, 216, 48000);
    put<int32_t>(b, 220, 128);
    put<int32_t>(b, 224, 2);
    put<double>(b, 240, 0.5);
    // 34 values of 2 bytes fill offsets 248 to 315.
    const int16_t bands[34] = {511, 510, 379, 161, 110, 70, 54, 41, 31, 23, 19, 15, 12, 11, 9, 8, 7,
                               6,   5,   4,   4,   3,  3,  2,  2,  1,  1,  1,  0,  0,  0, 0, 0, 0};
    std::memcpy(b.data() + 248, bands, sizeof bands);
    put<int32_t>(b, 852, -1);
    put<int32_t>(b, 856, -1);
    put<int32_t>(b, 860, -1);
    // The characters " -I 1 -O 2" without a terminator; the zero fill after them ends the string.
    const unsigned char text[] = {0x20, 0x2D, 0x49, 0x20, 0x31, 0x20, 0x2D, 0x4F, 0x20, 0x32};
    std::memcpy(b.data() + 864, text, sizeof text);
    put<int32_t>(b, 904, 10);
    return b;
}

// A file that cannot be opened yields an empty vector, so a missing file shows up as a failed size
// or content comparison.
Bytes readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and a
// following loadSettings sees the complete file. Existing content is truncated first.
void writeFile(const char* path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Directory iteration has no defined order; sorting lets callers compare with a fixed list.
std::vector<std::string> namesInFolder() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Copies the raw object bytes, padding included, so a comparison with a file covers the whole
// record and not just named fields.
Bytes liveRecord() {
    Bytes b(sizeof settings);
    std::memcpy(b.data(), &settings, sizeof settings);
    return b;
}

// Each test starts as a process does: the live record all zero, in an empty folder.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { std::memset(&settings, 0, sizeof settings); }
    // Constructed before SetUp runs and destroyed after the test body, so relative names resolve
    // inside the temporary folder throughout the test.
    test::TempFolder folder;
};

TEST_F(SettingsFile, FreshStartWritesTheDefaultRecord) {
    EXPECT_FALSE(loadSettings());
    const Bytes file = readFile("Kalvendor.ini");
    ASSERT_EQ(file.size(), 936u);
    EXPECT_EQ(get<int32_t>(file, 0), 936);
    EXPECT_EQ(get<int32_t>(file, 4), 115);
    EXPECT_EQ(get<int32_t>(file, 28), 1) << "configureAtStart";
    // The explicit length 12 is needed because the literal contains NULs; it checks the ten
    // characters and two zero bytes after them.
    EXPECT_EQ(std::string(file.begin() + 864, file.begin() + 876), std::string(" -I 1 -O 2\0\0", 12));
    const Bytes expected = defaultFileImage();
    // Comparing byte by byte names the first wrong offset, which a comparison of whole vectors
    // would not do as readably.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(file[i], expected[i]) << "byte " << i;
    EXPECT_EQ(liveRecord(), expected);
}

TEST_F(SettingsFile, ForeignHeaderIsReplacedByDefaults) {
    struct Case {
        int32_t size;
        int32_t version;
    };
    // Each pair departs from the accepted 936/115 in exactly one number, so neither check can hide
    // behind the other.
    for (Case c : {Case{936, 114}, Case{935, 115}, Case{0, 115}, Case{936, 0}, Case{1872, 115}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " version " << c.version);
        std::memset(&settings, 0, sizeof settings);
        Bytes old = defaultFileImage();
        put<int32_t>(old, 0, c.size);
        put<int32_t>(old, 4, c.version);
        // A frequency other than the default 7000000 marks the old file; if it were accepted,
        // tunedHz would read 14070000.
        put<int32_t>(old, 20, 14070000);
        writeFile("Kalvendor.ini", old);
        EXPECT_FALSE(loadSettings());
        EXPECT_EQ(settings.tunedHz, 7000000) << "the earlier settings are lost";
        EXPECT_EQ(readFile("Kalvendor.ini"), defaultFileImage());
    }
}

TEST_F(SettingsFile, EightByteFileIsAcceptedWithEveryOtherFieldZero) {
    Bytes header(8);
    put<int32_t>(header, 0, 936);
    put<int32_t>(header, 4, 115);
    writeFile("Kalvendor.ini", header);
    EXPECT_TRUE(loadSettings());
    // The default here is 48000, so 0 shows that an accepted short file is not filled up with
    // defaults. The zero comes from SetUp, as the file ends after the header.
    EXPECT_EQ(settings.sampleRate, 0);
    EXPECT_EQ(settings.soundOutDevices[2], 0);
    EXPECT_EQ(settings.configureAtStart, 0);
    EXPECT_EQ(readFile("Kalvendor.ini").size(), 8u) << "an accepted file is not rewritten at load";
}

// A damaged file with a valid header: each field outside the range the program can use
// takes its default at load; the others keep their values.
TEST_F(SettingsFile, UnusableFieldsTakeTheirDefaultsAtLoad) {
    struct Case {
        const char* name;
        size_t offset;
        double value;  // stored as the field's type
        bool isDouble;
        double loaded;
    };
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Each row damages one field of the default image. For example, offset 32 is the main window's
    // left edge: with INT_MIN there and right at 800, right minus left exceeds the int range, and
    // left must come back as 50. Rows whose loaded value equals the stored one, such as
    // bandwidthHz 7000, guard against checks that are too strict. A double holds every int32_t
    // exactly, so one table serves both types.
    const Case cases[] = {
        {"window right beyond any screen", 40, 32767 + 50.0, false, 800},
        {"window width that overflows", 32, -2147483647.0 - 1, false, 50},
        {"level trace bottom", 60, 1e9, false, 600},
        {"inputMode", 12, 7, false, 1},
        {"mode at INT_MIN", 212, -2147483647.0 - 1, false, 2},
        {"mode 10", 212, 10, false, 2},
        {"bandwidthHz at INT_MAX", 120, 2147483647.0, false, 3000},
        {"bandwidthHz 0", 120, 0, false, 3000},
        {"bandwidthHz 7000 has no item but works", 120, 7000, false, 7000},
        {"tuningStepHz 2000 has no item but works", 904, 2000, false, 2000},
        {"tuningStepHz negative", 904, -5, false, 10},
        {"sampleRate 0 is refused later, with a message", 216, 0, false, 0},
        {"sampleRate negative", 216, -48000, false, 48000},
        {"tunedHz near INT_MAX", 20, 2147483000.0, false, 7000000},
        {"ifGain", 224, 4, false, 2},
        {"attenuator", 232, -1, false, 0},
        {"antenna", 172, 2, false, 0},
        {"iqSampleDelay", 184, 3, false, 0},
        {"agcMode", 908, -2, false, 0},
        {"outputSelect", 900, 5, false, 0},
        {"outputLevel", 928, 3, false, 0},
        {"soundOutDevices[2] below none", 168, -7, false, -1},
        {"iqGain nan", 192, nan, true, 1.0},
        {"iqGain inf", 192, inf, true, 1.0},
        {"iqGain 1e308", 192, 1e308, true, 1.0},
        {"iqGain in range", 192, 1.02, true, 1.02},
        {"iqPhaseDeg nan", 200, nan, true, 0.0},
        {"iqPhaseDeg -inf", 200, -inf, true, 0.0},
        {"iqPhaseDeg in range", 200, 1.5, true, 1.5},
        {"referenceTrimHz nan", 920, nan, true, 0.0},
        {"referenceTrimHz 1e308", 920, 1e308, true, 0.0},
        {"referenceTrimHz in range", 920, 60.0, true, 60.0},
        {"volume nan", 240, nan, true, 0.5},
        {"volume above 1", 240, 7.0, true, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(&settings, 0, sizeof settings);
        Bytes file = defaultFileImage();
        // The branch also keeps nan and inf away from the integer cast, where converting them
        // would be undefined.
        if (c.isDouble) put<double>(file, c.offset, c.value);
        else put<int32_t>(file, c.offset, static_cast<int32_t>(c.value));
        writeFile("Kalvendor.ini", file);
        EXPECT_TRUE(loadSettings());
        const Bytes live = liveRecord();
        if (c.isDouble) EXPECT_EQ(get<double>(live, c.offset), c.loaded);
        else EXPECT_EQ(get<int32_t>(live, c.offset), static_cast<int32_t>(c.loaded));
        const size_t size = c.isDouble ? 8 : 4;
        // Everything outside the patched 4 or 8 bytes must equal the file, so repairing one field
        // may not disturb its neighbours.
        for (size_t i = 0; i < file.size(); ++i) {
            if (i >= c.offset && i < c.offset + size) continue;
            ASSERT_EQ(live[i], file[i]) << "byte " << i << " stays";
        }
    }
}

TEST_F(SettingsFile, LongFileContributesItsFirstRecordAndShrinksAtTheNextSave) {
    Bytes file = defaultFileImage();
    put<int32_t>(file, 20, 14070000);
    // Appends 264 bytes of 0xAB after the 936-byte record.
    file.resize(1200, 0xAB);
    writeFile("Kalvendor.ini", file);
    EXPECT_TRUE(loadSettings());
    EXPECT_EQ(settings.tunedHz, 14070000);
    EXPECT_EQ(settings.outputLevel, 0) << "bytes beyond the record are ignored";
    saveSettings();
    EXPECT_EQ(readFile("Kalvendor.ini").size(), 936u);
}

TEST_F(SettingsFile, SaveWritesTheLiveRecordRaw) {
    // The folder is empty, so this fills the record with defaults, including the size and version
    // that the reload below needs in order to accept the file.
    loadSettings();
    settings.mainWindowRect[0] = 120;
    settings.mainWindowRect[3] = 777;
    settings.mainWindowMaximized = 1;
    settings.volume = 0.25;
    settings.configureAtStart = 0;
    std::strcpy(settings.waveDirectory, "/home/op/waves");
    saveSettings();
    EXPECT_EQ(readFile("Kalvendor.ini"), liveRecord());

    EXPECT_TRUE(saveSettingsAs("memory.ini"));
    EXPECT_EQ(readFile("memory.ini"), liveRecord());
    EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"Kalvendor.ini", "memory.ini"})) << "no temporary file is left";
    EXPECT_FALSE(saveSettingsAs("no/such/folder/memory.ini"));

    // Clearing the record proves that the values checked next come from the file and not from
    // memory.
    std::memset(&settings, 0, sizeof settings);
    EXPECT_TRUE(loadSettings());
    EXPECT_EQ(settings.mainWindowRect[3], 777);
    EXPECT_EQ(settings.volume, 0.25);
    EXPECT_STREQ(settings.waveDirectory, "/home/op/waves");
}

// A write that stops half-way (here: a file size limit, as a full disk would) must not
// leave a truncated record behind, which the next start would accept as valid.
TEST_F(SettingsFile, FailedWriteKeepsThePreviousFile) {
    loadSettings();
    const Bytes previous = readFile("Kalvendor.ini");
    settings.tunedHz = 14070000;

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; with it ignored, a write past the limit fails with an
    // error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit drops, to 100 of the 936 bytes. The hard limit stays, so the old value
    // can be restored without privileges.
    limit.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked after the limit is lifted, since test output redirected to a
    // file would fall under the same limit.
    bool written = saveSettingsAs("Kalvendor.ini");
    saveSettings();
    // The limit goes back before the signal handler, so that no write in between can raise a fatal
    // SIGXFSZ.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written) << "a partial write is a failure";
    // The previous file holds 7000000 and the live record 14070000, so equality shows that neither
    // save replaced it.
    EXPECT_EQ(readFile("Kalvendor.ini"), previous);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"Kalvendor.ini"}) << "no temporary file is left";
}

TEST_F(SettingsFile, UnwritableFolderRunsOnTheRecordInMemory) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    // Read and execute allow the folder to be listed and entered, but no file can be created in
    // it.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(loadSettings());
    EXPECT_EQ(settings.recordSize, 936) << "defaults in memory";
    saveSettings();
    // Write permission returns before the fixture ends, because TempFolder could not delete
    // entries from a read-only folder.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(std::filesystem::exists("Kalvendor.ini"));
}

// A link planted beside the settings file, under a name the save could use, is never
// written through, and the settings file stays a regular file of the program's own.
TEST_F(SettingsFile, SaveNeverWritesThroughAPlantedLink) {
    loadSettings();
    std::ofstream("victim") << "not yours";
    std::filesystem::create_symlink("victim", "Kalvendor.ini.new");
    settings.tunedHz = 14070000;
    saveSettings();
    std::ifstream victim("victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "not yours");
    // is_symlink looks at the name itself without following it, so it would notice a link moved
    // into the place of the settings file.
    EXPECT_FALSE(std::filesystem::is_symlink("Kalvendor.ini"));
    // The save must still succeed beside the link: the file has to hold the new frequency, not the
    // one written by the load.
    EXPECT_EQ(readFile("Kalvendor.ini"), liveRecord());
}

// A FIFO named "Kalvendor.ini" would block the start for ever in its open: it counts as no
// file, so the defaults are used and written as a regular file.
TEST_F(SettingsFile, FifoInPlaceOfTheFileCountsAsNoFile) {
    ASSERT_EQ(::mkfifo("Kalvendor.ini", 0600), 0);
    // From here to the join only EXPECT checks are used: an ASSERT would return early and destroy
    // a joinable thread, which calls std::terminate.
    std::thread unblock([] {  // should the open block after all, the test fails, not hangs
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // Opening the write end releases a reader blocked in open. O_NONBLOCK keeps this thread
        // from blocking when a FIFO has no reader, and without O_TRUNC a regular file found here
        // keeps its content.
        int fd = ::open("Kalvendor.ini", O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loadSettings());
    // The bound lies below the thread's 3 seconds, so a load that was released only by the thread
    // fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(settings.tunedHz, 7000000) << "defaults";
    EXPECT_TRUE(std::filesystem::is_regular_file("Kalvendor.ini"));
    EXPECT_EQ(readFile("Kalvendor.ini").size(), 936u);
    unblock.join();
}

} // namespace
} // namespace kv
