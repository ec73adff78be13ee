// End to end: the real program, started in a temporary working folder with a runtime
// folder of its own, on the offscreen platform, and closed by a signal.

#include "AppTestSupport.h"
#include "ProgramProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

using test::Program;
using test::waitFor;

// The program is up once its controller has finished starting: the trace file then holds
// the marker " cr1\n" (the single-instance endpoint and the trace file appear earlier).
bool waitUntilRunning(const test::Workplace& place) {
    // Both conditions are polled until the deadline, and false comes back when it passes. A trace
    // caught half written merely lacks the marker, and the next round reads the whole file again.
    return waitFor([&] {
        if (!fs::exists(place.runtime() / "Kalvendor.socket")) return false;
        const Bytes trace = test::readFile(place.work() / "dtrace.txt");
        return std::string(trace.begin(), trace.end()).find(" cr1\n") != std::string::npos;
    });
}

// The rectangle is left, top, right and bottom as 32-bit values at offsets 32, 36, 40 and 44.
// Callers check the file size first, since the read needs 48 bytes.
std::vector<int32_t> rectIn(const Bytes& file) {
    std::vector<int32_t> r;
    for (int i = 0; i < 4; ++i) r.push_back(test::fieldAt<int32_t>(file, 32 + 4 * i));
    return r;
}

// Builds a full-length record that is zero except for the fields set here; rect must hold four
// values. The nonzero sample rate and the link device of -1 keep the start free of the message
// boxes that the signal tests provoke on purpose.
Bytes validRecord(std::vector<int32_t> rect, uint8_t maximized) {
    Bytes b(936, 0);
    test::putField<int32_t>(b, 0, 936);
    test::putField<int32_t>(b, 4, 115);
    for (int i = 0; i < 4; ++i) test::putField<int32_t>(b, 32 + 4 * i, rect[i]);
    test::putField<uint8_t>(b, 893, maximized);
    test::putField<int32_t>(b, 20, 14070000);
    test::putField<int32_t>(b, 216, 48000);  // sampleRate
    test::putField<int32_t>(b, 168, -1);     // no receiver link device
    return b;
}

struct CloseCase {
    int signal;
    const char* name;
};

// GoogleTest finds this function by argument lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class ProgramClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ProgramClose, FreshStartSavesTheDefaultsAndTheWindowRectangle) {
    test::Workplace place;
    // Forty bytes is also a multiple of five, so the length check below could not reveal
    // leftovers; the count of 'x' does.
    test::writeFile(place.work() / "dtrace.txt", Bytes(40, 'x'));
    Program program(place.work(), place.runtime());
    ASSERT_TRUE(waitUntilRunning(place));
    program.signal(GetParam().signal);
    // wait gives a negative number for a death by signal, so 0 means the program handled the
    // signal and ended by itself. The settings file is read only after this, as it is saved on the
    // way out.
    ASSERT_EQ(program.wait(), 0);

    const Bytes file = test::readFile(place.work() / "Kalvendor.ini");
    ASSERT_EQ(file.size(), 936u);
    EXPECT_EQ(test::fieldAt<int32_t>(file, 0), 936);
    EXPECT_EQ(test::fieldAt<int32_t>(file, 4), 115);
    // The 34 values take 68 bytes, from offset 248 up to 315.
    const int16_t bands[34] = {511, 510, 379, 161, 110, 70, 54, 41, 31, 23, 19, 15, 12, 11, 9, 8, 7,
                               6,   5,   4,   4,   3,  3,  2,  2,  1,  1,  1,  0,  0,  0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(file.data() + 248, bands, sizeof bands), 0);
    EXPECT_EQ(std::string(file.begin() + 864, file.begin() + 874), " -I 1 -O 2");
    EXPECT_EQ(test::fieldAt<int32_t>(file, 28), 0) << "the first start is over: configureAtStart is cleared";
    EXPECT_EQ(rectIn(file), (std::vector<int32_t>{50, 50, 800, 600}));
    EXPECT_EQ(test::fieldAt<uint8_t>(file, 893), 0);
    // The trace file is rewritten at start and holds nothing but five-byte markers.
    const Bytes trace = test::readFile(place.work() / "dtrace.txt");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 'x'), 0) << "the earlier trace is gone";
    EXPECT_EQ(trace.size() % 5, 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramClose,
                         ::testing::Values(CloseCase{SIGTERM, "Sigterm"}, CloseCase{SIGINT, "Sigint"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlacementCase {
    const char* name;
    std::vector<int32_t> saved;
    uint8_t maximized;
    std::vector<int32_t> expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class ProgramPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ProgramPlacement, WindowOpensAtTheSavedPlaceAndSavesItAgain) {
    const PlacementCase& c = GetParam();
    test::Workplace place;
    test::writeFile(place.work() / "Kalvendor.ini", validRecord(c.saved, c.maximized));
    Program program(place.work(), place.runtime());
    ASSERT_TRUE(waitUntilRunning(place));
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0);
    const Bytes file = test::readFile(place.work() / "Kalvendor.ini");
    ASSERT_EQ(file.size(), 936u);
    EXPECT_EQ(rectIn(file), c.expected);
    // For the maximized case the rectangle must also come back as 100, 100, 700, 500: the file
    // keeps the normal place beside the flag, not the enlarged one.
    EXPECT_EQ(test::fieldAt<uint8_t>(file, 893), c.maximized);
    EXPECT_EQ(test::fieldAt<int32_t>(file, 20), 14070000) << "the other fields come back as they were";
}

// The smallest accepted window is 300 by 200. 309 - 10 = 299 is too narrow and 209 - 10 = 199 too
// low, and both fall back to the default rectangle; 320 - 20 = 300 and 230 - 30 = 200 are kept.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, ProgramPlacement,
    ::testing::Values(PlacementCase{"Kept", {100, 120, 900, 720}, 0, {100, 120, 900, 720}},
                      PlacementCase{"Narrow299", {10, 10, 309, 410}, 0, {50, 50, 800, 600}},
                      PlacementCase{"Low199", {10, 10, 410, 209}, 0, {50, 50, 800, 600}},
                      PlacementCase{"Smallest300x200", {20, 30, 320, 230}, 0, {20, 30, 320, 230}},
                      PlacementCase{"Maximized", {100, 100, 700, 500}, 1, {100, 100, 700, 500}}),
    [](const auto& info) { return std::string(info.param.name); });

bool traceHolds(const test::Workplace& place, const char* marker) {
    const Bytes trace = test::readFile(place.work() / "dtrace.txt");
    return std::string(trace.begin(), trace.end()).find(marker) != std::string::npos;
}

// A termination signal while a message box is open answers the box, closes the window as
// "E&xit" does and saves; the box must not be freed under its own loop, nor the controller
// under the handler that asked.
struct OpenBoxCase {
    const char* name;
    Bytes record;
    // A trace marker written before the box opens. It shows only that the box is near, so the test
    // pauses after seeing it.
    const char* markerBeforeBox;
};

void PrintTo(const OpenBoxCase& c, std::ostream* out) { *out << c.name; }

class ProgramSignalWithBox : public ::testing::TestWithParam<OpenBoxCase> {};

TEST_P(ProgramSignalWithBox, ClosesTheBoxThenTheWindowAndSaves) {
    const OpenBoxCase& c = GetParam();
    test::Workplace place;
    test::writeFile(place.work() / "Kalvendor.ini", c.record);
    Program program(place.work(), place.runtime());
    ASSERT_TRUE(waitFor([&] { return traceHolds(place, c.markerBeforeBox); }));
    // A signal that came before the box would close the program without exercising the nested
    // message loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the box is up by now
    program.signal(SIGTERM);
    // A box loop that never ended would show here as -1000, after the deadline.
    ASSERT_EQ(program.wait(), 0);
    const Bytes file = test::readFile(place.work() / "Kalvendor.ini");
    ASSERT_EQ(file.size(), 936u) << "the settings of the run are saved";
    EXPECT_EQ(test::fieldAt<int32_t>(file, 0), 936);
    EXPECT_TRUE(traceHolds(place, " cr4\n")) << "the controller was torn down as by Exit";
}

// Eight bytes whose size field still says 936. The saved file must have grown to full length,
// which proves that the exit path wrote it.
Bytes headerOnlyRecord() {
    Bytes b(8, 0);
    test::putField<int32_t>(b, 0, 936);
    test::putField<int32_t>(b, 4, 115);
    return b;
}

// The valid sample rate lets the controller finish starting, so the box comes later than in the
// header-only case.
Bytes recordWithUnusableLinkDevice() {
    Bytes b = validRecord({100, 120, 900, 720}, 0);
    test::putField<double>(b, 192, 1.0);   // iqGain
    test::putField<int32_t>(b, 168, 99);   // the receiver link on a device that does not exist
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ProgramSignalWithBox,
    ::testing::Values(
        // Sample rate 0: "Format not supported" while the controller is being built.
        OpenBoxCase{"FormatNotSupported", headerOnlyRecord(), " ao1\n"},
        // "Q210 not found, verify USB connection", asked from the controller's timer.
        OpenBoxCase{"ReceiverNotFound", recordWithUnusableLinkDevice(), " cr1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The save at exit fails (a full disk): the user is told once on standard error, and the
// previous file stays as it was.
TEST(ProgramSave, FailedSaveAtExitIsToldOnStandardError) {
    test::Workplace place;
    const Bytes saved = validRecord({100, 120, 900, 720}, 0);
    test::writeFile(place.work() / "Kalvendor.ini", saved);
    const fs::path errors = place.root() / "stderr.txt";
    test::ProgramLimits limits;
    // 400 bytes is less than the 936 of a record, so the save fails with "File too large". The
    // limit holds for the trace as well, which must reach its start marker within 80 markers of
    // five bytes.
    limits.fileSizeLimit = 400;
    limits.errors = errors;
    Program program(place.work(), place.runtime(), {}, limits);
    ASSERT_TRUE(waitUntilRunning(place));
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0);
    // The old record survives whole, which a save that truncated the file in place could not
    // achieve.
    EXPECT_EQ(test::readFile(place.work() / "Kalvendor.ini"), saved);
    const Bytes text = test::readFile(errors);
    const std::string said(text.begin(), text.end());
    const std::string line = "Kalvendor: Kalvendor.ini could not be written (File too large)";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    // The second search begins one character after the first hit, so it finds only a repetition.
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "told once";
}

// A "Kalvendor.ini" that is a folder cannot be replaced: the first start's save is told in
// a box, which a termination signal closes unseen, so the failed save at exit is told on
// standard error; the folder stays.
TEST(ProgramSave, SettingsFileThatIsAFolderIsToldOnStandardError) {
    test::Workplace place;
    fs::create_directory(place.work() / "Kalvendor.ini");
    const fs::path errors = place.root() / "stderr.txt";
    test::ProgramLimits limits;
    limits.errors = errors;
    Program program(place.work(), place.runtime(), {}, limits);
    // Any moment after the start has claimed its endpoint will do.
    ASSERT_TRUE(waitFor([&] { return fs::exists(place.runtime() / "Kalvendor.socket"); }));
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0);
    EXPECT_TRUE(fs::is_directory(place.work() / "Kalvendor.ini"));
    const Bytes text = test::readFile(errors);
    const std::string said(text.begin(), text.end());
    EXPECT_NE(said.find("Kalvendor: Kalvendor.ini could not be written (Is a directory)"), std::string::npos) << said;
}

// Comparing content alone would miss a file rewritten with the same bytes, so the modification
// time counts too, down to the nanosecond.
struct FileStamp {
    Bytes content;
    timespec modified{};
    bool operator==(const FileStamp& o) const {
        return content == o.content && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const fs::path& path) {
    FileStamp s{test::readFile(path)};
    struct stat st;
    // When stat fails the time stays zero. A file missing at the first stamp and created before
    // the second therefore compares unequal.
    if (::stat(path.c_str(), &st) == 0) s.modified = st.st_mtim;
    return s;
}

TEST(ProgramInstances, SecondStartLeavesEveryFileAloneAndExitsWithZero) {
    test::Workplace place;
    Program first(place.work(), place.runtime());
    ASSERT_TRUE(waitUntilRunning(place));
    const FileStamp ini = stampOf(place.work() / "Kalvendor.ini");
    const FileStamp trace = stampOf(place.work() / "dtrace.txt");

    // In the same folder, and in an empty one; the second start says why it ends.
    fs::create_directory(place.root() / "other");
    const fs::path said = place.root() / "second.out";
    // Instances meet through the socket in the runtime folder, not through the working folder.
    // That is why the third start, from another folder but with the same runtime folder, must give
    // way too.
    Program second(place.work(), place.runtime(), {}, {}, said);
    EXPECT_EQ(second.wait(), 0);
    const Bytes line = test::readFile(said);
    EXPECT_EQ(std::string(line.begin(), line.end()),
              "Kalvendor is already running; its window was brought to the front.\n");
    Program third(place.root() / "other", place.runtime());
    EXPECT_EQ(third.wait(), 0);

    // Compared while the first program still runs, because its own save at exit would change the
    // settings file.
    EXPECT_TRUE(stampOf(place.work() / "Kalvendor.ini") == ini);
    EXPECT_TRUE(stampOf(place.work() / "dtrace.txt") == trace);
    EXPECT_TRUE(fs::is_empty(place.root() / "other"));

    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0);
}

TEST(ProgramInstances, StaleEndpointOfACrashedRunDoesNotBlockTheStart) {
    test::Workplace place;
    const std::string path = (place.runtime() / "Kalvendor.socket").string();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind creates the socket file and closing the descriptor does not remove it. What remains is
    // a name that nobody listens on, as after a crash.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    Program program(place.work(), place.runtime());
    // The socket file exists from the outset here and says nothing about the start, so the trace
    // file is awaited instead. It appears early, so the signal may arrive while the controller is
    // still being built.
    ASSERT_TRUE(waitFor([&] { return fs::exists(place.work() / "dtrace.txt"); })) << "the program did not start";
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(test::readFile(place.work() / "Kalvendor.ini").size(), 936u);
    EXPECT_FALSE(fs::exists(path)) << "the endpoint goes with the program";
}

TEST(ProgramInstances, KilledRunKeepsThePreviousSettingsFile) {
    test::Workplace place;
    const Bytes saved = validRecord({100, 120, 900, 720}, 0);
    test::writeFile(place.work() / "Kalvendor.ini", saved);
    Program program(place.work(), place.runtime());
    ASSERT_TRUE(waitUntilRunning(place));
    program.signal(SIGKILL);
    // SIGKILL cannot be handled, so no save at exit takes place. The unchanged file also shows
    // that starting up does not rewrite the settings.
    EXPECT_EQ(program.wait(), -SIGKILL);
    EXPECT_EQ(test::readFile(place.work() / "Kalvendor.ini"), saved);
}

// Without a window nobody can press a box's button: the first start's failed save, told in
// a box, goes to standard error and the program runs on until it is told to end.
TEST(ProgramHeadless, ABoxIsToldOnStandardErrorAndTheProgramRunsOn) {
    test::Workplace place;
    fs::create_directory(place.work() / "Kalvendor.ini");
    const fs::path errors = place.root() / "stderr.txt";
    test::ProgramLimits limits;
    limits.errors = errors;
    Program program(place.work(), place.runtime(), {{"--headless"}, {{"DISPLAY", ""}}}, limits);
    const std::string told = "Kalvendor: Kalvendor: Kalvendor.ini could not be written (Is a directory): the "
                             "settings of this run are not saved.";
    const auto said = [&] {
        const Bytes text = test::readFile(errors);
        return std::string(text.begin(), text.end());
    };
    EXPECT_TRUE(waitFor([&] { return said().find(told) != std::string::npos; })) << said();
    // Still running: the box did not keep it waiting, nor end it.
    EXPECT_TRUE(fs::exists(place.runtime() / "Kalvendor.socket"));
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

} // namespace
} // namespace kv
