#include "app/MainWindow.h"
#include "app/WinMain.h"

#include "AppTestSupport.h"
#include "ControllerFixture.h"

#include "platform/gui/Menu.h"
#include "platform/gui/WindowClass.h"
#include "resources/Menus.h"
#include "settings/SettingsRecord.h"
#include "resources/Commands.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv {
namespace {

TEST(MainWindowRect, TooSmallIsReplacedByTheDefault) {
    struct Case {
        int32_t in[4];
        int32_t out[4];
    };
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
        std::memcpy(rect, c.in, sizeof rect);
        checkMainWindowRect(rect);
        EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), std::vector<int32_t>(c.out, c.out + 4))
            << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ", " << c.in[3];
    }
}

// Ends a message loop with 99 after a while: a loop that nobody quits fails, not hangs.
class FailSafe : public Window {
public:
    ~FailSafe() override { destroy(); }

protected:
    void onTimer(int) override { postQuitMessage(99); }
};

class MainWindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(place.work());
        test::configureForSimulatedReceiver();
        setMessageBoxResponder([](const MessageBoxRequest&) { return IDYES; });
        unregisterWindowClass(kMainWindowClass);
        ASSERT_TRUE(registerWindowClass({kMainWindowClass, findMenuResource(kMainWindowClass)}));
        ASSERT_TRUE(window.create(kMainWindowClass, kMainWindowClass, {60, 70, 760, 570}));
        window.show(SW_SHOWNORMAL);
        ASSERT_TRUE(test::pumpUntil([&] { return window.windowRect().width() == 700; }));
        unregisterWindowClass("FailSafe");
        registerWindowClass({"FailSafe"});
        failSafe.create("FailSafe", "", {0, 0, 300, 200});
    }
    void TearDown() override {
        window.destroy();
        unregisterWindowClass(kMainWindowClass);
        setMessageBoxResponder({});
        std::filesystem::current_path(previous);
    }
    // Runs the loop; the main window's destruction must end it with 0.
    int runUntilQuit() {
        failSafe.setTimer(1, 3000);
        return runMessageLoop();
    }
    test::Workplace place;
    std::filesystem::path previous;
    MainWindow window;
    FailSafe failSafe;
};

TEST_F(MainWindowRun, MenuBarIsKalvendor) {
    Menu* menu = window.menu();
    ASSERT_NE(menu, nullptr);
    const char* titles[] = {"&File", "&Tools", "&Mode", "&BWidth", "&AGC", "&NB", "TS", "S&etup",
                            "&ReadMem.", "&WriteMem.", "&Help  ", "Antenna  "};
    ASSERT_EQ(menu->popupCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(menu->popupText(i), titles[i]);
        EXPECT_EQ(menu->isRightJustified(i), i >= 10) << titles[i];
    }
    auto texts = [&](int popup) {
        std::vector<std::string> result;
        for (const MenuItemState& item : menu->popupItems(popup))
            result.push_back(item.separator ? "-" : std::to_string(item.command) + " " + item.text);
        return result;
    };
    EXPECT_EQ(texts(0), (std::vector<std::string>{"6004 Wave &Player", "-", "6007 &Start Wave I/Q Recording", "-",
                                                  "6008 Start &Audio Out Recording", "-", "6005 E&xit"}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{"6203 &Signal Level Trace", "6204 &Waterfall",
                                                  "6205 Waterfall &Output", "6784 &Time oscilloscope", "-",
                                                  "6200 Reference &Input",
                                                  "6201 &Reference Output", "6202 &Off"}));
    EXPECT_EQ(texts(2), (std::vector<std::string>{"6401 &I&Qstereo", "6403 &Real", "6406 &USBrx"}));
    EXPECT_EQ(texts(3), (std::vector<std::string>{"6501 &1  kHz", "6502 &2  kHz", "6503 &3  kHz", "6504 &4  kHz",
                                                  "6505 &5  kHz", "6506 &6  kHz", "6507 &8  kHz", "6508 &12 kHz",
                                                  "6509 20 kHz", "6510 24 kHz"}));
    EXPECT_EQ(texts(4), (std::vector<std::string>{"6972 Automatic Gain Control", "-", "6780 &Normal", "6781 &Fast",
                                                  "6782 &Slow", "6783 &Off"}));
    EXPECT_EQ(texts(5), (std::vector<std::string>{"6972 Noise Blanker", "-", "6970 NB on", "6971 NB off"}));
    EXPECT_EQ(texts(6), (std::vector<std::string>{"1300 Tuning Step", "-", "1310  &10   Hz", "1311  &50   Hz",
                                                  "1312  &100 Hz", "1313  &500 Hz", "1314  &1     kHz",
                                                  "1315  &3     kHz", "1316  &5     kHz", "1317  &9     kHz",
                                                  "1318  &10   kHz", "1319  &100 kHz", "1320  &1     MHz"}));
    EXPECT_EQ(texts(7), (std::vector<std::string>{"6603 &Configuration", "-", "6601 Sound &In", "6602 Sound &Out",
                                                  "6606 S&ys Info"}));
    // The memory items as the resource names them; the controller labels them from the
    // memory files at start (none here: the channel number alone).
    auto resourceTexts = [](int popup) {
        std::vector<std::string> result;
        for (const MenuItemTemplate& item : findMenuResource(kMainWindowClass)->popups[popup].items)
            result.push_back(item.text ? std::to_string(item.command) + " " + item.text : "-");
        return result;
    };
    auto read = resourceTexts(8), write = resourceTexts(9);
    ASSERT_EQ(read.size(), 22u);
    ASSERT_EQ(write.size(), 22u);
    EXPECT_EQ(read[0], "40075 &Select memory");
    EXPECT_EQ(read[1], "-");
    EXPECT_EQ(read[2], "40054 &1:");
    EXPECT_EQ(read[10], "40062 &9:");
    EXPECT_EQ(read[11], "40063 10:");
    EXPECT_EQ(read[21], "40073 20:");
    EXPECT_EQ(write[0], "40098 &Select memory");
    EXPECT_EQ(write[2], "40078 M&1");
    EXPECT_EQ(write[10], "40086 M&9");
    EXPECT_EQ(write[11], "40087 M10");
    EXPECT_EQ(write[21], "40097 M20");
    auto liveRead = texts(8), liveWrite = texts(9);
    ASSERT_EQ(liveRead.size(), 22u);
    ASSERT_EQ(liveWrite.size(), 22u);
    EXPECT_EQ(liveRead[0], "40075 &Select memory");
    EXPECT_EQ(liveRead[2], "40054  1");
    EXPECT_EQ(liveRead[21], "40073 20");
    EXPECT_EQ(liveWrite[0], "40098 &Select memory");
    EXPECT_EQ(liveWrite[2], "40078  1");
    EXPECT_EQ(liveWrite[21], "40097 20");
    EXPECT_EQ(texts(10), (std::vector<std::string>{"6901 &Help", "6902 &About..."}));
    EXPECT_EQ(texts(11), (std::vector<std::string>{"6580 Input &1 ", "-", "6581 Input &2"}));
    std::vector<int> marked;
    for (const MenuItemState& item : menu->popupItems(6))
        if (item.checked) marked.push_back(item.command);
    EXPECT_EQ(marked, std::vector<int>{1310}) << "the controller marks the step of the settings";
}

TEST_F(MainWindowRun, ExitStoresThePlacementAndEndsTheLoop) {
    window.setWindowRect({110, 120, 910, 720});
    ASSERT_TRUE(test::pumpUntil([&] { return settings.mainWindowRect[2] == 910; }))
        << "a size change stores the rectangle";
    EXPECT_EQ(std::vector<int32_t>(settings.mainWindowRect, settings.mainWindowRect + 4),
              (std::vector<int32_t>{110, 120, 910, 720}));
    settings.mainWindowMaximized = 1;
    ASSERT_TRUE(window.menu()->choose(command::kExit));
    EXPECT_EQ(runUntilQuit(), 0);
    EXPECT_FALSE(window.exists());
    EXPECT_EQ(settings.mainWindowMaximized, 0);
    EXPECT_EQ(settings.mainWindowRect[0], 110);
}

TEST_F(MainWindowRun, CloseWhileMaximizedKeepsTheRestoreRectangle) {
    window.setWindowRect({200, 100, 700, 500});
    ASSERT_TRUE(test::pumpUntil([&] { return settings.mainWindowRect[2] == 700; }));
    window.show(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(test::pumpUntil([&] { return window.isMaximized(); }));
    test::pumpUntil([] { return false; }, 50);
    window.close();  // the close box
    EXPECT_EQ(runUntilQuit(), 0);
    EXPECT_EQ(settings.mainWindowMaximized, 1);
    EXPECT_EQ(std::vector<int32_t>(settings.mainWindowRect, settings.mainWindowRect + 4),
              (std::vector<int32_t>{200, 100, 700, 500}));
}

} // namespace
} // namespace kv
