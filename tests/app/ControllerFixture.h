#pragma once
// The main window with its controller, in the test process, on the simulated receiver:
// a private working folder, the receiver's device as input and link, "Virtual output" as
// OUT 1, and every message box recorded and answered.

#include "AppTestSupport.h"

#include "app/MainController.h"
#include "app/MainWindow.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/WindowClass.h"
#include "platform/sound/SoundDevices.h"
#include "resources/Menus.h"
#include "settings/FileHelpers.h"
#include "settings/SettingsRecord.h"
#include "settings/TraceFile.h"
#include "sim/SimulatedReceiverDevice.h"
#include "tests/support/SoundDeviceLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {

// The settings of a configured receiver: no first-start dialog, the simulated Q210 as
// input and link device, "Virtual output" as OUT 1 and OUT 2.
inline void configureForSimulatedReceiver() {
    installSimulatedReceiver();
    std::memset(&settings, 0, sizeof settings);
    setDefaults();
    settings.configureAtStart = 0;
    const int receiver = deviceNumberNamed(SimulatedReceiverDevice::kName);
    const int output = deviceNumberNamed("Virtual output");
    settings.soundInDevice = receiver;
    settings.soundOutDevices[0] = output;
    settings.soundOutDevices[1] = output;
    settings.soundOutDevices[2] = receiver;
    settings.antennaSwitchPort = -1;
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(place_.work());
        createForWrite(traceFile, "dtrace.txt");
        configureForSimulatedReceiver();
        ASSERT_GE(settings.soundInDevice, 0);
        ASSERT_GE(settings.soundOutDevices[0], 0);
        setMessageBoxResponder([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        unregisterWindowClass(kMainWindowClass);
        ASSERT_TRUE(registerWindowClass({kMainWindowClass, findMenuResource(kMainWindowClass)}));
    }
    void TearDown() override {
        window.destroy();
        processPendingMessages();
        unregisterWindowClass(kMainWindowClass);
        setMessageBoxResponder({});
        flushAndClose(traceFile);
        std::filesystem::current_path(previous_);
    }
    // Creates the window at 50, 50 (800 x 600 outside) and shows it.
    bool start() {
        if (!window.create(kMainWindowClass, kMainWindowClass, {50, 50, 850, 650})) return false;
        window.show(SW_SHOWNORMAL);
        pumpUntil([&] { return window.clientRect().width() > 0; });
        window.update();
        return window.mainController() != nullptr;
    }
    // The start asks the receiver without waiting: its answer names the window later.
    bool waitForReceiverAnswer() {
        return pumpUntil([&] { return window.title() != "Kalvendor"; }, 3000);
    }
    MainController& c() { return *window.mainController(); }
    Menu& menu() { return *window.menu(); }
    std::vector<int> checked(int first, int last) {
        std::vector<int> result;
        for (int command = first; command <= last; ++command)
            if (menu().isChecked(command)) result.push_back(command);
        return result;
    }
    std::string traceText() {
        auto bytes = readFile(place_.work() / "dtrace.txt");
        return std::string(bytes.begin(), bytes.end());
    }

    Workplace place_;
    std::filesystem::path previous_;
    std::vector<MessageBoxRequest> boxes;
    int answer = IDYES;
    MainWindow window;
};

} // namespace kv::test
