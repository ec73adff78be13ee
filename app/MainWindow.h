#pragma once
// The main window "Kalvendor": the front panel's window and the owner of the menu bar
// "KALVENDOR". It keeps the saved placement in the settings up to date and ends the message
// loop when it is destroyed.

#include "platform/gui/Window.h"

namespace kv {

inline constexpr char kMainWindowClass[] = "Kalvendor";
inline constexpr int kExitCommand = 6005;  // "E&xit"

class MainWindow final : public Window {
public:
    ~MainWindow() override { destroy(); }

protected:
    bool onCreate() override;
    void onDestroy() override;
    void onSize(int kind, int width, int height) override;
    void onCommand(int command) override;

private:
    // The outer rectangle goes to `mainWindowRect` unless the window is maximized.
    void storeWindowRect();
};

} // namespace kv
