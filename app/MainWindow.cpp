#include "app/MainWindow.h"

#include "app/MainController.h"
#include "panel/interaction/PanelToolTips.h"
#include "platform/core/WinException.h"
#include "platform/gui/Application.h"
#include "platform/gui/MessageBox.h"
#include "resources/Icons.h"

namespace kv {

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() { destroy(); }

bool MainWindow::onCreate() {
    if (const IconTemplate* icon = findIconResource("Kalvendor")) setIcons(*icon, *icon);
    // The window exists only with its controller: a failed start-up refuses the window
    // after saying why.
    try {
        controller_ = std::make_unique<MainController>(*this, instanceHandle);
    } catch (const WinException& e) {
        messageBox(this, e.message, "Initialization", MB_OK | MB_ICONWARNING);
        return false;
    } catch (...) {
        messageBox(this, "Unknown Error", "Initialization", MB_OK | MB_ICONWARNING);
        return false;
    }
    controller = controller_.get();
    return true;
}

void MainWindow::onDestroy() {
    // The controller's teardown saves the placement, stops the threads and posts the quit
    // message.
    controller_.reset();
    controller = nullptr;
}

void MainWindow::onSize(int, int, int) {
    if (!controller_) return;
    controller_->onSize();
    controller_->repaintNow();
}

void MainWindow::onPaint() {
    if (controller_) controller_->paintPanel();
}

void MainWindow::onKeyDown(int virtualKey, bool) {
    // System keys are taken here too, and go no further.
    if (controller_) controller_->onKey(virtualKey);
}

void MainWindow::onCommand(int command) {
    if (!controller_) return;
    controller_->onCommand(command);
    // A menu closing leaves the panel to be painted again, and the paint is where the panel
    // takes up the settings its pictures depend on (input mode, bandwidth). "E&xit" has
    // taken the controller away by now.
    if (controller_) invalidate(false);
}

void MainWindow::onTimer(int id) {
    if (controller_ && id == kControllerTimerId) controller_->onTimer();
}

void MainWindow::onMouseMove(Point client, unsigned buttons) {
    if (!controller_) return;
    if (buttons & MK_LBUTTON) controller_->onLeftDrag(client);
    if (buttons & MK_RBUTTON) controller_->onRightDrag(client);
}

void MainWindow::onLeftDown(Point client) {
    if (controller_) controller_->onLeftPress(client);
}

void MainWindow::onLeftUp(Point) {
    if (controller_) controller_->onLeftRelease();
}

void MainWindow::onRightDown(Point client) {
    if (controller_) controller_->onRightPress(client);
}

void MainWindow::onWheel(int delta) {
    if (controller_) controller_->onWheel(delta);
}

std::string MainWindow::onToolTip(Point client) {
    if (!controller_) return {};
    return std::string(panelToolTip(controller_->panel.layout(), client));
}

} // namespace kv
