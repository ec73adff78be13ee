#include "app/MainWindow.h"

#include "platform/gui/Application.h"
#include "resources/Icons.h"
#include "settings/SettingsRecord.h"

namespace kv {

bool MainWindow::onCreate() {
    if (const IconTemplate* icon = findIconResource("Kalvendor")) setIcons(*icon, *icon);
    // The main controller is built here; when it cannot be built, the window is refused.
    return true;
}

void MainWindow::onDestroy() {
    // Save the placement: the maximized flag, and the rectangle of a window that is not
    // maximized (a maximized one keeps the rectangle it will be restored to).
    settings.mainWindowMaximized = isMaximized() ? 1 : 0;
    storeWindowRect();
    // The main controller's teardown goes here, before the quit message.
    postQuitMessage(0);
}

void MainWindow::onSize(int, int, int) {
    storeWindowRect();
    invalidate(true);
}

void MainWindow::onCommand(int command) {
    // The menu commands are handled here; until the controller exists only "E&xit" acts.
    if (command == kExitCommand) close();
}

void MainWindow::storeWindowRect() {
    if (isMaximized()) return;
    Rect r = windowRect();
    settings.mainWindowRect[0] = r.left;
    settings.mainWindowRect[1] = r.top;
    settings.mainWindowRect[2] = r.right;
    settings.mainWindowRect[3] = r.bottom;
}

} // namespace kv
