// The File menu's recording commands in the running program on the simulated receiver:
// an I/Q recording of the band, played back through the receiver with the player, the
// demodulated output recorded meanwhile, and the shutdown closing every file complete.

#include "WavBytes.h"
#include "platform/dialog/FileDialog.h"
#include "recording/WavFile.h"
#include "recording/WavePlayer.h"
#include "recording/WaveRecorder.h"
#include "resources/Commands.h"
#include "resources/dialogs/PlayDialog.h"
#include "resources/dialogs/RecDialog.h"
#include "tests/app/ControllerFixture.h"

#include <regex>

namespace kv {
namespace {

using test::Bytes;

class RecordingCommandsTest : public test::ControllerTest {};

TEST_F(RecordingCommandsTest, BandRecordedThenPlayedWhileTheOutputIsRecorded) {
    ASSERT_TRUE(start());
    c().onCommand(command::kIqRecording);
    ASSERT_NE(iqRecorder().dialog(), nullptr);
    const std::string recording = iqRecorder().currentPath();
    EXPECT_TRUE(std::regex_match(recording, std::regex(R"(.*/radiowaves/RX\d{8}h\d\dm\d\ds\d\d_07000000\.wav)")))
        << recording;
    // About a second of the band, from the capture thread.
    ASSERT_TRUE(test::pumpUntil([] { return iqRecordingFile().bytesWritten() >= 192000; }, 5000));
    iqRecorder().dialog()->click(kRecorderStop);
    const Bytes b = test::readBytes(recording);
    const auto chunks = test::chunksOf(b);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_GE(chunks[1].size, 192000u);
    EXPECT_EQ(chunks[1].size % 8192, 0u);
    EXPECT_EQ(chunks[2].id, "LIST");

    // The player plays it through the receive chain.
    c().receiver.setTunedHz(7100000);
    const int32_t tunedBefore = c().receiver.state().tuning.tunedHz;
    c().onCommand(command::kWavePlayer);
    ASSERT_NE(wavePlayer(), nullptr);
    setFileDialogResponder([&](const FileDialogRequest&) { return std::optional<std::string>(recording); });
    wavePlayer()->click(kPlayerFile);
    setFileDialogResponder({});
    wavePlayer()->click(kPlayerPlay);
    ASSERT_TRUE(wavePlayer()->playing());
    EXPECT_EQ(settings.tunedHz, 7000000);  // where it was recorded, as its name says
    ASSERT_TRUE(test::pumpUntil([] { return playbackFile().position() >= 3 * 8192; }, 5000));
    EXPECT_TRUE(test::pumpUntil([] { return !wavePlayer()->text(kPlayerClock).empty(); }, 2000));

    // The output recorder takes what the output thread plays meanwhile.
    c().onCommand(command::kOutputRecording);
    ASSERT_NE(outputRecorder().dialog(), nullptr);
    const std::string output = outputRecorder().currentPath();
    EXPECT_NE(output.find("/receptions/OutRX"), std::string::npos);
    ASSERT_TRUE(test::pumpUntil([] { return outputRecordingFile().bytesWritten() >= 4 * 8192; }, 5000));

    // The shutdown closes the output recording complete and gives the settings back, but
    // keeps what it notes itself: the waterfall opened meanwhile opens again next time.
    c().onCommand(command::kWaterfall);
    window.destroy();
    processPendingMessages();
    EXPECT_EQ(wavePlayer(), nullptr);
    EXPECT_EQ(outputRecorder().dialog(), nullptr);
    EXPECT_FALSE(playbackFile().isOpen());
    EXPECT_EQ(settings.tunedHz, tunedBefore);
    EXPECT_EQ(settings.waterfallOpen, 1);
    const auto out = test::chunksOf(test::readBytes(output));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_GE(out[1].size, 4u * 8192);
    EXPECT_EQ(out[2].id, "LIST");
}

// A file the player refuses is said in the player's box, through the program.
TEST_F(RecordingCommandsTest, ARefusedFileIsSaidInAPlayersBox) {
    ASSERT_TRUE(start());
    currentWaveFileName() = (place_.work() / "missing.wav").string();
    c().onCommand(command::kWavePlayer);
    ASSERT_NE(wavePlayer(), nullptr);
    boxes.clear();
    wavePlayer()->click(kPlayerPlay);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, " No valid file selected ");
    EXPECT_NE(boxes[0].text.find("\r\nThis file: cannot open: No such file or directory"), std::string::npos)
        << boxes[0].text;
    EXPECT_EQ(boxes[0].flags, unsigned(MB_OK));
    EXPECT_EQ(boxes[0].ownerDialog, wavePlayer());
    EXPECT_FALSE(wavePlayer()->playing());
    window.destroy();
}

} // namespace
} // namespace kv
