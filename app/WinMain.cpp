#include "app/WinMain.h"

#include "app/ProgramRecord.h"

#include "link/ComPort.h"
#include "app/MainController.h"
#include "app/MainWindow.h"
#include "dialogs/ConfigurationDialog.h"
#include "platform/core/WinException.h"
#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/ModalLoops.h"
#include "platform/gui/ShowNotices.h"
#include "platform/gui/SingleInstance.h"
#include "platform/gui/TerminationSignals.h"
#include "platform/gui/WindowClass.h"
#include "resources/Menus.h"
#include "settings/ExtraSettings.h"
#include "settings/FileHelpers.h"
#include "settings/StartDir.h"
#include "settings/TraceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kv {

namespace {

// Window creation failed; reported as "Unknown".
struct WindowCreationFailed {};

// A termination signal that came before the main window was complete: the window is
// closed once creation has returned, never from inside it.
bool closeRequested = false;
Window* runningWindow = nullptr;

void closeMainWindow() {
    if (runningWindow && runningWindow->exists()) runningWindow->close();
    else closeRequested = true;
}

// A save that fails is told once: in a box while the main window exists, else (the save
// at exit, or once a termination signal has come and no box is shown any more) as a line
// on standard error. A box that the shutdown closed unseen does not count as told.
bool saveFailureTold = false;

void tellSaveFailure(int error) {
    if (saveFailureTold) return;
    saveFailureTold = true;
    char text[512];
    std::snprintf(text, sizeof text, "Kalvendor.ini could not be written (%s): the settings of this run are not saved.",
                  std::strerror(error));
    const Window* owner = runningWindow && runningWindow->exists() ? runningWindow
                          : mainWindow && mainWindow->exists()     ? mainWindow
                                                                   : nullptr;
    if (owner == nullptr || modalLoopsEnding()) {
        std::fprintf(stderr, "Kalvendor: %s\n", text);
        return;
    }
    messageBox(owner, text, "Kalvendor", MB_OK | MB_ICONWARNING);
    if (modalLoopsEnding()) saveFailureTold = false;  // closed by the shutdown: told again at exit
}

void reportException(const WinException& e) {
    showNotices(nullptr, Outcome::failure(exceptionNotice(&e)));
}

} // namespace

void checkMainWindowRect(int32_t (&rect)[4]) {
    if (int64_t(rect[2]) - rect[0] < 300 || int64_t(rect[3]) - rect[1] < 200) {
        rect[0] = 50;
        rect[1] = 50;
        rect[2] = 800;
        rect[3] = 600;
    }
}

Rect placeOnScreen(const Rect& saved) {
    const Rect area = availableScreenArea(saved);
    if (area.width() <= 0 || area.height() <= 0) return saved;
    return fitInside(saved, area);
}

int WinMain(GuiApplication& instance, int showCommand) {
    // SIGINT and SIGTERM close the main window as "E&xit" does, so the settings are saved.
    closeRequested = false;
    closeOnTerminationSignals(closeMainWindow);
    saveFailureTold = false;
    setSaveFailureHandler(tellSaveFailure);

    InstanceEndpoint endpoint(kMainWindowClass);
    if (endpoint.claim() == InstanceEndpoint::Claim::anotherRunning) {
        // The one word a second start gives on the terminal; no file is touched.
        std::fputs("Kalvendor is already running; its window was brought to the front.\n", stdout);
        std::fflush(stdout);
        return 0;
    }

    loadSettings();
    loadExtraSettings();
    createForWrite(traceFile, "dtrace.txt");

    std::unique_ptr<MainWindow> window;
    try {
        WindowClass windowClass{kMainWindowClass, findMenuResource(kMainWindowClass), kWindowColor};
        if (!registerWindowClass(windowClass)) throw WinException{errno, "RegisterClassEx"};
        instanceHandle = &instance;
        fillStartDir();
        const MainWindowPlace place = checkedSavedWindowPlace();
        const int32_t* r = place.rect;
        const Rect saved{r[0], r[1], r[2], r[3]};
        const Rect placed = placeOnScreen(saved);
        window = std::make_unique<MainWindow>();
        if (!window->create(kMainWindowClass, kMainWindowClass, placed)) {
            trace(" wc2\n");
            throw WindowCreationFailed{};
        }
        if (placed != saved) window->mainController()->keepSavedPlace(saved, placed);
        window->show(showCommand);
        window->update();
        mainWindow = window.get();
        if (place.maximized) window->show(SW_SHOWMAXIMIZED);
        // The first start's configuration dialog opened while the window was built: it
        // stays in front of the window shown after it.
        if (ConfigurationDialog* dialog = configurationDialog()) dialog->bringToFront();
    } catch (const WinException& e) {
        reportException(e);
        return 0;
    } catch (...) {
        messageBox(nullptr, "Unknown", "Exception", MB_OK | MB_ICONWARNING);
        return 0;
    }
    endpoint.attach(window.get());
    runningWindow = window.get();
    if (closeRequested) window->close();

    if (MainController* c = window->mainController()) openAntennaSwitchPort(c->options.antennaSwitchPort);
    int code = runMessageLoop();

    // A start from now on runs on its own.
    endpoint.release();
    runningWindow = nullptr;
    mainWindow = nullptr;
    flushAndClose(traceFile);
    releaseAntennaSwitchPort();
    return code;
}

} // namespace kv
