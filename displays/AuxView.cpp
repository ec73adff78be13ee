/*
 * Ties a display window's life to its feed and its saved place. Creation builds the kind's state,
 * then opens the feed and starts the timer; each tick pulls the waiting records through block.
 * Destruction undoes this and writes the place back into the shared AuxWindowState, where the next
 * window of the kind finds it.
 */
#include "displays/AuxView.h"

#include "platform/core/WinException.h"
#include "resources/Icons.h"

namespace kv {

AuxView::AuxView(const AuxKind& kind, AuxWindowState& state, FeedMailbox* feeds)
    : state_(state), kind_(kind), feeds_(feeds) {
    record_.reserve(sizeof(SpectrumFeed));
}

AuxView::~AuxView() { destroy(); }

bool AuxView::onCreate() {
    creation_ = {};
    try {
        buildState();
    } catch (const WinException& e) {
        creation_ = Outcome::failure(Notice{e.message ? e.message : "", "Initialization", true, false});
        return false;
    } catch (...) {
        creation_ = Outcome::failure(Notice{"Unknown Error", "Initialization", true, false});
        return false;
    }
    setTitle(kind_.title);
    if (const IconTemplate* icon = findIconResource(kind_.icon)) setIcons(*icon, *icon);
    // Opened only once buildState has succeeded, so a refused window leaves its feed as it was.
    if (feeds_) feeds_->setOpen(kind_.feed, true);
    setTimer(kFeedTimerId, kFeedPeriodMs);
    return true;
}

void AuxView::saveRect() {
    const Rect r = windowRect();
    int32_t* rect = place().rect;
    rect[0] = r.left;
    rect[1] = r.top;
    rect[2] = r.right;
    rect[3] = r.bottom;
}

void AuxView::onDestroy() {
    // Timer and feed stop before releaseState, so that no tick draws a record into state already
    // given up.
    killTimer(kFeedTimerId);
    if (feeds_) feeds_->setOpen(kind_.feed, false);
    const bool maximized = isMaximized();
    place().maximized = maximized ? 1 : 0;
    if (!maximized) saveRect();  // a maximized window keeps the place it is restored to
    releaseState();
}

void AuxView::onSize(int, int, int) {
    if (!isMaximized() && !isMinimized()) saveRect();
}

void AuxView::onPaint() {
    PaintCanvas canvas(*this);
    repaint(canvas);
}

const ReceiverState& AuxView::receiverState() const {
    static const ReceiverState firstStart;
    return receiver_ != nullptr ? receiver_->state() : firstStart;
}

void AuxView::repaintNow() {
    Canvas canvas(*this);
    repaint(canvas);
}

void AuxView::drainFeeds() {
    if (!feeds_ || !exists()) return;
    int32_t value = 0;
    // The first take comes before the canvas, so a tick with nothing waiting costs no drawing
    // context; record_ is refilled on each pass.
    if (!feeds_->take(kind_.feed, value, record_)) return;
    Canvas canvas(*this);
    do {
        block(canvas, value, record_);
    } while (feeds_->take(kind_.feed, value, record_));
}

void AuxView::deliver(int32_t value, const std::vector<uint8_t>& data) {
    Canvas canvas(*this);
    block(canvas, value, data);
}

} // namespace kv
