#include "app/MainWindow.h"
#include "app/WinMain.h"

#include "AppTestSupport.h"

#include "platform/gui/MessageBox.h"
#include "platform/gui/WindowClass.h"
#include "settings/FileHelpers.h"
#include "settings/SettingsRecord.h"
#include "settings/TraceFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kv {
namespace {

// Registering the main window class fails when it is registered already: start-up shows
// "%s, Error %d" captioned "Exception" and is abandoned with 0 after the settings and the
// trace file are in place.
TEST(WinMainStartUp, ClassRegistrationFailureIsReported) {
    GuiApplication& application = test::ensureGuiApplication();
    test::Workplace place;
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(place.work());
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    ::setenv("XDG_RUNTIME_DIR", place.runtime().c_str(), 1);
    std::memset(&settings, 0, sizeof settings);

    unregisterWindowClass(kMainWindowClass);
    ASSERT_TRUE(registerWindowClass({kMainWindowClass}));
    std::vector<MessageBoxRequest> boxes;
    setMessageBoxResponder([&](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    int code = WinMain(application, SW_SHOWNORMAL);
    setMessageBoxResponder({});
    unregisterWindowClass(kMainWindowClass);
    flushAndClose(traceFile);

    EXPECT_EQ(code, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "RegisterClassEx, Error 17");
    EXPECT_EQ(boxes[0].caption, "Exception");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].flags & 0xF0, unsigned(MB_ICONWARNING));
    EXPECT_EQ(test::readFile("Kalvendor.ini").size(), 936u);
    EXPECT_TRUE(std::filesystem::exists("dtrace.txt"));
    std::filesystem::current_path(previous);
    if (oldRuntime) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace kv
