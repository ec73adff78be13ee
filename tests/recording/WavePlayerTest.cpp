// The wave player: a recording at another rate switching the sample rate and closing the
// player bringing back the settings before; the button states by transport; "File..."
// with its request, and Cancel stopping playback; a file that is not valid; the position
// bar; the program's shutdown; and a real recording played through the receive chain.

#include "recording/WavePlayer.h"
#include "tests/support/ReceiverFromRecord.h"

#include "WavBytes.h"
#include "dsp/Modes.h"
#include "platform/dialog/FileDialog.h"
#include "platform/gui/MessageBox.h"
#include "recording/WavFile.h"
#include "resources/Commands.h"
#include "resources/dialogs/PlayDialog.h"
#include "settings/SettingsRecord.h"
#include "tests/dsp/receive/ReceiveFixture.h"
#include "tests/dsp/receive/ToneMeter.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kv {
namespace {

using test::Bytes;

class WavePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        setDefaults();
        settings.sampleRate = 48000;
        settings.tunedHz = 7000000;
        settings.centerHz = 6995000;
        settings.mode = kModeUsb;
        settings.iqSampleDelay = 1;
        setMessageBoxResponder([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            return int(IDOK);
        });
        currentWaveFileName().clear();
        playbackFile().allowHeaderApply();  // as a fresh program, where no file was applied yet
    }
    void TearDown() override {
        closePlayer();
        setFileDialogResponder({});
        setMessageBoxResponder({});
        test::pumpUntil([] { return false; }, 20);
    }
    // A recording of 2 s at `rate` made with other settings; the live settings stay.
    std::string recording(int rate) {
        const SettingsRecord live = settings;
        settings.sampleRate = rate;
        settings.centerHz = 6000000;
        settings.tunedHz = 6001500;
        settings.mode = kModeLsb;
        settings.bandwidthHz = 2000;
        const std::string path = (folder.path() / ("rec" + std::to_string(rate) + ".wav")).string();
        WavFile file;
        file.setReceiverSettings(test::recordedFromRecord());
        EXPECT_TRUE(file.openWrite(path.c_str()));
        const Bytes frames = test::countingFrames(size_t(rate) * 2);
        file.writeBytes(frames.data(), int(frames.size()));
        file.close();
        settings = live;
        return path;
    }
    WavePlayer& open() {
        test::loadFromRecord(receiver);
        // The boxes the player asks for are shown as the program shows them.
        EXPECT_TRUE(openPlayer([this](int command) { sent.push_back(command); },
                               [](const Dialog& player, const Outcome& outcome) { showNotices(player, outcome); },
                               receiver, options));
        EXPECT_NE(wavePlayer(), nullptr);
        return *wavePlayer();
    }
    // PLAY, <<, >>, PAUSE, STOP enabled?
    std::vector<bool> buttons() {
        std::vector<bool> on;
        for (int id : {kPlayerPlay, kPlayerBack, kPlayerForward, kPlayerPause, kPlayerStop})
            on.push_back(wavePlayer()->isEnabled(id));
        return on;
    }
    test::TempFolder folder;
    std::vector<int> sent;
    Receiver receiver;  // the live receiver the player takes over
    ProgramOptions options;
    std::vector<MessageBoxRequest> boxes;
};

TEST_F(WavePlayerTest, RecordingAt22050SwitchesTheRateAndClosingReturnsTheSettingsBefore) {
    currentWaveFileName() = recording(22050);
    WavePlayer& player = open();
    EXPECT_EQ(receiver.state().iqSampleDelay, 1);  // the live input keeps the receiver's delay
    EXPECT_EQ(wavePlayerSource().sampleDelay(), 0);  // recordings hold corrected I/Q
    player.click(kPlayerPlay);
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(receiver.state().sampleRate, 22050);
    EXPECT_EQ(receiver.state().tuning.tunedHz, 6001500);  // where the recording was listened to
    EXPECT_EQ(receiver.state().mode, kModeLsb);
    EXPECT_EQ(sent, (std::vector<int>{command::kRestartAudio, command::kSyncMenuMarks}));
    EXPECT_NE(player.text(kPlayerStartTime), "0:00:00");
    EXPECT_EQ(player.text(kPlayerDate).substr(0, 3), " 20");
    // The date, start, clock and end fields show their whole text (the year's first digit
    // too), with the clock at a late hour as wide as it gets.
    player.setText(kPlayerClock, " 24:00:10");
    for (int id : {kPlayerDate, kPlayerStartTime, kPlayerClock, kPlayerEndTime})
        EXPECT_TRUE(player.textFits(id)) << id << " \"" << player.text(id) << "\"";

    player.close();
    EXPECT_EQ(wavePlayer(), nullptr);
    EXPECT_FALSE(playbackFile().isOpen());
    EXPECT_EQ(receiver.state().sampleRate, 48000);
    EXPECT_EQ(receiver.state().tuning.tunedHz, 7000000);
    EXPECT_EQ(receiver.state().mode, kModeUsb);
    EXPECT_EQ(receiver.state().iqSampleDelay, 1);
    EXPECT_EQ(sent, (std::vector<int>{command::kRestartAudio, command::kSyncMenuMarks, command::kRestartAudio,
                                      command::kSyncMenuMarks}));
}

// What changed while the file played stays: the player hands back only what it took
// over (rate, input mode, mode, bandwidth, tuning), not the live I/Q delay set meanwhile.
TEST_F(WavePlayerTest, ClosingHandsBackWhatItTookAndKeepsWhatChangedMeanwhile) {
    currentWaveFileName() = recording(22050);
    WavePlayer& player = open();
    player.click(kPlayerPlay);
    ASSERT_EQ(receiver.state().sampleRate, 22050);
    EXPECT_EQ(receiver.state().tuning.centerHz, 6000000);  // the recorded band, no plan in between
    receiver.setIqSampleDelay(0);
    receiver.setAttenuator(2);
    player.close();
    EXPECT_EQ(receiver.state().sampleRate, 48000);
    EXPECT_EQ(receiver.state().tuning.tunedHz, 7000000);
    EXPECT_EQ(receiver.state().iqSampleDelay, 0);
    EXPECT_EQ(receiver.state().attenuator, 2);
}

TEST_F(WavePlayerTest, ButtonStatesFollowTheTransport) {
    currentWaveFileName() = recording(48000);
    WavePlayer& player = open();
    using Row = std::vector<bool>;  // PLAY, <<, >>, PAUSE, STOP
    EXPECT_EQ(buttons(), (Row{true, true, true, false, false}));  // no file yet
    // The steps build on each other: each click starts from the transport the row before left, and
    // the first one also opens the file. In each row the button just pressed is the one disabled.
    const struct {
        int button;
        int32_t transport;
        Row enabled;
    } steps[] = {
        {kPlayerPlay, kTransportPlay, {false, true, true, true, true}},
        {kPlayerPause, kTransportPause, {true, true, true, false, true}},
        {kPlayerForward, kTransportSkipForward, {true, true, false, true, true}},
        {kPlayerBack, kTransportSkipBack, {true, false, true, true, true}},
        {kPlayerPlay, kTransportPlay, {false, true, true, true, true}},
    };
    for (const auto& s : steps) {
        player.click(s.button);
        EXPECT_EQ(playbackFile().transport(), s.transport) << s.button;
        EXPECT_EQ(buttons(), s.enabled) << s.button;
    }
    player.click(kPlayerStop);
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(playbackFile().isOpen());
    // STOP closes the file, so the buttons return to the row seen before the first PLAY, with
    // PAUSE and STOP disabled.
    EXPECT_EQ(buttons(), (Row{true, true, true, false, false}));
    // ">>" with no file open opens the current one and skips.
    player.click(kPlayerForward);
    EXPECT_TRUE(playbackFile().isOpen());
    EXPECT_EQ(playbackFile().transport(), kTransportSkipForward);
}

TEST_F(WavePlayerTest, FileThenCancelStopsPlaybackAndAChosenFileBecomesCurrent) {
    const std::string first = recording(48000);
    currentWaveFileName() = first;
    WavePlayer& player = open();
    player.click(kPlayerPlay);
    ASSERT_TRUE(player.playing());

    std::vector<FileDialogRequest> asked;
    std::optional<std::string> answer;  // Cancel
    setFileDialogResponder([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    player.click(kPlayerFile);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].ownerDialog, &player);
    EXPECT_EQ(asked[0].title, "Select Kalvendor Wav File");
    ASSERT_EQ(asked[0].filters.size(), 2u);
    EXPECT_EQ(asked[0].filters[0].name, "kalvendor wav files");
    EXPECT_EQ(asked[0].filters[0].pattern, "*.wav");
    EXPECT_EQ(asked[0].filters[1].name, "any file");
    EXPECT_EQ(asked[0].filters[1].pattern, "*.*");
    EXPECT_EQ(asked[0].initialFolder, "./radiowaves/");
    EXPECT_EQ(asked[0].initialName, "*.wav");
    EXPECT_EQ(asked[0].defaultExtension, "wav");
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(playbackFile().isOpen());
    EXPECT_EQ(currentWaveFileName(), first);

    // A chosen file is played with its own settings again, even a file played before.
    const std::string second = recording(11025);
    answer = second;
    player.click(kPlayerFile);
    EXPECT_EQ(currentWaveFileName(), second);
    EXPECT_EQ(player.text(kPlayerPath), second);
    EXPECT_STREQ(options.waveDirectory, "./radiowaves/");
    receiver.setSampleRate(48000);
    player.click(kPlayerPlay);
    EXPECT_EQ(receiver.state().sampleRate, 11025);
}

// The player's own explanation, then why this file is refused, in a box the player owns.
TEST_F(WavePlayerTest, FileThatIsNotValidShowsTheMessageWithItsReasonAndChangesNothing) {
    const std::string accepted =
        "Please select a WAVE file (.wav);\r\nformat = stereo, 16 bit sample,rate 48000, 44100, 22050 or 11025 "
        "Hz\r\n(depending on Sound card capabilities)\r\n\r\nor a file recordered by Kalvendor.\r\n";
    const struct {
        const char* name;
        test::Bytes bytes;  // empty: no such file
        const char* reason;
    } cases[] = {
        {"mono.wav", test::plainWav(1, 48000, 16, test::countingFrames(4000)), "1 channel(s), not stereo"},
        {"24bit.wav", test::plainWav(2, 48000, 24, test::countingFrames(4000)), "24-bit samples, not 16-bit"},
        {"96k.wav", test::plainWav(2, 96000, 16, test::countingFrames(4000)),
         "sample rate 96000 Hz is not 48000, 44100, 22050 or 11025 Hz"},
        {"missing.wav", {}, "cannot open: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        sent.clear();
        currentWaveFileName() = (folder.path() / c.name).string();
        if (!c.bytes.empty()) test::writeBytes(currentWaveFileName(), c.bytes);
        WavePlayer& player = open();
        player.click(kPlayerPlay);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, " No valid file selected ");
        EXPECT_EQ(boxes[0].text, accepted + "\r\nThis file: " + c.reason);
        EXPECT_EQ(boxes[0].flags, unsigned(MB_OK));
        EXPECT_EQ(boxes[0].ownerDialog, &player);
        EXPECT_FALSE(player.playing());
        EXPECT_FALSE(wavePlayerSource().isPlaying());
        EXPECT_EQ(receiver.state().sampleRate, 48000);
        EXPECT_EQ(sent, std::vector<int>{command::kSyncMenuMarks});
        closePlayer();
    }
}

TEST_F(WavePlayerTest, PositionBarMovesThePlayPositionAndFollowsPlayback) {
    currentWaveFileName() = recording(48000);  // 384000 bytes
    WavePlayer& player = open();
    player.click(kPlayerPlay);
    EXPECT_TRUE(player.isEnabled(kPlayerPosition));
    // The bar runs in thousandths of the file: 500 of 384000 bytes is 192000, which the seek
    // rounds down to whole 8192-byte blocks, 23 * 8192 = 188416.
    player.scrollAction(kPlayerPosition, SB_THUMBPOSITION, 500);
    EXPECT_EQ(playbackFile().position(), 192000u / 8192 * 8192);
    // While the user drags, ten position updates leave the bar alone; then it follows.
    int16_t block[2 * 2048];
    // Ten blocks of 2048 frames take the position from 188416 to 270336, which would be 704 on the
    // bar, yet it has to stay at 500.
    for (int i = 0; i < 10; ++i) {
        wavePlayerSource().readFrames(block, 2048);
        postDialogPaint(player.handle());
        test::pumpUntil([] { return false; }, 5);
        EXPECT_EQ(player.scrollPos(kPlayerPosition), 500) << i;
    }
    wavePlayerSource().readFrames(block, 2048);
    // No paint is posted by hand this time; the bar has to move on its own after the block is
    // reported played. The position is now 278528, and 278528 / 384 gives 725.
    wavePlayerSource().blockPlayed();
    ASSERT_TRUE(test::pumpUntil([&] { return player.scrollPos(kPlayerPosition) != 500; }));
    EXPECT_EQ(player.scrollPos(kPlayerPosition), int(playbackFile().position() / 384));
    EXPECT_EQ(player.text(kPlayerClock), playbackFile().clockText());
    player.scrollAction(kPlayerPosition, SB_LEFT);
    EXPECT_EQ(playbackFile().position(), 0u);
    player.click(kPlayerPause);
    EXPECT_FALSE(wavePlayerSource().isPlaying());  // paused: the live input again
}

TEST_F(WavePlayerTest, ShutdownReturnsTheSettingsWithoutAnAudioRestart) {
    currentWaveFileName() = recording(22050);
    WavePlayer& player = open();
    player.click(kPlayerPlay);
    ASSERT_EQ(receiver.state().sampleRate, 22050);
    sent.clear();
    closePlayer();
    EXPECT_EQ(receiver.state().sampleRate, 48000);
    EXPECT_EQ(receiver.state().mode, kModeUsb);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(playbackFile().isOpen());
}

TEST_F(WavePlayerTest, HfdlRecordingPlayedThroughTheChainIsInTheUpperSideband) {
    const std::string hfdl = std::string(KV_SHARED_DATA_DIR) + "/real/kiwi_hfdl_cf13270kHz_48000Hz_iq.wav";
    if (::access(hfdl.c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder with the HFDL recording not found";
    // One full run per mode with its own player and receive chain, so nothing carries over from
    // the first sideband to the second.
    auto energyIn = [&](int mode) {
        test::useSettings(48000, mode);
        currentWaveFileName() = hfdl;
        WavePlayer& player = open();
        player.click(kPlayerPlay);
        test::ReceiveRig rig;
        // Makes the chain take its samples from the player. The live input below is all zeros, so
        // the energy measured can come only from the recording.
        rig.chain->ports().player = &wavePlayerSource();
        rig.tune(13270000, 13270000);
        const std::vector<int16_t> live(2 * test::kFrames, 0);  // the capture input is ignored
        for (int i = 0; i < 50; ++i) rig.process(live);
        closePlayer();
        // The burst fills the first 2.4 s: buffers 2 .. 50.
        return test::energy(rig.right.values, 2 * 2048, 48 * 2048);
    };
    const double usb = energyIn(kModeUsb);
    const double lsb = energyIn(kModeLsb);
    // Both runs play the same samples, so the recording's level cancels out. More than 20 dB means
    // the upper sideband holds over 100 times the energy of the lower.
    EXPECT_GT(10.0 * std::log10(usb / lsb), 20.0);
}

} // namespace
} // namespace kv
