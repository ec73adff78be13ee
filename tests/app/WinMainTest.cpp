#include "app/MainWindow.h"
#include "app/WinMain.h"

#include "platform/gui/Geometry.h"

#include "AppTestSupport.h"

#include "dialogs/ConfigurationDialog.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/WindowClass.h"
#include "platform/sound/VirtualDevice.h"
#include "settings/FileHelpers.h"
#include "settings/SettingsRecord.h"
#include "settings/TraceFile.h"
#include "sim/SimulatedReceiverDevice.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace kv {
namespace {

// WinMain in this process, in a fresh working folder and runtime folder, with every
// message box recorded and answered OK.
class WinMainStartUp : public ::testing::Test {
protected:
    void SetUp() override {
        application_ = &test::ensureGuiApplication();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(place_.work());
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime_ = runtime != nullptr;
        if (runtime) savedRuntime_ = runtime;
        ::setenv("XDG_RUNTIME_DIR", place_.runtime().c_str(), 1);
        std::memset(&settings, 0, sizeof settings);
        setMessageBoxResponder([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            return IDOK;
        });
    }
    void TearDown() override {
        setMessageBoxResponder({});
        unregisterWindowClass(kMainWindowClass);
        flushAndClose(traceFile);
        std::filesystem::current_path(previous_);
        if (hadRuntime_) ::setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    int runWinMain() { return WinMain(*application_, SW_SHOWNORMAL); }

    std::vector<MessageBoxRequest> boxes;

private:
    GuiApplication* application_ = nullptr;
    test::Workplace place_;
    std::filesystem::path previous_;
    bool hadRuntime_ = false;
    std::string savedRuntime_;
};

// Registering the main window class fails when it is registered already: start-up shows
// "%s, Error %d" captioned "Exception" and is abandoned with 0 after the settings and the
// trace file are in place.
TEST_F(WinMainStartUp, ClassRegistrationFailureIsReported) {
    unregisterWindowClass(kMainWindowClass);
    ASSERT_TRUE(registerWindowClass({kMainWindowClass}));

    EXPECT_EQ(runWinMain(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "RegisterClassEx, Error 17");
    EXPECT_EQ(boxes[0].caption, "Exception");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].flags & 0xF0, unsigned(MB_ICONWARNING));
    EXPECT_EQ(test::readFile("Kalvendor.ini").size(), 936u);
    EXPECT_TRUE(std::filesystem::exists("dtrace.txt"));
}

// No capture device at all (not even the simulated receiver): the controller's box, then
// the entry's "Unknown" box, the " wc2" marker, and start-up abandoned with 0. The first
// start's configuration dialog, already open by then, goes with the refused window.
TEST_F(WinMainStartUp, NoSoundCardShowsTheControllerBoxThenUnknown) {
    unregisterWindowClass(kMainWindowClass);
    const auto receiver = installSimulatedReceiver();
    unregisterVirtualDevice(receiver);
    const int code = runWinMain();
    registerVirtualDevice(receiver);

    EXPECT_EQ(code, 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "No sound card installed !");
    EXPECT_EQ(boxes[0].caption, "Initialization");
    EXPECT_EQ(boxes[1].text, "Unknown");
    EXPECT_EQ(boxes[1].caption, "Exception");
    EXPECT_EQ(configurationDialog(), nullptr);
    flushAndClose(traceFile);
    const auto trace = test::readFile("dtrace.txt");
    const std::string markers(trace.begin(), trace.end());
    EXPECT_NE(markers.find(" wc2\n"), std::string::npos) << markers;
}

// Looks at the main window on its first ticks: notes where it opened, then moves it if
// asked, then closes it as "E&xit" does.
class PlacementObserver : public Window {
public:
    explicit PlacementObserver(const Rect* moveTo) : moveTo_(moveTo) {}
    ~PlacementObserver() override { destroy(); }
    Rect opened;

protected:
    void onTimer(int) override {
        if (!mainWindow || !mainWindow->exists()) return;
        if (++ticks_ == 1) {
            opened = mainWindow->windowRect();
            if (moveTo_) mainWindow->setWindowRect(*moveTo_);
        } else if (ticks_ == 3) {
            mainWindow->close();
        }
    }

private:
    const Rect* moveTo_;
    int ticks_ = 0;
};

// Readies a start on the simulated receiver that `observer` watches and ends.
void watchTheStart(PlacementObserver& observer) {
    installSimulatedReceiver();
    unregisterWindowClass(kMainWindowClass);
    unregisterWindowClass("PlacementObserver");
    registerWindowClass({"PlacementObserver"});
    ASSERT_TRUE(observer.create("PlacementObserver", "", {0, 0, 300, 200}));
    observer.setTimer(1, 300);
}

// A saved place larger than the screen opens moved into it and shrunk to it; the record
// keeps the saved place until the user moves the window.
TEST_F(WinMainStartUp, SavedPlaceBeyondTheScreenOpensInsideIt) {
    const Rect area = availableScreenArea({0, 0, 1, 1});
    ASSERT_GT(area.width(), 300);
    const Rect saved{area.left + 100, area.top + 120, area.right + 1000, area.bottom + 700};
    const Rect moved{area.left + 10, area.top + 20, area.left + 410, area.top + 320};
    for (const Rect* moveTo : {static_cast<const Rect*>(nullptr), &moved}) {
        SCOPED_TRACE(moveTo ? "moved by the user" : "left where it opened");
        SettingsRecord record;
        setDefaults(record);
        record.configureAtStart = 0;
        const int32_t rect[4] = {saved.left, saved.top, saved.right, saved.bottom};
        std::memcpy(record.mainWindowRect, rect, sizeof rect);
        test::writeFile("Kalvendor.ini", test::Bytes(reinterpret_cast<const unsigned char*>(&record),
                                                     reinterpret_cast<const unsigned char*>(&record) + sizeof record));
        std::memset(&settings, 0, sizeof settings);
        PlacementObserver observer(moveTo);
        ASSERT_NO_FATAL_FAILURE(watchTheStart(observer));

        EXPECT_EQ(runWinMain(), 0);
        EXPECT_EQ(observer.opened, area) << "moved into the screen and shrunk to it";
        const Rect kept = moveTo ? moved : saved;
        EXPECT_EQ(std::vector<int32_t>(settings.mainWindowRect, settings.mainWindowRect + 4),
                  (std::vector<int32_t>{kept.left, kept.top, kept.right, kept.bottom}));
        EXPECT_TRUE(boxes.empty());
        flushAndClose(traceFile);
    }
}

// Saves that fail (here a full disk: a file size limit) are told once, in a box while the
// main window exists; the save at exit then adds nothing.
TEST_F(WinMainStartUp, FailedSavesAreToldOnce) {
    PlacementObserver observer(nullptr);
    ASSERT_NO_FATAL_FAILURE(watchTheStart(observer));

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    limit.rlim_cur = 200;  // room for the trace markers, not for a record
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int code = runWinMain();  // a first start: the cleared flag is saved at once
    const bool savedAtExit = saveSettings();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(code, 0);
    EXPECT_FALSE(savedAtExit);
    size_t told = 0;
    for (const MessageBoxRequest& box : boxes) {
        if (box.text.find("Kalvendor.ini could not be written") == std::string::npos) continue;
        ++told;
        EXPECT_EQ(box.caption, "Kalvendor");
        EXPECT_NE(box.owner, nullptr) << "owned by the main window";
    }
    EXPECT_EQ(told, 1u);
    setSaveFailureHandler({});
}

TEST(ScreenPlacement, ARectangleIsMovedIntoTheAreaAndShrunkToIt) {
    const Rect area{0, 30, 1280, 1024};
    struct Case {
        Rect in, out;
    };
    const Case cases[] = {
        {{50, 50, 800, 600}, {50, 50, 800, 600}},          // fits: unchanged
        {{100, 120, 1600, 1220}, {0, 30, 1280, 1024}},     // larger: shrunk to the area
        {{900, 700, 1650, 1250}, {530, 474, 1280, 1024}},  // hangs off the lower right: moved in
        {{-400, 0, 350, 550}, {0, 30, 750, 580}},          // off to the left and above: moved in
        {{-5000, 50, -4000, 600}, {0, 50, 1000, 600}},     // on no screen at all
    };
    for (const Case& c : cases) EXPECT_EQ(fitInside(c.in, area), c.out) << c.in.left << ", " << c.in.top;
}

} // namespace
} // namespace kv
