#pragma once
// The GUI application: one per process, created first thing in main on the main thread,
// which becomes the GUI thread. It owns the event loop that delivers every window message.

#include <functional>
#include <memory>

namespace kv {

class Window;

class GuiApplication {
public:
    GuiApplication(int& argc, char** argv);
    ~GuiApplication();
    GuiApplication(const GuiApplication&) = delete;
    GuiApplication& operator=(const GuiApplication&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Process-wide values set at start-up: the application (the module instance of the
// window, dialog and icon calls) and the main window, owner of message boxes.
extern GuiApplication* instanceHandle;
extern Window* mainWindow;

// Runs the message loop until postQuitMessage; returns its code.
int runMessageLoop();
// Ends the message loop with `code` once the messages queued before it are handled; also
// when called before the loop has started.
void postQuitMessage(int code);
// Any thread: `work` runs on the GUI thread once the messages queued before it are
// handled; it never waits. Nothing runs when there is no application.
void postToGuiThread(std::function<void()> work);
// Handles the messages that are waiting now, and returns (tests use it).
void processPendingMessages();

// Pixels per logical inch of the primary screen, vertically.
int screenDpiY();

struct Rect;
// The area of the screen that `near` opens on (the one that holds its centre, else the
// primary screen) that windows may take: the screen less panels and docks, in the same
// logical pixels as window rectangles. Empty when there is no screen.
Rect availableScreenArea(const Rect& near);

} // namespace kv
