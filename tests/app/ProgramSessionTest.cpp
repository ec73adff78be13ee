// End to end, in this process: the whole program (WinMain with its message loop) on the
// simulated receiver, driven by a script window the way a user would drive it: wait for the
// receiver to answer, watch the band on the panadapter, tune by a click and by the wheel,
// and leave with "E&xit". The settings file then holds the new tuning.

#include "ControllerFixture.h"

#include "app/WinMain.h"
#include "panel/FrontPanel.h"
#include "platform/core/RelaxedAccess.h"
#include "resources/Commands.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

namespace kv {
namespace {

// Runs one step of a script on every timer tick until the step says it is done; gives up
// (and ends the message loop with 99) after a deadline.
class Script final : public Window {
public:
    using Step = std::function<bool()>;
    std::vector<Step> steps;
    size_t next = 0;
    std::chrono::steady_clock::time_point deadline;
    ~Script() override { destroy(); }

protected:
    void onTimer(int) override {
        if (std::chrono::steady_clock::now() > deadline) {
            killTimer(1);
            postQuitMessage(99);
            return;
        }
        while (next < steps.size() && steps[next]()) ++next;
        if (next == steps.size()) killTimer(1);
    }
};

// The panadapter trace shows stations: some column stands well above the typical one.
bool stationsVisible(const FrontPanel& panel) {
    const Rect s = panel.layout().spectrumRect;
    const int columns = s.width() - 1;
    if (columns < 100) return false;
    std::vector<int> heights;
    for (int c = 0; c < columns; ++c) heights.push_back(s.bottom - relaxedLoad(panel.tracePoints.points[c].y));
    std::vector<int> sorted = heights;
    std::nth_element(sorted.begin(), sorted.begin() + columns / 2, sorted.end());
    const int median = sorted[columns / 2];
    const int highest = *std::max_element(heights.begin(), heights.end());
    return highest > median + s.height() / 5;
}

TEST(ProgramSession, TitleBandClickWheelAndExitWithTheSettingsSaved) {
    GuiApplication& application = test::ensureGuiApplication();
    test::Workplace place;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(place.work());
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    ::setenv("XDG_RUNTIME_DIR", place.runtime().c_str(), 1);

    // A configured receiver, saved as the program will load it.
    test::configureForSimulatedReceiver();
    settings.tunedHz = 7000000;
    settings.centerHz = 7000000;
    settings.tuningStepHz = 1000;
    settings.inputMode = 0;  // I/Q stereo: the panadapter is centred on the band centre
    ASSERT_TRUE(saveSettingsAs("Kalvendor.ini"));
    std::memset(&settings, 0, sizeof settings);

    std::vector<MessageBoxRequest> boxes;
    setMessageBoxResponder([&](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDYES;
    });
    unregisterWindowClass(kMainWindowClass);
    unregisterWindowClass("Script");
    ASSERT_TRUE(registerWindowClass({"Script"}));

    std::string title;
    int32_t clickedHz = 0, expectedClickHz = 0, wheeledHz = 0;
    Script script;
    ASSERT_TRUE(script.create("Script", "", {0, 0, 200, 100}));
    script.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    script.steps = {
        [&] {  // the receiver answered the information request
            if (!controller || !mainWindow || mainWindow->title() != "Kalvendor Q210") return false;
            title = mainWindow->title();
            return true;
        },
        [&] { return stationsVisible(controller->panel); },
        [&] {  // a click 100 pixels right of the panadapter's centre
            const Rect s = controller->panel.layout().spectrumRect;
            const int wd = s.width() - 1;
            expectedClickHz = controller->panel.filter.centerHz + 100 * controller->panel.displaySpanHz / wd;
            controller->onLeftPress({s.left + wd / 2 + 100, (s.top + s.bottom) / 2});
            controller->onLeftRelease();
            clickedHz = controller->panel.filter.tunedHz;
            return true;
        },
        [&] {
            controller->onWheel(WHEEL_DELTA);
            wheeledHz = controller->panel.filter.tunedHz;
            return true;
        },
        [&] { return mainWindow->menu()->choose(command::kExit); },
    };
    script.setTimer(1, 20);

    const int code = WinMain(application, SW_SHOWNORMAL);
    saveSettings();  // as the program does once WinMain has returned
    script.destroy();
    setMessageBoxResponder({});
    unregisterWindowClass(kMainWindowClass);
    unregisterWindowClass("Script");
    flushAndClose(traceFile);

    EXPECT_EQ(code, 0) << "stopped at script step " << script.next;
    EXPECT_EQ(title, "Kalvendor Q210");
    EXPECT_EQ(clickedHz, expectedClickHz);
    EXPECT_EQ(wheeledHz, clickedHz + 1000);
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    const test::Bytes file = test::readFile(place.work() / "Kalvendor.ini");
    ASSERT_EQ(file.size(), 936u);
    EXPECT_EQ(test::fieldAt<int32_t>(file, 20), wheeledHz) << "tunedHz saved";
    EXPECT_EQ(test::fieldAt<uint8_t>(file, 892), 1) << "receiverDetected saved";
    EXPECT_EQ(controller, nullptr);

    std::filesystem::current_path(previous);
    if (oldRuntime) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace kv
