// The memory menus on the running program: storing, the overwrite question, recalling into
// the panel and the receiver, refused files, and the file chooser's requests.

#include "ControllerFixture.h"

#include "app/MemoryMenus.h"
#include "dsp/Modes.h"
#include "platform/dialog/FileDialog.h"
#include "resources/Commands.h"
#include "settings/MemoryChannels.h"
#include "platform/core/RelaxedAccess.h"
#include "settings/StartDir.h"

#include <fstream>

namespace kv {
namespace {

namespace fs = std::filesystem;

// Adds a start folder and a scripted file chooser to the controller fixture. The base set-up runs
// first because it is what makes place_ usable here, and TearDown undoes the steps in reverse.
class MemoryMenusTest : public test::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // startDir is a global that outlives the test, so its value is kept and restored.
        previousStart_ = startDir;
        startDir = place_.work().string();
        // The responder captures this fixture, so TearDown must remove it before the object goes.
        // It records each request and returns chosenFile, where an empty optional plays the user's
        // cancel.
        setFileDialogResponder([this](const FileDialogRequest& r) {
            chooserRequests.push_back(r);
            return chosenFile;
        });
    }
    void TearDown() override {
        setFileDialogResponder({});
        startDir = previousStart_;
        ControllerTest::TearDown();
    }
    // The helper must return a relative name here, as path's operator/ drops the left side when
    // the right one is absolute.
    fs::path memory(int n) const { return place_.work() / "radiomems" / numberedMemoryPath("", n); }
    // Channels count from 1 and commands from 0, so channel 3 is kReadMemoryFirst + 2.
    std::string readItem(int n) { return menu().text(command::kReadMemoryFirst + n - 1); }
    std::string writeItem(int n) { return menu().text(command::kWriteMemoryFirst + n - 1); }
    // Moves the tuned frequency and leaves the centre where it is. The receiver is set directly,
    // not through a command, so the menu marks are brought up to date by hand.
    void tuneTo(int32_t hz, int mode) {
        c().receiver.setTuning(hz, c().receiver.state().tuning.centerHz);
        c().receiver.setMode(mode);
        c().syncMenuMarks();
    }

    std::vector<FileDialogRequest> chooserRequests;
    std::optional<std::string> chosenFile;
    std::string previousStart_;
};

TEST_F(MemoryMenusTest, StoreThenRecallBringsBackTheChannelAndLabelsBothMenus) {
    ASSERT_TRUE(start());
    EXPECT_EQ(readItem(3), " 3");  // labelled at start: no file yet
    EXPECT_EQ(writeItem(20), "20");

    tuneTo(7050000, kModeLsb);
    c().onCommand(command::kWriteMemoryFirst + 2);  // "M&3"
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_EQ(fs::file_size(memory(3)), 936u);
    // The label is built from what was stored: 7050000 Hz becomes 07.050.000, followed by the
    // mode. Both menus show it after one store.
    EXPECT_EQ(readItem(3), " 3  ->  07.050.000   LSB ");
    EXPECT_EQ(writeItem(3), " 3  ->  07.050.000   LSB ");
    EXPECT_EQ(checked(command::kReadMemoryFirst, command::kReadMemoryLast),
              std::vector<int>{command::kReadMemoryFirst + 2});

    // Changes frequency, mode and bandwidth, so that the recall has to bring back each of them.
    tuneTo(9400000, kModeAm);
    c().receiver.setBandwidthHz(8000);
    ASSERT_EQ(c().panel.filter.tunedHz, 9400000);
    c().onCommand(command::kReadMemoryFirst + 2);  // "&3:"
    EXPECT_EQ(settings.tunedHz, 7050000);
    EXPECT_EQ(settings.mode, kModeLsb);
    EXPECT_EQ(c().panel.filter.tunedHz, 7050000);
    // The mark cannot be a leftover, since 8000 Hz was set just before the recall.
    EXPECT_EQ(checked(command::kBandwidthFirst, command::kBandwidthLast), std::vector<int>{command::kBandwidth3k});
    EXPECT_EQ(checked(command::kReadMemoryFirst, command::kReadMemoryLast),
              std::vector<int>{command::kReadMemoryFirst + 2});
}

// A recall puts the receiver where the panel's own buttons put it: the same mode, pass
// band, filter box and tuning as the click that made the stored state.
TEST_F(MemoryMenusTest, RecallGivesTheStateThePanelClickGave) {
    ASSERT_TRUE(start());
    const Rect c2 = c().panel.layout().modeColumn2;
    // A sixth of the height above the bottom is the middle of the lowest of three equal rows: in a
    // column 60 high, 10 above its lower edge.
    c().onLeftPress({(c2.left + c2.right) / 2, c2.bottom - c2.height() / 6});  // "DRM"
    c().onLeftRelease();
    c().receiver.setTunedHz(7010000);
    // Held by value, so the changes below do not alter it.
    const ReceiverState clicked = c().receiver.state();
    c().onCommand(command::kWriteMemoryFirst + 6);  // "M&7"

    c().receiver.setMode(kModeCw);
    c().receiver.setTunedHz(9400000);
    c().onCommand(command::kReadMemoryFirst + 6);
    const ReceiverState recalled = c().receiver.state();
    // The fields are compared one by one. Centre and local oscillator are included because the
    // same tuned frequency can be reached with a different split between them.
    EXPECT_EQ(recalled.mode, clicked.mode);
    EXPECT_EQ(recalled.upperEdgeHz, clicked.upperEdgeHz);
    EXPECT_EQ(recalled.lowerEdgeHz, clicked.lowerEdgeHz);
    EXPECT_EQ(recalled.bandwidthHz, clicked.bandwidthHz);
    EXPECT_EQ(recalled.tuning.tunedHz, clicked.tuning.tunedHz);
    EXPECT_EQ(recalled.tuning.centerHz, clicked.tuning.centerHz);
    EXPECT_EQ(recalled.tuning.loHz, clicked.tuning.loHz);
}

TEST_F(MemoryMenusTest, StoringOverAnExistingFileAsksAndNoLeavesIt) {
    ASSERT_TRUE(start());
    tuneTo(7050000, kModeLsb);
    c().onCommand(command::kWriteMemoryFirst + 4);  // M5 stored without a question
    ASSERT_TRUE(boxes.empty());
    // Keeps the file's bytes, so that a rewrite shows even if the label were to stay the same.
    const auto before = test::readFile(memory(5));

    tuneTo(14200000, kModeUsb);
    // The fixture's message box returns this value. After a No, both the file and its label must
    // still show 7.05 MHz although the receiver is at 14.2 MHz.
    answer = IDNO;
    c().onCommand(command::kWriteMemoryFirst + 4);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, memory(5).string() + "\r\nalready exists, overwrite ?");
    EXPECT_EQ(boxes[0].caption, "   WARNING ");
    EXPECT_EQ(boxes[0].flags, unsigned(MB_YESNO));
    EXPECT_EQ(boxes[0].owner, &window);
    EXPECT_EQ(test::readFile(memory(5)), before);
    EXPECT_EQ(readItem(5), " 5  ->  07.050.000   LSB ");

    answer = IDYES;
    c().onCommand(command::kWriteMemoryFirst + 4);
    EXPECT_EQ(readItem(5), " 5  ->  14.200.000   USB ");
}

TEST_F(MemoryMenusTest, RecallKeepsPlacesDevicesAndCorrectionsAndRefusesForeignFiles) {
    ASSERT_TRUE(start());
    SettingsRecord other;
    setDefaults(other);
    // Tuning, mode and attenuator belong to a memory and are taken over. The window place, sound
    // device and I/Q corrections set below belong to this computer, and the recall must leave them
    // alone.
    other.tunedHz = 6990000;
    other.mode = kModeLsb;
    other.attenuator = 2;
    other.mainWindowRect[0] = 500;
    other.soundInDevice = 9;
    other.iqGain = 1.8;
    other.iqPhaseDeg = -20;
    // The file is the raw record. The temporary stream closes at the end of the statement, so the
    // data is complete before the command reads it.
    std::ofstream(place_.work() / "other.ini", std::ios::binary).write(reinterpret_cast<const char*>(&other), sizeof other);
    const SettingsRecord before = settings;

    chosenFile = (place_.work() / "other.ini").string();
    c().onCommand(command::kReadMemoryFile);
    ASSERT_EQ(chooserRequests.size(), 1u);
    const FileDialogRequest& r = chooserRequests[0];
    EXPECT_EQ(r.title, "Select Kalvendor ini File");
    EXPECT_EQ(r.initialFolder, (place_.work() / "radiomems").string() + "/");
    EXPECT_EQ(r.initialName, "*.ini");
    EXPECT_EQ(r.defaultExtension, "ini");
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].pattern, "*.ini");
    EXPECT_EQ(r.filters[1].name, "any file");
    EXPECT_FALSE(r.newFileAllowed);
    EXPECT_EQ(settings.tunedHz, 6990000);
    EXPECT_EQ(settings.attenuator, 2);
    EXPECT_EQ(settings.mainWindowRect[0], before.mainWindowRect[0]);
    EXPECT_EQ(settings.soundInDevice, before.soundInDevice);
    EXPECT_EQ(settings.iqGain, before.iqGain);
    EXPECT_EQ(settings.iqPhaseDeg, before.iqPhaseDeg);
    EXPECT_TRUE(boxes.empty());

    // The new frequency makes a wrong acceptance visible: after the refusal the settings must
    // still hold 6990000, not 5000000.
    other.version = 114;
    other.tunedHz = 5000000;
    std::ofstream(place_.work() / "other.ini", std::ios::binary).write(reinterpret_cast<const char*>(&other), sizeof other);
    c().onCommand(command::kReadMemoryFile);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The file his not correct\r\n ");
    EXPECT_EQ(boxes[0].caption, "WARNING");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(settings.tunedHz, 6990000);

    // A cancelled chooser changes nothing; a missing numbered memory is silent.
    chosenFile.reset();
    c().onCommand(command::kReadMemoryFile);
    // Channel 12, which this test never stored. The count stays at 1, the box of the refused file.
    c().onCommand(command::kReadMemoryFirst + 11);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(settings.tunedHz, 6990000);
}

TEST_F(MemoryMenusTest, StoringToAChosenFileAllowsANewNameAndReportsAFailedWrite) {
    ASSERT_TRUE(start());
    chosenFile = (place_.work() / "mine.ini").string();
    c().onCommand(command::kWriteMemoryFile);
    ASSERT_EQ(chooserRequests.size(), 1u);
    EXPECT_EQ(chooserRequests[0].title, "Write Kalvendor ini file");
    EXPECT_TRUE(chooserRequests[0].newFileAllowed);
    EXPECT_EQ(fs::file_size(place_.work() / "mine.ini"), 936u);
    EXPECT_TRUE(boxes.empty());

    // The parent folder does not exist, so the file cannot be created and the store has to report
    // it.
    chosenFile = (place_.work() / "no such folder" / "mine.ini").string();
    c().onCommand(command::kWriteMemoryFile);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("cannot be written"), std::string::npos);
}

} // namespace
} // namespace kv
