// The I/Q recorder and the demodulated output recorder: the dialog, the file it names in
// its folder, Stop and the close box closing a complete file, opening again while it
// records, the roll-over to a new file, blocks that never wait on the GUI thread, raising
// without taking the keyboard focus, a write error told once, and the elapsed time.

#include "recording/WaveRecorder.h"

#include "WavBytes.h"
#include "platform/gui/MessageBox.h"
#include "recording/RecorderPorts.h"
#include "recording/WavFile.h"
#include "resources/dialogs/RecDialog.h"
#include "settings/SettingsRecord.h"
#include "settings/StartDir.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <csignal>
#include <filesystem>
#include <future>
#include <regex>
#include <sys/resource.h>
#include <thread>

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Blocks as the audio thread hands them over, from a thread of their own.
void recordFromThread(WaveRecorder& recorder, int blocks) {
    const Bytes frames = test::countingFrames(2048);
    std::thread audio([&] {
        for (int i = 0; i < blocks; ++i)
            recorder.recordBlock(reinterpret_cast<const int16_t*>(frames.data()), 2048);
    });
    audio.join();
}

struct RecorderCase {
    const char* name;
    WaveRecorder& (*recorder)();
    const char* caption;
    const char* pattern;  // of the file's path
};

const RecorderCase kRecorders[] = {
    {"I/Q", iqRecorder, " Recording wave file", R"(.*/radiowaves/RX20\d{6}h\d\dm\d\ds\d\d_07000000\.wav)"},
    {"output", outputRecorder, " Demodulated signal recorder", R"(.*/receptions/OutRX20\d{6}h\d\dm\d\ds\d\d_07000000\.wav)"},
};

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        setDefaults();
        settings.tunedHz = 7000000;
        startDir = folder.path().string();
        setMessageBoxResponder([this](const MessageBoxRequest& r) {
            boxes.push_back(r.caption + ": " + r.text);
            return int(IDOK);
        });
    }
    void TearDown() override {
        for (const RecorderCase& c : kRecorders) {
            c.recorder().teardown();
            c.recorder().setRollOverLimit(WaveRecorder::kRollOverBytes);
        }
        test::pumpUntil([] { return false; }, 20);
        setMessageBoxResponder({});
        startDir.clear();
    }
    static size_t filesIn(const fs::path& dir) {
        size_t n = 0;
        if (fs::exists(dir))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
        return n;
    }
    test::TempFolder folder;
    std::vector<std::string> boxes;
};

TEST_F(RecorderTest, RecordsIntoItsFolderUntilClosedAndTheFileIsComplete) {
    for (const RecorderCase& c : kRecorders) {
        WaveRecorder& recorder = c.recorder();
        recorder.openRecorder();
        ASSERT_NE(recorder.dialog(), nullptr) << c.name;
        EXPECT_EQ(recorder.dialog()->title(), c.caption);
        const std::string path = recorder.currentPath();
        EXPECT_TRUE(std::regex_match(path, std::regex(c.pattern))) << path;
        EXPECT_EQ(recorder.dialog()->text(kRecorderPath), path);
        EXPECT_TRUE(recorder.isRecording());

        recordFromThread(recorder, 10);
        EXPECT_TRUE(test::pumpUntil([&] { return recorder.dialog()->text(kRecorderElapsed) == " 0:00:00"; }));

        // The I/Q recorder is stopped with its button, the output recorder with the close box.
        if (&recorder == &iqRecorder()) recorder.dialog()->click(kRecorderStop);
        else recorder.dialog()->close();
        EXPECT_EQ(recorder.dialog(), nullptr) << c.name;
        EXPECT_FALSE(recorder.isRecording());
        recordFromThread(recorder, 1);  // a block after the stop goes nowhere

        const Bytes b = test::readBytes(path);
        const auto chunks = test::chunksOf(b);
        ASSERT_EQ(chunks.size(), 3u) << c.name;
        EXPECT_EQ(chunks[1].size, 10u * 8192) << c.name;
        EXPECT_EQ(chunks[2].id, "LIST") << c.name;
        EXPECT_EQ(test::u32At(b, 4), b.size() - 8) << c.name;
    }
    EXPECT_TRUE(boxes.empty());
}

// The two recorders open one below the other, so that neither hides the other.
TEST_F(RecorderTest, TheTwoRecorderDialogsDoNotCoverEachOther) {
    iqRecorder().openRecorder();
    outputRecorder().openRecorder();
    ASSERT_NE(iqRecorder().dialog(), nullptr);
    ASSERT_NE(outputRecorder().dialog(), nullptr);
    const Rect a = iqRecorder().dialog()->windowRect(), b = outputRecorder().dialog()->windowRect();
    EXPECT_TRUE(a.bottom <= b.top || b.bottom <= a.top || a.right <= b.left || b.right <= a.left)
        << a.left << "," << a.top << "," << a.right << "," << a.bottom << " and " << b.left << "," << b.top << ","
        << b.right << "," << b.bottom;
    outputRecorder().stop();
    iqRecorder().stop();
}

TEST_F(RecorderTest, OpeningAgainWhileItRecordsOnlyActivatesTheDialog) {
    WaveRecorder& recorder = iqRecorder();
    recorder.openRecorder();
    const std::string path = recorder.currentPath();
    Dialog* dialog = recorder.dialog();
    recorder.openRecorder();
    EXPECT_EQ(recorder.dialog(), dialog);
    EXPECT_EQ(recorder.currentPath(), path);
    EXPECT_EQ(filesIn(folder.path() / "radiowaves"), 1u);
}

TEST_F(RecorderTest, RollsOverToANewCompleteFileAfterTheLimit) {
    WaveRecorder& recorder = iqRecorder();
    recorder.setRollOverLimit(2 * 8192);
    recorder.openRecorder();
    const std::string first = recorder.currentPath();
    recordFromThread(recorder, 2);
    recordFromThread(recorder, 1);  // passes the limit; within the same second the next free name
    const std::string second = recorder.currentPath();
    ASSERT_NE(second, first);
    EXPECT_TRUE(test::pumpUntil([&] { return recorder.dialog()->text(kRecorderPath) == second; }));
    recordFromThread(recorder, 1);
    recorder.dialog()->click(kRecorderStop);

    const auto a = test::chunksOf(test::readBytes(first));
    const auto b = test::chunksOf(test::readBytes(second));
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(a[1].size, 3u * 8192);
    EXPECT_EQ(a[2].id, "LIST");
    EXPECT_EQ(b[1].size, 8192u);
    EXPECT_EQ(b[2].id, "LIST");
}

TEST_F(RecorderTest, BlocksNeverWaitOnTheGuiThread) {
    // The GUI thread is busy (it handles no messages) while the audio threads record,
    // raise the dialogs and roll over: they carry on regardless.
    iqRecorder().setRollOverLimit(50 * 8192);
    outputRecorder().setRollOverLimit(50 * 8192);
    iqRecorder().openRecorder();
    outputRecorder().openRecorder();
    const Bytes frames = test::countingFrames(2048);
    auto feed = [&](auto& sink) {
        return std::async(std::launch::async, [&] {
            for (int i = 0; i < 200; ++i) {
                if (!sink.isRecording()) return false;
                if (i % 64 == 0) sink.bringToFront();
                sink.writeFrames(reinterpret_cast<const int16_t*>(frames.data()), 2048);
            }
            return true;
        });
    };
    auto capture = feed(iqRecorderSink());
    auto output = feed(outputRecorderSink());
    ASSERT_EQ(capture.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ASSERT_EQ(output.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(capture.get());
    EXPECT_TRUE(output.get());
}

TEST_F(RecorderTest, RaisingKeepsTheKeyboardFocusWhereTheUserTypes) {
    WaveRecorder& recorder = iqRecorder();
    recorder.openRecorder();
    // The user types into another window meanwhile.
    QWidget other;
    other.setWindowTitle("typing here");
    other.show();
    other.activateWindow();
    other.setFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return QApplication::activeWindow() == &other; }));
    for (int i = 0; i < 3; ++i) recorder.bringToFront();
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(QApplication::activeWindow(), &other);
    EXPECT_TRUE(recorder.dialog()->exists());
}

TEST_F(RecorderTest, WriteErrorStopsTheFileAndIsToldOnceInTheDialog) {
    WaveRecorder& recorder = iqRecorder();
    recorder.openRecorder();
    const std::string path = recorder.currentPath();
    // Files of this process may not grow past 300000 bytes for a moment, as on a full disk.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small{300000, previous.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    recordFromThread(recorder, 80);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(test::pumpUntil([&] { return recorder.dialog()->text(kRecorderPath) != path; }));
    EXPECT_EQ(recorder.dialog()->text(kRecorderPath), "Write error, recording stopped: " + path);
    // The counter stops with the recording: more than a second later, and blocks still
    // arriving, it shows the time at the stop.
    const std::string stoppedAt = recorder.dialog()->text(kRecorderElapsed);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    recordFromThread(recorder, 2);
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(recorder.dialog()->text(kRecorderElapsed), stoppedAt);
    recorder.dialog()->setText(kRecorderPath, path);
    recordFromThread(recorder, 5);  // told once only
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(recorder.dialog()->text(kRecorderPath), path);
    const Bytes b = test::readBytes(path);
    EXPECT_GT(test::u32At(b, 40), 0u);
    EXPECT_LE(44 + test::u32At(b, 40), b.size());
    EXPECT_EQ(test::u32At(b, 4), 36 + test::u32At(b, 40));
}

TEST(ElapsedTextTest, HoursMinutesSecondsWrappingAtADay) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {{0, " 0:00:00"}, {309, " 0:05:09"}, {3 * 3600 + 59, " 3:00:59"}, {86400 + 10, " 0:00:10"}};
    for (const auto& c : cases) EXPECT_EQ(elapsedText(c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace kv
