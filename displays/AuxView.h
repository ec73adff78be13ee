#pragma once
// The base of the four auxiliary display windows. The window object is its kind's state
// object: it lives from the open operation until the window is destroyed (by the user, the
// Tools commands or shutdown). While it exists, the receive chain's feed records of its
// kind wait for it in the FeedMailbox; every kFeedPeriodMs its timer takes every pending
// record and draws each in order, then shows the picture once. The GUI thread pulls: the
// capture thread never posts to it. GUI thread only.

#include <cstdint>
#include <vector>

#include "displays/AuxDrawing.h"
#include "displays/AuxWindowState.h"
#include "dsp/receive/FeedMailbox.h"
#include "platform/core/Outcome.h"
#include "platform/gui/Window.h"
#include "receiver/Receiver.h"

namespace kv {

// What sets the kinds apart in the window framework.
struct AuxKind {
    FeedKind feed;
    const char* className;   // also the class menu's resource name
    const char* title;       // set once the state is built
    const char* icon;
    AuxWindowPlace AuxWindowState::*place;  // its place among the windows' state
    Rect defaultRect;
};

// 10 pictures a second: two or three blocks per picture at 48000 Hz, well inside the
// mailbox's 8 records of a picture kind.
inline constexpr int kFeedPeriodMs = 100;
inline constexpr int kFeedTimerId = 1;

class AuxView : public Window {
public:
    // `state` (which outlives the view) holds its place and the choices of its menus.
    AuxView(const AuxKind& kind, AuxWindowState& state, FeedMailbox* feeds);
    ~AuxView() override;

    const AuxKind& kind() const { return kind_; }
    // Where the window stands (the place it is restored to while maximized).
    AuxWindowPlace& place() const { return state_.*kind_.place; }
    // Why the last create() was refused: the kind's state could not be built (the box
    // "Initialization" with the exception's text, or "Unknown Error"). Empty otherwise.
    const Outcome& creation() const { return creation_; }
    // Takes every pending record of this kind and draws it.
    void drainFeeds();
    // One record, as the mailbox holds it (tests and benchmarks call it directly).
    void deliver(int32_t value, const std::vector<uint8_t>& data);
    // The receiver whose band the view shows (and whose antenna the level trace switches);
    // it outlives the view. Without one the view shows the band of a first start.
    void setReceiver(Receiver* receiver) { receiver_ = receiver; }

protected:
    // The kind's state after creation (menu groups, title); false refuses the window.
    virtual void buildState() {}
    virtual void repaint(Canvas& canvas) = 0;
    virtual void block(Canvas& canvas, int32_t value, const std::vector<uint8_t>& data) = 0;
    virtual void command(int /*command*/) {}
    virtual void zoomAt(Point /*client*/) {}
    virtual void releaseState() {}

    // Runs the kind's repaint now.
    void repaintNow();
    const ReceiverState& receiverState() const;

    Receiver* receiver_ = nullptr;
    AuxWindowState& state_;

private:
    bool onCreate() final;
    void onDestroy() final;
    void onSize(int kind, int width, int height) final;
    void onPaint() final;
    void onCommand(int command) final { this->command(command); }
    void onTimer(int id) final {
        if (id == kFeedTimerId) drainFeeds();
    }
    void onLeftDown(Point client) final { zoomAt(client); }
    void onMouseMove(Point client, unsigned buttons) final {
        if (buttons & MK_LBUTTON) zoomAt(client);
    }

    void saveRect();

    AuxKind kind_;
    FeedMailbox* feeds_;
    Outcome creation_;
    std::vector<uint8_t> record_;
};

} // namespace kv
