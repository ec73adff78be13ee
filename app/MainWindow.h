#pragma once
// The main window "Kalvendor": the front panel's window and the owner of the menu bar
// "KALVENDOR". Creating it builds the main controller, which every message of the window
// then reaches; destroying it tears the controller down, which ends the message loop.

#include <memory>
#include <string>

#include "platform/gui/Window.h"

namespace kv {

class MainController;

inline constexpr char kMainWindowClass[] = "Kalvendor";

class MainWindow final : public Window {
public:
    MainWindow();
    ~MainWindow() override;

    // The controller while the window exists.
    MainController* mainController() const { return controller_.get(); }

protected:
    bool onCreate() override;
    void onDestroy() override;
    void onSize(int kind, int width, int height) override;
    void onPaint() override;
    void onKeyDown(int virtualKey, bool systemKey) override;
    void onCommand(int command) override;
    void onTimer(int id) override;
    void onMouseMove(Point client, unsigned buttons) override;
    void onLeftDown(Point client) override;
    void onLeftUp(Point client) override;
    void onRightDown(Point client) override;
    void onWheel(int delta) override;
    std::string onToolTip(Point client) override;

private:
    std::unique_ptr<MainController> controller_;
};

} // namespace kv
