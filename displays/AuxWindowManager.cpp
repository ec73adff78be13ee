/*
 * Owns the auxiliary windows, one slot per kind, and keeps the Tools menu and the settings in step
 * with them. open clears conflicting windows, builds a view, settles its rectangle, registers its
 * class and creates the window; the view enters its slot only after all of that has worked. A
 * window closed by the user leaves its view object in the slot, which view reports as nullptr and
 * destroyWindow later clears. shutdown notes which windows are open, and reopenFromSettings brings
 * those back.
 */
#include "displays/AuxWindowManager.h"

#include <cerrno>

#include "displays/FirstPlacement.h"
#include "displays/LevelTraceView.h"
#include "displays/OutputWaterfallView.h"
#include "displays/ScopeView.h"
#include "displays/WaterfallView.h"
#include "platform/core/WinException.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowClass.h"
#include "resources/Commands.h"
#include "resources/Menus.h"

namespace kv {

namespace {

constexpr FeedKind kKinds[] = {FeedKind::LevelTrace, FeedKind::Waterfall, FeedKind::OutputWaterfall,
                               FeedKind::Scope};

int toolsCommand(FeedKind kind) {
    switch (kind) {
    case FeedKind::LevelTrace: return command::kLevelTrace;
    case FeedKind::Waterfall: return command::kWaterfall;
    case FeedKind::OutputWaterfall: return command::kOutputWaterfall;
    default: return command::kTimeScope;
    }
}

std::unique_ptr<AuxView> makeView(FeedKind kind, AuxWindowState& state, FeedMailbox* feeds, Receiver* receiver,
                                  const ProgramOptions* options) {
    std::unique_ptr<AuxView> view;
    switch (kind) {
    case FeedKind::LevelTrace: view = std::make_unique<LevelTraceView>(state, feeds, options); break;
    case FeedKind::Waterfall: view = std::make_unique<WaterfallView>(state, feeds); break;
    case FeedKind::OutputWaterfall: view = std::make_unique<OutputWaterfallView>(state, feeds); break;
    default: view = std::make_unique<ScopeView>(state, feeds); break;
    }
    // Set before the window is created, because buildState runs during creation and may already
    // ask for receiverState.
    view->setReceiver(receiver);
    return view;
}

// A saved rectangle narrower than 300 or lower than 200 pixels gives way to the default.
Rect validatedRect(const AuxKind& kind, AuxWindowPlace& place) {
    // The default is written into the saved place itself, not just returned. With a minimum width
    // of 300, a rectangle from 100 to 399 is 299 wide and is replaced.
    int32_t* r = place.rect;
    if (r[2] - r[0] < kAuxMinimumWidth || r[3] - r[1] < kAuxMinimumHeight) {
        r[0] = kind.defaultRect.left;
        r[1] = kind.defaultRect.top;
        r[2] = kind.defaultRect.right;
        r[3] = kind.defaultRect.bottom;
    }
    return {r[0], r[1], r[2], r[3]};
}

// A place the user never gave: the kind's default or the one of a fresh record.
bool isDefaultPlace(const AuxKind& kind, const Rect& r) {
    const AuxWindowPlace freshPlace{};
    const int32_t* f = freshPlace.rect;
    const Rect fresh{f[0], f[1], f[2], f[3]};
    return r == kind.defaultRect || r == fresh;
}

} // namespace

AuxWindowManager::AuxWindowManager(Menu* mainMenu, AuxWindowState& state, int argument, const Window* mainWindow)
    : menu_(mainMenu), state_(state), argument_(argument), mainWindow_(mainWindow) {
    (void)argument_;
    (void)reserved_;
    tools_.fill(menu_, {command::kToolsOff, command::kReferenceInput, command::kReferenceOutput, command::kTimeScope,
                        command::kWaterfall, command::kOutputWaterfall, command::kLevelTrace});
    tools_.check(command::kToolsOff);
}

AuxWindowManager::~AuxWindowManager() {
    // The views hold a pointer to feeds_ and a reference to the state, and use both while being
    // destroyed, so they go before the members do.
    for (FeedKind kind : kKinds) destroyWindow(kind);
    flushAndClose(file_);
}

// Pass only the ids of window items: any id without a case of its own, such as kToolsOff, gives
// Scope.
FeedKind AuxWindowManager::kindOfCommand(int id) {
    switch (id) {
    case command::kLevelTrace: return FeedKind::LevelTrace;
    case command::kWaterfall: return FeedKind::Waterfall;
    case command::kOutputWaterfall: return FeedKind::OutputWaterfall;
    default: return FeedKind::Scope;
    }
}

AuxView* AuxWindowManager::view(FeedKind kind) const {
    const auto& v = views_[index(kind)];
    return v && v->exists() ? v.get() : nullptr;
}

void AuxWindowManager::destroyWindow(FeedKind kind) {
    auto& v = views_[index(kind)];
    if (!v) return;
    // Destroyed while the view is still whole, so that onDestroy reaches the kind's own
    // releaseState; from the base destructor a virtual call would no longer get there. The class
    // can be unregistered only once its window is gone.
    v->destroy();
    unregisterWindowClass(v->kind().className);
    v.reset();
}

Outcome AuxWindowManager::open(FeedKind kind) {
    // 1. One window per kind; the oscilloscope never shares the screen with the others.
    if (kind == FeedKind::Scope)
        for (FeedKind other : {FeedKind::LevelTrace, FeedKind::Waterfall, FeedKind::OutputWaterfall})
            if (view(other)) {
                if (menu_) menu_->check(toolsCommand(other), false);
                destroyWindow(other);
            }
    if (view(kind) && menu_) menu_->check(toolsCommand(kind), false);
    // The old window must go before the new one is created: its onDestroy closes the feed of this
    // kind, which would cut off the successor. It also saves its place, which validatedRect reads
    // below, so a reopened window appears where the old one stood.
    destroyWindow(kind);
    // 2. The window items are never shown checked.
    if (menu_) menu_->check(toolsCommand(kind), false);

    std::unique_ptr<AuxView> v = makeView(kind, state_, &feeds_, receiver_, options_);
    const AuxKind& k = v->kind();
    try {
        Rect rect = validatedRect(k, v->place());
        // A rectangle just replaced for being too small counts as default too, so it is also
        // placed beside the main window.
        if (mainWindow_ != nullptr && mainWindow_->exists() && isDefaultPlace(k, rect)) {
            const Rect main = mainWindow_->windowRect();
            rect = placeBesideMain(rect, main, availableScreenArea(main), index(kind));
        }
        // An earlier open that failed after registering never stored its view, so destroyWindow
        // had nothing to unregister; a leftover class is cleared here.
        unregisterWindowClass(k.className);
        if (!registerWindowClass({k.className, findMenuResource(k.className), kWindowColor}))
            throw WinException{errno, "RegisterClassEx"};
        // The literal is caught by catch (...), which passes on nullptr rather than this text.
        if (!v->create(k.className, k.className, rect)) throw "Window Creation Failed";
    } catch (const WinException& e) {
        // The view lives outside the try block, so the reason its onCreate recorded can still be
        // copied into the result.
        return Outcome(v->creation()).fail(exceptionNotice(&e));
    } catch (...) {
        return Outcome(v->creation()).fail(exceptionNotice(nullptr));
    }
    v->show(SW_SHOW);
    v->update();
    // Maximized only after the normal show, so that the rectangle given to create stays the place
    // to restore to.
    if (v->place().maximized != 0) v->show(SW_SHOWMAXIMIZED);
    views_[index(kind)] = std::move(v);
    return {};
}

// Returns the menu to "tools off" and closes the level trace and both waterfalls; an open
// oscilloscope stays.
void AuxWindowManager::close() {
    if (menu_)
        for (int id : {command::kToolsOff, command::kReferenceInput, command::kReferenceOutput, command::kLevelTrace})
            menu_->check(id, false);
    tools_.check(command::kToolsOff);
    destroyWindow(FeedKind::LevelTrace);
    for (FeedKind kind : {FeedKind::Waterfall, FeedKind::OutputWaterfall})
        if (view(kind)) {
            if (menu_) menu_->check(toolsCommand(kind), false);
            destroyWindow(kind);
        }
}

// Each result is reported, success included, and a failure does not keep the next window from
// being tried.
void AuxWindowManager::reopenFromSettings(const std::function<void(const Outcome&)>& report) {
    if (state_.levelTraceOpen) report(open(FeedKind::LevelTrace));
    if (state_.waterfallOpen) report(open(FeedKind::Waterfall));
    if (state_.outputWaterfallOpen) report(open(FeedKind::OutputWaterfall));
}

void AuxWindowManager::shutdown() {
    uint8_t* flags[] = {&state_.levelTraceOpen, &state_.waterfallOpen, &state_.outputWaterfallOpen};
    const FeedKind kinds[] = {FeedKind::LevelTrace, FeedKind::Waterfall, FeedKind::OutputWaterfall};
    for (int i = 0; i < 3; ++i) {
        // Read before destroying, since view gives nullptr afterwards. With only the waterfall
        // open the flags become 0, 1, 0. The oscilloscope has no flag and is not reopened.
        const bool open = view(kinds[i]) != nullptr;
        *flags[i] = open ? 1 : 0;
        if (open) destroyWindow(kinds[i]);
    }
    destroyWindow(FeedKind::Scope);
}

void AuxWindowManager::repaintWaterfall() {
    if (AuxView* v = view(FeedKind::Waterfall)) v->invalidate(false);
}

} // namespace kv
