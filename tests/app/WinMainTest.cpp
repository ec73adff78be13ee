#include "app/MainWindow.h"
#include "app/WinMain.h"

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

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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

} // namespace
} // namespace kv
