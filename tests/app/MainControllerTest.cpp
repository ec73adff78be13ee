#include "ControllerFixture.h"

#include "dialogs/FrequencyEntry.h"
#include "dialogs/SystemInformation.h"
#include "dsp/Modes.h"
#include "platform/dialog/Dialog.h"
#include "platform/gui/VirtualKeys.h"
#include "platform/sound/SoundSystem.h"
#include "platform/sound/VirtualDevice.h"
#include "platform/shell/Shell.h"
#include "resources/Commands.h"
#include "resources/dialogs/InputFreq.h"
#include "settings/ExtraSettings.h"
#include "tests/platform/sound/ScriptedDevice.h"

#include <fstream>

namespace kv {
namespace {

using test::ControllerTest;

TEST_F(ControllerTest, StartsOnTheSimulatedReceiverAndTearsDownInOrder) {
    settings.tuningStepHz = 2000;  // not a menu step: shown as 10 Hz, kept as it is
    settings.bandwidthHz = 7000;   // not a menu bandwidth: no mark
    settings.agcMode = 5;          // unknown: "&Normal"
    settings.noiseBlanker = 1;
    settings.inputMode = 1;
    settings.referenceSource = 2;
    ASSERT_TRUE(start());
    EXPECT_EQ(controller, &c());
    ASSERT_TRUE(waitForReceiverAnswer());
    EXPECT_EQ(window.title(), "Kalvendor Q210");
    EXPECT_EQ(c().options.receiverDetected, 1);
    EXPECT_EQ(c().receiver.state().iqSampleDelay, 1);
    EXPECT_EQ(c().receiver.state().referenceSource, 0);
    EXPECT_EQ(checked(command::kTuningStepFirst, command::kTuningStepLast), std::vector<int>{command::kTuningStepFirst});
    EXPECT_EQ(c().receiver.state().tuningStepIndex, 0);
    EXPECT_EQ(c().receiver.state().tuningStepHz, 2000);
    EXPECT_TRUE(checked(command::kBandwidthFirst, command::kBandwidthLast).empty());
    EXPECT_EQ(checked(command::kAgcNormal, command::kAgcOff), std::vector<int>{command::kAgcNormal});
    EXPECT_EQ(checked(command::kNoiseBlankerOn, command::kNoiseBlankerOff), std::vector<int>{command::kNoiseBlankerOn});
    EXPECT_EQ(checked(command::kIqStereo, command::kUsbRx), std::vector<int>{command::kReal});
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;

    window.setWindowRect({70, 80, 870, 680});
    test::pumpUntil([&] { return c().mainPlace.rect[0] == 70; });
    window.destroy();
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(settings.mainWindowRect[0], 70);
    flushAndClose(traceFile);
    const std::string trace = traceText();
    const auto cr0 = trace.find(" cr0\n"), cr1 = trace.find(" cr1\n"), cr4 = trace.find(" cr4\n");
    ASSERT_NE(cr0, std::string::npos) << trace;
    ASSERT_NE(cr1, std::string::npos) << trace;
    ASSERT_NE(cr4, std::string::npos) << trace;
    EXPECT_LT(cr0, cr1);
    EXPECT_LT(cr1, cr4);
}

TEST_F(ControllerTest, MenuCommandsSetTheFieldAndMoveTheMarks) {
    ASSERT_TRUE(start());
    // "TS" -> " &5     kHz", then the "Tuning Step" title aligns the frequency.
    c().onCommand(command::kTuningStepFirst + 6);
    EXPECT_EQ(c().receiver.state().tuningStepHz, 5000);
    EXPECT_EQ(c().receiver.state().tuningStepIndex, 6);
    EXPECT_EQ(checked(command::kTuningStepFirst, command::kTuningStepLast), std::vector<int>{command::kTuningStepFirst + 6});
    c().receiver.setTunedHz(7002300);
    c().onCommand(command::kAlignToStep);
    EXPECT_EQ(c().panel.filter.tunedHz, 7000000);

    // Input modes.
    const int inputs[][2] = {{command::kUsbRx, 2}, {command::kReal, 1}, {command::kIqStereo, 0}};
    for (const auto& in : inputs) {
        c().onCommand(in[0]);
        EXPECT_EQ(c().receiver.state().inputMode, in[1]);
        EXPECT_EQ(checked(command::kIqStereo, command::kUsbRx), std::vector<int>{in[0]});
    }

    // Bandwidths: one mark; an unknown bandwidth leaves it where it was.
    c().onCommand(command::kBandwidthLast);
    EXPECT_EQ(c().receiver.state().bandwidthHz, 24000);
    EXPECT_EQ(checked(command::kBandwidthFirst, command::kBandwidthLast), std::vector<int>{command::kBandwidth24k});
    c().onCommand(command::kBandwidth2k);
    EXPECT_EQ(c().receiver.state().bandwidthHz, 2000);
    EXPECT_EQ(checked(command::kBandwidthFirst, command::kBandwidthLast), std::vector<int>{command::kBandwidth2k});
    c().receiver.setBandwidthHz(7000);
    c().onCommand(command::kSyncMenuMarks);
    EXPECT_EQ(checked(command::kBandwidthFirst, command::kBandwidthLast), std::vector<int>{command::kBandwidth2k});

    // AGC and noise blanker.
    c().onCommand(command::kAgcOff);
    EXPECT_EQ(c().receiver.state().agcMode, -1);
    EXPECT_EQ(checked(command::kAgcNormal, command::kAgcOff), std::vector<int>{command::kAgcOff});
    c().onCommand(command::kNoiseBlankerOff);
    EXPECT_EQ(c().receiver.state().noiseBlanker, 0);
    EXPECT_EQ(checked(command::kNoiseBlankerOn, command::kNoiseBlankerOff), std::vector<int>{command::kNoiseBlankerOff});

    // Reference signal items and "&Off".
    c().onCommand(command::kReferenceOutput);
    EXPECT_EQ(c().receiver.state().referenceSource, 2);
    EXPECT_EQ(checked(command::kReferenceInput, command::kToolsOff), std::vector<int>{command::kReferenceOutput});
    c().onCommand(command::kToolsOff);
    EXPECT_EQ(c().receiver.state().referenceSource, 0);
    EXPECT_EQ(checked(command::kReferenceInput, command::kToolsOff), std::vector<int>{command::kToolsOff});

    // Writing memory 7 marks read item 7.
    c().onCommand(command::kWriteMemoryFirst + 6);
    EXPECT_EQ(checked(command::kReadMemoryFirst, command::kReadMemoryLast),
              std::vector<int>{command::kReadMemoryFirst + 6});
}

// The panel takes up the input mode at its next paint; a menu command brings that paint,
// so "I&Qstereo" widens the panadapter to the whole sample rate at once.
TEST_F(ControllerTest, InputModeCommandShowsOnThePanelAtOnce) {
    settings.inputMode = 1;
    ASSERT_TRUE(start());
    // Real input shows half of the 48000 Hz sample rate. Waiting for 24000 first makes sure the
    // panel has taken up the old mode, so the 48000 below can only follow from the posted command.
    ASSERT_TRUE(test::pumpUntil([&] { return c().panel.displaySpanHz == 24000; }, 2000));
    window.postCommand(command::kIqStereo);
    EXPECT_TRUE(test::pumpUntil([&] { return c().panel.displaySpanHz == 48000; }, 2000));
}

// The ticks are direct calls to onTimer() and no messages are pumped in between, so the result
// depends on the number of ticks and not on real time.
TEST_F(ControllerTest, HeldDigitRepeatsOnTheSeventhTickThenEveryFourth) {
    ASSERT_TRUE(start());
    const Rect r = c().panel.layout().readoutRect;
    ASSERT_GT(r.width(), 0);
    c().onTimer();  // idle: the counter rests at -3
    const int32_t before = c().panel.filter.tunedHz;
    // The thousands digit: the fourth from the right, behind the first group gap.
    const int g = r.width() / 9;
    // Measured from the right edge: 3.2 digit widths pass the three lower digits and a small
    // margin, width / 27 passes the group gap, and half a digit reaches the middle of the fourth.
    // With a width of 270, g is 30 and the point lies 36 + 60 + 10 + 15 = 121 left of the edge.
    // Three pixels below the top, the press raises the digit.
    const Point thousands{r.right - static_cast<int>(g * 1.2) - 2 * g - r.width() / 27 - g / 2, r.top + 3};
    c().onLeftPress(thousands);
    EXPECT_EQ(c().panel.filter.tunedHz, before + 1000) << "the press itself";
    std::vector<int> repeats;
    for (int tick = 1; tick <= 20; ++tick) {  // one second
        const int32_t t = c().panel.filter.tunedHz;
        c().onTimer();
        if (c().panel.filter.tunedHz != t) repeats.push_back(tick);
    }
    // The rest value of -3 fits the longer first wait: seven steps up from -3 and four steps up
    // from 0 both end at 4.
    EXPECT_EQ(repeats, (std::vector<int>{7, 11, 15, 19}));
    // One step from the press and four from the repeats, 1000 Hz each.
    EXPECT_EQ(c().panel.filter.tunedHz, before + 5000);
    c().onLeftRelease();
    // The counter is back at its rest value after one tick without a held button, so the next
    // press waits the full seven ticks again.
    c().onTimer();
    EXPECT_EQ(c().repeatTicks, -3);
}

TEST_F(ControllerTest, ModeButtonsBringTheirBandwidth) {
    ASSERT_TRUE(start());
    const Rect c2 = c().panel.layout().modeColumn2, c1 = c().panel.layout().modeColumn1;
    c().onLeftPress({(c2.left + c2.right) / 2, c2.bottom - c2.height() / 6});  // "DRM"
    c().onLeftRelease();
    EXPECT_EQ(c().receiver.state().mode, kModeDrm);
    EXPECT_EQ(c().receiver.state().bandwidthHz, 24000);
    EXPECT_EQ(checked(command::kBandwidthFirst, command::kBandwidthLast), std::vector<int>{command::kBandwidth24k});
    c().onLeftPress({(c1.left + c1.right) / 2, c1.bottom - 3 * c1.height() / 6});  // "USB"
    c().onLeftRelease();
    EXPECT_EQ(c().receiver.state().mode, kModeUsb);
    EXPECT_EQ(c().receiver.state().bandwidthHz, 3000);
    EXPECT_EQ(checked(command::kBandwidthFirst, command::kBandwidthLast), std::vector<int>{command::kBandwidth3k});
    EXPECT_FALSE(window.hasCapture()) << "the left release ends the capture";
}

TEST_F(ControllerTest, RightPressCapturesTheMouseUntilTheNextLeftRelease) {
    ASSERT_TRUE(start());
    const PanelLayout l = c().panel.layout();
    c().onRightPress({(l.spectrumRect.left + l.spectrumRect.right) / 2, (l.spectrumRect.top + l.spectrumRect.bottom) / 2});
    EXPECT_TRUE(window.hasCapture());
    const Point slider{(l.volumeRect.left + l.volumeRect.right) / 2, l.volumeRect.top + 2};
    c().receiver.setVolume(0.25);
    c().onRightDrag(slider);
    EXPECT_GT(c().receiver.state().volume, 0.9) << "a right drag over the slider sets the volume while captured";
    c().onLeftRelease();
    EXPECT_FALSE(window.hasCapture());
    c().receiver.setVolume(0.25);
    c().onRightDrag(slider);
    EXPECT_EQ(c().receiver.state().volume, 0.25) << "no drag without the capture";
}

// A digit key opens the keypad with that digit typed (typing "7255" enters 7255); the
// "F" button and the dial open it with nothing typed.
TEST_F(ControllerTest, DigitKeyOpensTheFrequencyEntryWithThatDigitTheFButtonEmpty) {
    ASSERT_TRUE(start());
    ASSERT_EQ(frequencyEntryDialog(), nullptr);
    c().onKey(VK_NUMPAD0 + 7);
    Dialog* entry = frequencyEntryDialog();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(kInputFreqEdit), "7");
    c().onKey(VK_0 + 2);  // the panel still had the keyboard: the digit follows
    EXPECT_EQ(entry->text(kInputFreqEdit), "72");
    c().onKey(VK_A);  // other keys do nothing
    EXPECT_EQ(frequencyEntryDialog(), entry);
    EXPECT_EQ(entry->text(kInputFreqEdit), "72");
    closeFrequencyEntry();

    c().openFrequencyEntry();  // "F" and the dial
    ASSERT_NE(frequencyEntryDialog(), nullptr);
    EXPECT_EQ(frequencyEntryDialog()->text(kInputFreqEdit), "");
    window.destroy();
    EXPECT_EQ(frequencyEntryDialog(), nullptr) << "the keypad goes with the main window";
}

TEST_F(ControllerTest, WheelMovesOneStep) {
    settings.tuningStepHz = 1000;
    ASSERT_TRUE(start());
    const int32_t before = c().panel.filter.tunedHz;
    // Only the sign of the delta counts: three full notches move up by one step of 1000 Hz, and a
    // delta of -1 moves down by the same step.
    c().onWheel(3 * WHEEL_DELTA);
    EXPECT_EQ(c().panel.filter.tunedHz, before + 1000);
    c().onWheel(-1);
    EXPECT_EQ(c().panel.filter.tunedHz, before);
}

TEST_F(ControllerTest, MissingReceiverAsksAndNoCloses) {
    settings.soundOutDevices[2] = 99;  // no such device: the link cannot start
    answer = IDNO;
    settings.receiverDetected = 1;
    ASSERT_TRUE(start());
    // The window runs while the receiver is asked; the silence is taken for an answer
    // after 2 s.
    EXPECT_EQ(window.title(), "Kalvendor");
    EXPECT_EQ(c().options.receiverDetected, 1);
    ASSERT_TRUE(waitForReceiverAnswer());
    EXPECT_EQ(window.title(), "Kalvendor ");
    EXPECT_EQ(c().options.receiverDetected, 0);
    ASSERT_TRUE(test::pumpUntil([&] { return !window.exists(); }, 3000));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Q210 not found, verify USB connection \r\nContinue ?");
    EXPECT_EQ(boxes.back().caption, "Warning ");
    EXPECT_EQ(boxes.back().flags & 0xF, unsigned(MB_YESNO));
}

// The output's own failure box is shown by the controller during start-up, owned by the
// main window, and the program runs on without the output.
TEST_F(ControllerTest, AnOutputThatCannotOpenIsShownAtStartAndTheProgramRunsOn) {
    auto device = std::make_shared<test::ScriptedDevice>("Scripted 22 kHz output", 0, 2, std::vector<int>{22050});
    test::Registered registered(device);
    settings.soundOutDevices[0] = test::deviceNumberNamed("Scripted 22 kHz output");
    settings.waveInDeviceCount = settings.waveOutDeviceCount = soundDeviceCount();
    ASSERT_TRUE(start());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Format not supported");
    EXPECT_EQ(boxes[0].caption, "Player");
    EXPECT_EQ(boxes[0].owner, &window);
    ASSERT_TRUE(waitForReceiverAnswer());
    EXPECT_EQ(window.title(), "Kalvendor Q210");
    window.destroy();
}

// A device that stops answering while the program runs is named to the user once, and
// the program goes on.
TEST_F(ControllerTest, ALostSoundDeviceIsToldOnce) {
    ASSERT_TRUE(start());
    reportLostSoundDevice("Scripted server output");
    ASSERT_TRUE(test::pumpUntil([&] { return !boxes.empty(); }, 2000));
    // Sent after the first box has appeared, so this is a repeat of something already told and not
    // two reports waiting together.
    reportLostSoundDevice("Scripted server output");
    test::pumpUntil([] { return false; }, 300);  // several timer ticks
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\"Scripted server output\" stopped answering"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "Sound device");
    EXPECT_EQ(boxes[0].owner, &window);
    EXPECT_TRUE(window.exists());
}

// A device of the configuration that is not in the list at this start is said once, in
// one box, and the program starts on the devices it has.
TEST_F(ControllerTest, AConfiguredDeviceThatIsGoneIsSaidOnceAtStart) {
    extraSettings.set("sound.out1", "pulse");  // chosen while a sound server ran
    ASSERT_TRUE(start());
    c().onTimer();
    c().onTimer();
    size_t said = 0;
    for (const MessageBoxRequest& box : boxes)
        if (box.caption == "Sound devices") {
            ++said;
            EXPECT_NE(box.text.find("Sound out device OUT 1: \"pulse\""), std::string::npos) << box.text;
        }
    EXPECT_EQ(said, 1u);
    extraSettings = ExtraSettings{};
}

TEST_F(ControllerTest, WithoutAnyCaptureDeviceTheWindowIsRefusedWithTheNoSoundCardBox) {
    // Take the simulated receiver out of the list: "Virtual output" alone has no input.
    const auto receiver = installSimulatedReceiver();
    // create() is called directly below instead of start(), which also returns false for a window
    // without a controller; here creation itself must fail.
    unregisterVirtualDevice(receiver);
    const bool created = window.create(kMainWindowClass, kMainWindowClass, {50, 50, 850, 650});
    // The receiver is put back before the checks, because a failing ASSERT leaves the test at once
    // and later code would find the device list without it.
    registerVirtualDevice(receiver);

    EXPECT_FALSE(created);
    EXPECT_FALSE(window.exists());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().text, "No sound card installed !");
    EXPECT_EQ(boxes.front().caption, "Initialization");
}

// "&Help" opens help.pdf of the working folder through the desktop; without the file it
// says where the file belongs instead of doing nothing.
TEST_F(ControllerTest, HelpOpensTheWorkingFolderDocumentOrSaysWhereItBelongs) {
    std::vector<std::vector<std::string>> started;
    // The hook takes the place of the desktop call: it records the command line and reports
    // success, which lets the test compare the exact arguments.
    setShellStartHook([&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    });
    ASSERT_TRUE(start());
    // canonical() resolves symbolic links but fails on a path that does not exist. It is applied
    // to the folder alone, and the name of the file, not yet written, is appended afterwards.
    const std::string help = (std::filesystem::canonical(place_.work()) / "help.pdf").string();
    c().onCommand(command::kHelp);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(help), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "Help");
    EXPECT_TRUE(started.empty());

    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the command looks for it.
    std::ofstream(place_.work() / "help.pdf") << "%PDF-1.4";
    c().onCommand(command::kHelp);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", help}}));
    setShellStartHook({});
}

// A desktop without a viewer for the document: the opener starts, looks, and fails (as
// xdg-open does, on its terminal only); the box then says where the document is.
TEST_F(ControllerTest, HelpWithoutAViewerSaysWhereTheDocumentIs) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    // ThreadSanitizer's runtime (clang 14) aborts in the child that QProcess starts with
    // clone(); the other builds run this test.
    GTEST_SKIP() << "a watched child process cannot be started under ThreadSanitizer";
#endif
#endif
    ASSERT_TRUE(start());
    const std::filesystem::path bin = place_.work() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    std::ofstream(place_.work() / "help.pdf") << "%PDF-1.4";
    const std::string help = (std::filesystem::canonical(place_.work()) / "help.pdf").string();
    c().onCommand(command::kHelp);
    const bool told = test::pumpUntil([&] { return !boxes.empty(); }, 5000);
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(told);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Help");
    EXPECT_NE(boxes[0].text.find(help), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].owner, &window);
}

// An installed program whose working folder holds no help.pdf opens the installed one,
// found beside the program (share/doc/kalvendor next to its bin folder).
TEST_F(ControllerTest, HelpFallsBackToTheInstalledDocument) {
    std::vector<std::vector<std::string>> started;
    setShellStartHook([&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    });
    ASSERT_TRUE(start());
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    // Two levels up from the running test program: for /x/bin/test this gives
    // /x/share/doc/kalvendor.
    const std::filesystem::path docs = program.parent_path().parent_path() / "share" / "doc" / "kalvendor";
    std::filesystem::create_directories(docs);
    std::ofstream(docs / "help.pdf") << "%PDF-1.4";
    c().onCommand(command::kHelp);
    // Removed before the expectations and after the command has done its search, so the tree is
    // gone whatever the checks say.
    std::filesystem::remove_all(program.parent_path().parent_path() / "share");
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", (docs / "help.pdf").string()}}));
    setShellStartHook({});
}

// "S&ys Info" opens the one system information dialog; the controller's end closes it.
TEST_F(ControllerTest, SystemInformationOpensOnceAndClosesWithTheProgram) {
    ASSERT_TRUE(start());
    c().onCommand(command::kSystemInformation);
    Dialog* dialog = systemInformationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(c().sysInfoDialog, dialog->handle());
    c().onCommand(command::kSystemInformation);
    // The same pointer shows that the second command found the open dialog and did not create
    // another.
    EXPECT_EQ(systemInformationDialog(), dialog);
    window.destroy();
    EXPECT_EQ(systemInformationDialog(), nullptr);
}

} // namespace
} // namespace kv
