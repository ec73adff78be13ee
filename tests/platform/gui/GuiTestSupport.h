/*
 * Support for GUI tests whose test thread also handles the window's messages. A test makes the
 * application, registers a window class and creates a RecordingWindow, whose overrides store what
 * they receive. Posted work reaches those overrides while messages are handled, so a test posts,
 * calls pumpUntil, and then reads the records.
 */
#pragma once
// What the GUI tests share: one application for the test process, a window whose handlers
// record what they receive, and the wait for posted work.

#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowClass.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

// The application lives until the process ends (never torn down under running tests).
inline void ensureGuiApplication() {
    // Static, so that the argument count and strings outlive this call, as the application built
    // from them does.
    static int argc = 1;
    static char name[] = "kv_platform_gui_tests";
    static char* argv[] = {name, nullptr};
    static GuiApplication* application = new GuiApplication(argc, argv);
    (void)application;
}

inline void registerTestClass(const std::string& name, const MenuTemplate* menu = nullptr,
                              Color background = kWindowColor) {
    // Fixtures register the same name again for every test, and a second registration is refused,
    // so the old class goes first.
    unregisterWindowClass(name);
    registerWindowClass({name, menu, background});
}

// Handles messages until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // `done` is asked before the clock, so a condition that already holds returns at once with no
    // message handled. A `done` that stays false makes this a plain wait of `timeoutMs` that still
    // handles messages.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        processPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The meaning of the numbers depends on `what`: "size" holds width and height in `a` and `b`, and
// the kind of sizing in `buttons`.
struct Recorded {
    std::string what;
    int a = 0;
    int b = 0;
    unsigned buttons = 0;
};

class RecordingWindow : public Window {
public:
    // Destroyed here, while `log` and the overrides still exist; a call from the base destructor
    // could not reach this class's onDestroy.
    ~RecordingWindow() override { destroy(); }
    std::vector<Recorded> log;
    bool refuseCreation = false;
    int paints = 0;
    std::vector<std::vector<unsigned char>> copies;
    std::vector<intptr_t> copyWords;

    size_t count(const std::string& what) const {
        size_t n = 0;
        for (const Recorded& r : log) n += r.what == what;
        return n;
    }
    const Recorded* last(const std::string& what) const {
        // Searches from the newest record back. The pointer goes into `log`, so the next record or
        // a clear may leave it dangling.
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->what == what) return &*it;
        return nullptr;
    }

protected:
    bool onCreate() override {
        log.push_back({"create"});
        return !refuseCreation;
    }
    void onDestroy() override { log.push_back({"destroy"}); }
    void onSize(int kind, int width, int height) override { log.push_back({"size", width, height, static_cast<unsigned>(kind)}); }
    void onPaint() override {
        ++paints;
        Window::onPaint();
    }
    void onKeyDown(int key, bool system) override { log.push_back({"key", key, system}); }
    void onCommand(int command) override { log.push_back({"command", command}); }
    void onTimer(int id) override { log.push_back({"timer", id}); }
    void onMouseMove(Point p, unsigned buttons) override { log.push_back({"move", p.x, p.y, buttons}); }
    void onLeftDown(Point p) override { log.push_back({"leftDown", p.x, p.y}); }
    void onLeftUp(Point p) override { log.push_back({"leftUp", p.x, p.y}); }
    void onRightDown(Point p) override { log.push_back({"rightDown", p.x, p.y}); }
    void onWheel(int delta) override { log.push_back({"wheel", delta}); }
    std::string onToolTip(Point p) override {
        log.push_back({"toolTip", p.x, p.y});
        return p.x < 50 ? "left part" : "";
    }
    void onCopyData(const CopyData& m) override {
        auto* bytes = static_cast<const unsigned char*>(m.bytes);
        copies.emplace_back(bytes, bytes + m.size);
        copyWords.push_back(m.data);
    }
};

} // namespace kv::test
