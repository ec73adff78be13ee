/*
 * Tests the main window from outside: the repair of an unusable placement, the menu bar's texts
 * and command numbers, and the way the placement reaches the settings when the program ends. The
 * placement cases call a free function on plain arrays. The other tests share a fixture that
 * builds a running window over a simulated receiver, and they pump messages until the window has
 * caught up. Results are then read from the global controller while it runs, and from the global
 * settings once the message loop has ended.
 */
#include "app/MainWindow.h"
#include "app/WinMain.h"

#include "AppTestSupport.h"
#include "ControllerFixture.h"

#include "platform/gui/Menu.h"
#include "platform/gui/WindowClass.h"
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "settings/SettingsRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv {
namespace {

TEST(MainWindowRect, TooSmallIsReplacedByTheDefault) {
    struct Case {
        int32_t in[4];
        int32_t out[4];
    };
    // Values are left, top, right, bottom. The limits of 300 and 200 are inclusive, and one short
    // side is enough to replace all four values, position included: 309 - 10 = 299 fails on width,
    // 219 - 20 = 199 fails on height alone. The swapped case gives 50 - 800 = -750, so the
    // difference has to be judged as a signed number.
    const Case cases[] = {
        {{10, 20, 309, 420}, {50, 50, 800, 600}},     // 299 x 400
        {{10, 20, 410, 219}, {50, 50, 800, 600}},     // 400 x 199
        {{10, 20, 310, 220}, {10, 20, 310, 220}},     // 300 x 200 is kept
        {{-900, 0, -100, 700}, {-900, 0, -100, 700}}, // off to the left, but large enough
        {{0, 0, 0, 0}, {50, 50, 800, 600}},           // a zero record
        {{800, 600, 50, 50}, {50, 50, 800, 600}},     // left and right swapped
    };
    for (const Case& c : cases) {
        int32_t rect[4];
        // The check rewrites its argument in place, so it gets a copy and the failure message can
        // still show the input.
        std::memcpy(rect, c.in, sizeof rect);
        checkMainWindowRect(rect);
        EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), std::vector<int32_t>(c.out, c.out + 4))
            << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ", " << c.in[3];
    }
}

// Ends a message loop with 99 after a while: a loop that nobody quits fails, not hangs.
class FailSafe : public Window {
public:
    // Destroys the window while the object is still a FailSafe; after this destructor a virtual
    // call would no longer reach the onTimer below.
    ~FailSafe() override { destroy(); }

protected:
    void onTimer(int) override { postQuitMessage(99); }
};

class MainWindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        // The working folder belongs to the whole process, so it is kept here for TearDown to put
        // back.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(place.work());
        test::configureForSimulatedReceiver();
        // Answers message boxes at once with Yes, so that no test waits for a click.
        setMessageBoxResponder([](const MessageBoxRequest&) { return IDYES; });
        // Drops a class of this name that other code in the same process may have left, since the
        // next line insists that the registration succeeds.
        unregisterWindowClass(kMainWindowClass);
        ASSERT_TRUE(registerWindowClass({kMainWindowClass, findMenuResource(kMainWindowClass)}));
        ASSERT_TRUE(window.create(kMainWindowClass, kMainWindowClass, {60, 70, 760, 570}));
        window.show(SW_SHOWNORMAL);
        // Showing takes effect through messages, so the tests start only when the window reports
        // the width it was created with: 760 - 60 = 700.
        ASSERT_TRUE(test::pumpUntil([&] { return window.windowRect().width() == 700; }));
        // TearDown leaves this class registered, so each set-up removes it before registering it
        // again.
        unregisterWindowClass("FailSafe");
        registerWindowClass({"FailSafe"});
        failSafe.create("FailSafe", "", {0, 0, 300, 200});
    }
    void TearDown() override {
        // The window goes before its class does. GoogleTest runs TearDown after a failed ASSERT in
        // SetUp too, and the exit test arrives here with its window already gone.
        window.destroy();
        unregisterWindowClass(kMainWindowClass);
        setMessageBoxResponder({});
        std::filesystem::current_path(previous);
    }
    // Runs the loop; the main window's destruction must end it with 0.
    int runUntilQuit() {
        // The timer starts only here, so time spent in set-up or in pumping does not count against
        // the loop. A result of 99 means the timer ended the loop, not the window.
        failSafe.setTimer(1, 3000);
        return runMessageLoop();
    }
    // Members are destroyed in reverse order, so both windows are gone before the workplace is.
    test::Workplace place;
    std::filesystem::path previous;
    MainWindow window;
    FailSafe failSafe;
};

TEST_F(MainWindowRun, MenuBarIsKalvendor) {
    Menu* menu = window.menu();
    ASSERT_NE(menu, nullptr);
    // The trailing blanks of the last two titles are part of the compared text. These two, at
    // index 10 and 11, are also the ones expected at the right end of the bar.
    const char* titles[] = {"&File", "&Tools", "&Mode", "&BWidth", "&AGC", "&NB", "TS", "S&etup",
                            "&ReadMem.", "&WriteMem.", "&Help  ", "Antenna  "};
    ASSERT_EQ(menu->popupCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(menu->popupText(i), titles[i]);
        EXPECT_EQ(menu->isRightJustified(i), i >= 10) << titles[i];
    }
    auto item = [](int command, const char* text) { return std::to_string(command) + " " + text; };
    // Flattens a popup into "number text" strings, the form that item() builds, so one comparison
    // covers order, command numbers, labels and separators.
    auto texts = [&](int popup) {
        std::vector<std::string> result;
        for (const MenuItemState& item : menu->popupItems(popup))
            result.push_back(item.separator ? "-" : std::to_string(item.command) + " " + item.text);
        return result;
    };
    EXPECT_EQ(texts(0), (std::vector<std::string>{item(command::kWavePlayer, "Wave &Player"), "-", item(command::kIqRecording, "&Start Wave I/Q Recording"), "-",
                                                  item(command::kOutputRecording, "Start &Audio Out Recording"), "-", item(command::kExit, "E&xit")}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{item(command::kLevelTrace, "&Signal Level Trace"), item(command::kWaterfall, "&Waterfall"),
                                                  item(command::kOutputWaterfall, "Waterfall &Output"), item(command::kTimeScope, "&Time oscilloscope"), "-",
                                                  item(command::kReferenceInput, "Reference &Input"),
                                                  item(command::kReferenceOutput, "&Reference Output"), item(command::kToolsOff, "&Off")}));
    EXPECT_EQ(texts(2), (std::vector<std::string>{item(command::kIqStereo, "&I&Qstereo"), item(command::kReal, "&Real"), item(command::kUsbRx, "&USBrx")}));
    // The offset from kBandwidthFirst is a position, not a width: there is no 7 kHz entry, so
    // offset 5 is 6 kHz and offset 8 is already 20 kHz.
    EXPECT_EQ(texts(3), (std::vector<std::string>{item(command::kBandwidthFirst, "&1  kHz"), item(command::kBandwidth2k, "&2  kHz"), item(command::kBandwidth3k, "&3  kHz"), item(command::kBandwidthFirst + 3, "&4  kHz"),
                                                  item(command::kBandwidthFirst + 4, "&5  kHz"), item(command::kBandwidthFirst + 5, "&6  kHz"), item(command::kBandwidth8k, "&8  kHz"), item(command::kBandwidth12k, "&12 kHz"),
                                                  item(command::kBandwidthFirst + 8, "20 kHz"), item(command::kBandwidthLast, "24 kHz")}));
    EXPECT_EQ(texts(4), (std::vector<std::string>{item(command::kMenuTitle, "Automatic Gain Control"), "-", item(command::kAgcNormal, "&Normal"), item(command::kAgcFast, "&Fast"),
                                                  item(command::kAgcSlow, "&Slow"), item(command::kAgcOff, "&Off")}));
    EXPECT_EQ(texts(5), (std::vector<std::string>{item(command::kMenuTitle, "Noise Blanker"), "-", item(command::kNoiseBlankerOn, "NB on"), item(command::kNoiseBlankerOff, "NB off"), "-",
                                                  item(command::kNoiseReductionOn, "NR on"), item(command::kNoiseReductionOff, "NR off"), item(command::kNoiseReductionGentle, "NR gentle"),
                                                  item(command::kNoiseReductionMedium, "NR medium"), item(command::kNoiseReductionStrong, "NR strong")}));
    // The heading of this popup carries a command of its own, kAlignToStep, where the AGC and
    // noise blanker headings share kMenuTitle.
    EXPECT_EQ(texts(6), (std::vector<std::string>{item(command::kAlignToStep, "Tuning Step"), "-", item(command::kTuningStepFirst, " &10   Hz"), item(command::kTuningStepFirst + 1, " &50   Hz"),
                                                  item(command::kTuningStepFirst + 2, " &100 Hz"), item(command::kTuningStepFirst + 3, " &500 Hz"), item(command::kTuningStepFirst + 4, " &1     kHz"),
                                                  item(command::kTuningStepFirst + 5, " &3     kHz"), item(command::kTuningStepFirst + 6, " &5     kHz"), item(command::kTuningStepFirst + 7, " &9     kHz"),
                                                  item(command::kTuningStepFirst + 8, " &10   kHz"), item(command::kTuningStepFirst + 9, " &100 kHz"), item(command::kTuningStepLast, " &1     MHz")}));
    EXPECT_EQ(texts(7), (std::vector<std::string>{item(command::kConfiguration, "&Configuration"), "-", item(command::kSoundIn, "Sound &In"), item(command::kSoundOut, "Sound &Out"),
                                                  item(command::kSystemInformation, "S&ys Info"), "-", item(command::kUdpAudioOn, "UDP audio on"),
                                                  item(command::kUdpAudioOff, "UDP audio off"), item(command::kUdpMono, "UDP mono"), item(command::kUdpStereo, "UDP stereo"),
                                                  item(command::kUdpDestination, "UDP &destination...")}));
    // The memory items as the resource names them; the controller labels them from the
    // memory files at start (none here: the channel number alone).
    auto resourceTexts = [](int popup) {
        std::vector<std::string> result;
        // In the resource a null text stands for a separator, while the live menu has a flag for
        // it.
        for (const MenuItemTemplate& item : findMenuResource(kMainWindowClass)->popups[popup].items)
            result.push_back(item.text ? std::to_string(item.command) + " " + item.text : "-");
        return result;
    };
    auto read = resourceTexts(8), write = resourceTexts(9);
    // Twenty channels follow the file item and a separator, so channel n sits at index n + 1:
    // channel 9 at 10, channel 20 at 21. The sizes are asserted, because indexing a shorter vector
    // would be undefined.
    ASSERT_EQ(read.size(), 22u);
    ASSERT_EQ(write.size(), 22u);
    EXPECT_EQ(read[0], item(command::kReadMemoryFile, "&Select memory"));
    EXPECT_EQ(read[1], "-");
    EXPECT_EQ(read[2], item(command::kReadMemoryFirst, "&1:"));
    EXPECT_EQ(read[10], item(command::kReadMemoryFirst + 8, "&9:"));
    EXPECT_EQ(read[11], item(command::kReadMemoryFirst + 9, "10:"));
    EXPECT_EQ(read[21], item(command::kReadMemoryLast, "20:"));
    EXPECT_EQ(write[0], item(command::kWriteMemoryFile, "&Select memory"));
    EXPECT_EQ(write[2], item(command::kWriteMemoryFirst, "M&1"));
    EXPECT_EQ(write[10], item(command::kWriteMemoryFirst + 8, "M&9"));
    EXPECT_EQ(write[11], item(command::kWriteMemoryFirst + 9, "M10"));
    EXPECT_EQ(write[21], item(command::kWriteMemoryLast, "M20"));
    // The same popups after the controller has relabelled them: the number is padded to two
    // places, and the "&" and "M" of the resource are gone.
    auto liveRead = texts(8), liveWrite = texts(9);
    ASSERT_EQ(liveRead.size(), 22u);
    ASSERT_EQ(liveWrite.size(), 22u);
    EXPECT_EQ(liveRead[0], item(command::kReadMemoryFile, "&Select memory"));
    EXPECT_EQ(liveRead[2], item(command::kReadMemoryFirst, " 1"));
    EXPECT_EQ(liveRead[21], item(command::kReadMemoryLast, "20"));
    EXPECT_EQ(liveWrite[0], item(command::kWriteMemoryFile, "&Select memory"));
    EXPECT_EQ(liveWrite[2], item(command::kWriteMemoryFirst, " 1"));
    EXPECT_EQ(liveWrite[21], item(command::kWriteMemoryLast, "20"));
    EXPECT_EQ(texts(10), (std::vector<std::string>{item(command::kHelp, "&Help"), item(command::kAbout, "&About...")}));
    EXPECT_EQ(texts(11), (std::vector<std::string>{item(command::kAntenna1, "Input &1 "), "-", item(command::kAntenna2, "Input &2")}));
    std::vector<int> marked;
    // Collects the marked items instead of testing one, so a second mark left behind would fail as
    // well.
    for (const MenuItemState& item : menu->popupItems(6))
        if (item.checked) marked.push_back(item.command);
    EXPECT_EQ(marked, std::vector<int>{command::kTuningStepFirst}) << "the controller marks the step of the settings";
}

TEST_F(MainWindowRun, ExitStoresThePlacementAndEndsTheLoop) {
    window.setWindowRect({110, 120, 910, 720});
    // The right edge was 760 in set-up, so 910 can only come from the new rectangle.
    ASSERT_TRUE(test::pumpUntil([&] { return controller->mainPlace.rect[2] == 910; }))
        << "a size change stores the rectangle";
    EXPECT_EQ(std::vector<int32_t>(controller->mainPlace.rect, controller->mainPlace.rect + 4),
              (std::vector<int32_t>{110, 120, 910, 720}));
    // Sets the flag wrongly on purpose, as the window is not maximized. The 0 expected below shows
    // that leaving takes the state from the window and does not pass on the old flag.
    controller->mainPlace.maximized = 1;
    ASSERT_TRUE(window.menu()->choose(command::kExit));
    EXPECT_EQ(runUntilQuit(), 0);
    EXPECT_FALSE(window.exists());
    EXPECT_EQ(settings.mainWindowMaximized, 0);
    EXPECT_EQ(settings.mainWindowRect[0], 110);
}

TEST_F(MainWindowRun, CloseWhileMaximizedKeepsTheRestoreRectangle) {
    window.setWindowRect({200, 100, 700, 500});
    // The normal rectangle has to be stored before the window is maximized, as it is the one
    // expected at the end.
    ASSERT_TRUE(test::pumpUntil([&] { return controller->mainPlace.rect[2] == 700; }));
    window.show(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(test::pumpUntil([&] { return window.isMaximized(); }));
    // The condition is never true, so this pumps for its full time. Late size messages of the
    // maximizing get their chance to overwrite the stored rectangle before the window closes.
    test::pumpUntil([] { return false; }, 50);
    window.close();  // the close box
    EXPECT_EQ(runUntilQuit(), 0);
    EXPECT_EQ(settings.mainWindowMaximized, 1);
    // The flag and the rectangle are stored side by side: maximized, yet with the 500 x 400 window
    // to go back to.
    EXPECT_EQ(std::vector<int32_t>(settings.mainWindowRect, settings.mainWindowRect + 4),
              (std::vector<int32_t>{200, 100, 700, 500}));
}

} // namespace
} // namespace kv
