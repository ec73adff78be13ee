#pragma once
// The auxiliary windows of the main window: the Tools menu group, opening and closing the
// level trace, the two waterfalls and the time oscilloscope (one window per kind), their
// reopening at start and their open flags at shutdown, and the feed mailbox through which
// the receive chain hands them its records (the windows take them on their own timers).
// GUI thread only, except the mailbox's capture-side calls (see FeedMailbox.h).

#include <array>
#include <functional>
#include <memory>

#include "displays/AuxView.h"
#include "displays/AuxWindowState.h"
#include "dsp/receive/FeedMailbox.h"
#include "platform/core/Outcome.h"
#include "platform/gui/MenuRadioGroup.h"
#include "settings/FileHelpers.h"
#include "settings/ProgramOptions.h"

namespace kv {

class Menu;
class Receiver;
class Window;

class AuxWindowManager {
public:
    // Fills the Tools group of `mainMenu` (may be null) and checks "&Off". A window whose
    // place is still a default one opens beside `mainWindow` (when given), not over it.
    // `state` (which outlives the manager) keeps the windows' places and choices.
    AuxWindowManager(Menu* mainMenu, AuxWindowState& state, int argument = 1, const Window* mainWindow = nullptr);
    ~AuxWindowManager();
    AuxWindowManager(const AuxWindowManager&) = delete;
    AuxWindowManager& operator=(const AuxWindowManager&) = delete;

    // Where the receive chain delivers its feeds.
    FeedMailbox& feeds() { return feeds_; }

    // Opens the window of the kind, recreating it when it exists; the time oscilloscope
    // closes the other three first. A failure leaves no window; its boxes are in the
    // outcome: the window's own ("Initialization"), then "%s, Error %d" or "Unknown"
    // captioned "Exception".
    Outcome open(FeedKind kind);
    // The Tools command of a kind (kLevelTrace, kWaterfall, kOutputWaterfall, kTimeScope).
    static FeedKind kindOfCommand(int command);
    // "&Off": closes the level trace and both waterfalls; the oscilloscope stays.
    void close();
    // Start: the windows that were open at the last exit, in the order level trace,
    // waterfall, output waterfall; `report` gets the outcome of each as it is opened.
    void reopenFromSettings(const std::function<void(const Outcome&)>& report);
    // Shutdown: notes which of the three were open, then destroys every window.
    void shutdown();

    // The window of the kind; null while none exists.
    AuxView* view(FeedKind kind) const;
    // The input mode changed: the waterfall's frequency scale follows.
    void repaintWaterfall();
    // The receiver the windows show (and whose antenna the level trace switches); it
    // outlives the windows.
    void setReceiver(Receiver* receiver) { receiver_ = receiver; }
    // The program's options (the level trace's antenna switch port); they outlive the windows.
    void setOptions(const ProgramOptions* options) { options_ = options; }

private:
    static int index(FeedKind kind) { return static_cast<int>(kind); }
    void destroyWindow(FeedKind kind);

    Menu* menu_;
    AuxWindowState& state_;
    int argument_;
    const Window* mainWindow_;
    MenuRadioGroup tools_;
    FileHandle file_ = kNoFile;  // the level log belongs to the level trace; kept closed here
    int32_t reserved_ = 0;
    Receiver* receiver_ = nullptr;
    const ProgramOptions* options_ = nullptr;
    std::array<std::unique_ptr<AuxView>, 4> views_;
    FeedMailbox feeds_;
};

} // namespace kv
