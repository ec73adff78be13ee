#include "app/WinMain.h"

#include "link/ComPort.h"
#include "app/MainWindow.h"
#include "platform/core/WinException.h"
#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/SingleInstance.h"
#include "platform/gui/TerminationSignals.h"
#include "platform/gui/WindowClass.h"
#include "resources/Menus.h"
#include "settings/FileHelpers.h"
#include "settings/SettingsRecord.h"
#include "settings/StartDir.h"
#include "settings/TraceFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace kv {

namespace {

// Window creation failed; reported as "Unknown".
struct WindowCreationFailed {};

// A termination signal that came before the main window existed.
bool closeRequested = false;

void closeMainWindow() {
    if (mainWindow && mainWindow->exists()) mainWindow->close();
    else closeRequested = true;
}

void reportException(const WinException& e) {
    char text[512];
    std::snprintf(text, sizeof text, "%s, Error %d", e.message, static_cast<int>(e.code));
    messageBox(nullptr, text, "Exception", MB_OK | MB_ICONWARNING);
}

} // namespace

void checkMainWindowRect(int32_t (&rect)[4]) {
    if (rect[2] - rect[0] < 300 || rect[3] - rect[1] < 200) {
        rect[0] = 50;
        rect[1] = 50;
        rect[2] = 800;
        rect[3] = 600;
    }
}

int WinMain(GuiApplication& instance, int showCommand) {
    // SIGINT and SIGTERM close the main window as "E&xit" does, so the settings are saved.
    closeOnTerminationSignals(closeMainWindow);

    InstanceEndpoint endpoint(kMainWindowClass);
    if (endpoint.claim() == InstanceEndpoint::Claim::anotherRunning) {
        // The one word a second start gives on the terminal; no file is touched.
        std::fputs("Kalvendor is already running; its window was brought to the front.\n", stdout);
        std::fflush(stdout);
        return 0;
    }

    loadSettings();
    createForWrite(traceFile, "dtrace.txt");

    std::unique_ptr<MainWindow> window;
    try {
        WindowClass windowClass{kMainWindowClass, findMenuResource(kMainWindowClass), kWindowColor};
        if (!registerWindowClass(windowClass)) throw WinException{errno, "RegisterClassEx"};
        instanceHandle = &instance;
        fillStartDir();
        checkMainWindowRect(settings.mainWindowRect);
        const int32_t* r = settings.mainWindowRect;
        window = std::make_unique<MainWindow>();
        if (!window->create(kMainWindowClass, kMainWindowClass, {r[0], r[1], r[2], r[3]})) {
            trace(" wc2\n");
            throw WindowCreationFailed{};
        }
        window->show(showCommand);
        window->update();
        mainWindow = window.get();
        if (settings.mainWindowMaximized) window->show(SW_SHOWMAXIMIZED);
    } catch (const WinException& e) {
        reportException(e);
        return 0;
    } catch (...) {
        messageBox(nullptr, "Unknown", "Exception", MB_OK | MB_ICONWARNING);
        return 0;
    }
    endpoint.attach(window.get());
    if (closeRequested) window->close();

    openAntennaSwitchPort();
    int code = runMessageLoop();

    // A start from now on runs on its own.
    endpoint.release();
    mainWindow = nullptr;
    flushAndClose(traceFile);
    releaseAntennaSwitchPort();
    return code;
}

} // namespace kv
