// The auxiliary windows under their manager: opening, closing, placement, reopening, the
// feeds that reach them, and damaged settings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "DisplayTestSupport.h"
#include "displays/AuxWindowManager.h"
#include "displays/LevelTraceView.h"
#include "displays/ScopeView.h"
#include "platform/core/WinException.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Menu.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/WindowClass.h"
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "settings/SettingsRecord.h"
#include "settings/StartDir.h"
#include "tests/app/AppTestSupport.h"
#include "tests/settings/TempFolder.h"
#include "tests/support/ScaledPicture.h"

namespace kv {
namespace {

// Drives the auxiliary display windows through one AuxWindowManager built on a throwaway main
// window, and judges them by the window rectangles, the main menu's ticks, the pixels drawn and
// the kept AuxWindowState. Manager and tests share that state: a test writes a setting into it,
// opens or closes a window, and reads back what was saved. Data reaches a window through
// feeds().deliverFeed() followed by pump(), which lets the feed timers run, or through a direct
// deliver() on the view. A closing window writes its rectangle into the state, so a test sets a
// saved rectangle only while that window is closed. The helper here stores a Rect in the settings'
// order: left, top, right, bottom.
void setRect(int32_t* r, Rect v) {
    r[0] = v.left;
    r[1] = v.top;
    r[2] = v.right;
    r[3] = v.bottom;
}

// Gives each test a fresh state, settings at their defaults, a main window with the program's menu
// and a manager on top of them. Set-up stops at the first failed ASSERT, so tear-down must cope
// with a fixture that is only partly built.
class AuxWindowsTest : public ::testing::Test {
protected:
    AuxWindowState state;  // the windows' kept state, fresh
    void SetUp() override {
        test::ensureGuiApplication();
        setDefaults();
        // The level log's folder is made under startDir, so pointing it at the temporary folder
        // keeps a test's files out of the real one.
        startDir = folder_.path().string();
        // Boxes are recorded and answered at once, so no test waits for a click, and a test can
        // check that none was asked for.
        setMessageBoxResponder([this](const MessageBoxRequest& r) {
            boxes.push_back(r);
            return IDOK;
        });
        // Clears a registration left under this name, since the next line insists that registering
        // succeeds.
        unregisterWindowClass("AuxTestMain");
        ASSERT_TRUE(registerWindowClass({"AuxTestMain", &kKalvendorMenu}));
        ASSERT_TRUE(main_.create("AuxTestMain", "main", {0, 0, 400, 300}));
        manager_ = std::make_unique<AuxWindowManager>(main_.menu(), state);
    }
    void TearDown() override {
        // The manager works on the main window's menu, so it goes before the window that owns that
        // menu.
        manager_.reset();
        main_.destroy();
        // Messages still queued are handled while the class and the responder are in place.
        processPendingMessages();
        unregisterWindowClass("AuxTestMain");
        // The responder captures this fixture; left installed, it would write into boxes after the
        // fixture is gone.
        setMessageBoxResponder({});
    }
    Menu& menu() { return *main_.menu(); }
    AuxWindowManager& aux() { return *manager_; }
    // Long enough for posted commands and for the windows' feed timers to run.
    void pump() { test::pumpUntil([] { return false; }, 2 * kFeedPeriodMs + 50); }

    test::TempFolder folder_;
    Window main_;
    // Held by pointer so a test can put another manager on the same menu and state; the assignment
    // builds the new one before it destroys the old. Declared after main_, it is also destroyed
    // before it.
    std::unique_ptr<AuxWindowManager> manager_;
    std::vector<MessageBoxRequest> boxes;
};

// The limits are 300 wide and 200 high, both inclusive and each enough on its own: 299 x 450 fails
// on width alone, 550 x 199 on height alone, and 300 x 200 is taken as it is.
TEST_F(AuxWindowsTest, SavedRectangleTooSmallGivesWayToTheDefault) {
    struct Case {
        Rect saved;
        Rect expected;
    };
    const Rect waterfallDefault{10, 10, 560, 460};
    const Case cases[] = {
        {{100, 100, 399, 550}, waterfallDefault},  // 299 x 450
        {{100, 100, 650, 299}, waterfallDefault},  // 550 x 199
        {{100, 100, 400, 300}, {100, 100, 400, 300}},  // 300 x 200 is used
        {{0, 0, 0, 0}, waterfallDefault},          // absent
    };
    for (const Case& c : cases) {
        aux().close();  // a closing window saves its own rectangle
        // Must follow the close above, which would overwrite the value with the previous case's
        // rectangle.
        setRect(state.waterfall.rect, c.saved);
        aux().open(FeedKind::Waterfall);
        AuxView* v = aux().view(FeedKind::Waterfall);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->windowRect(), c.expected);
        EXPECT_EQ(v->title(), "Waterfall");
        EXPECT_FALSE(menu().isChecked(command::kWaterfall));
    }
    // Falling back to the default is silent: no box is raised for a rectangle that is not used.
    EXPECT_TRUE(boxes.empty());
}

// Under a manager that knows the main window, a window whose place is still a default one
// opens beside the main window instead of over it; a place of the user's is kept.
TEST_F(AuxWindowsTest, DefaultPlaceOpensBesideTheMainWindowASavedOneIsKept) {
    manager_ = std::make_unique<AuxWindowManager>(main_.menu(), state, 1, &main_);
    const Rect mainRect = main_.windowRect();
    const Rect screen = availableScreenArea(mainRect);
    // A precondition of the test, not a result: with a main window ending at 400 across and 300
    // down, the screen must reach at least 700 across or 500 down.
    ASSERT_TRUE(screen.right - mainRect.right >= 300 || screen.bottom - mainRect.bottom >= 200)
        << "the test screen leaves room beside the main window";
    for (FeedKind kind : {FeedKind::LevelTrace, FeedKind::Waterfall}) {
        aux().open(kind);
        const Rect r = aux().view(kind)->windowRect();
        EXPECT_TRUE(r.left >= mainRect.right || r.top >= mainRect.bottom) << int(kind);  // not over it
        EXPECT_LE(r.right, screen.right) << int(kind);
        EXPECT_LE(r.bottom, screen.bottom) << int(kind);
    }
    // Two windows opened one after the other must not cover each other exactly.
    EXPECT_NE(aux().view(FeedKind::LevelTrace)->windowRect(), aux().view(FeedKind::Waterfall)->windowRect());
    aux().close();
    // This place overlaps the main window, so finding it unchanged shows that a saved rectangle is
    // not moved aside.
    setRect(state.waterfall.rect, {100, 100, 500, 400});
    aux().open(FeedKind::Waterfall);
    EXPECT_EQ(aux().view(FeedKind::Waterfall)->windowRect(), (Rect{100, 100, 500, 400}));
}

// The state keeps the normal rectangle and the maximized flag apart, so the window can return to
// its old size after being reopened maximized. Both ways of ending, close() and shutdown(), must
// save them alike.
TEST_F(AuxWindowsTest, MaximizedWindowKeepsItsRectangleAndReopensMaximized) {
    setRect(state.levelTrace.rect, {30, 40, 630, 540});
    aux().open(FeedKind::LevelTrace);
    AuxView* v = aux().view(FeedKind::LevelTrace);
    ASSERT_NE(v, nullptr);
    v->show(SW_SHOWMAXIMIZED);
    // Maximizing may need messages to be handled first, so the test pumps until it shows.
    test::pumpUntil([&] { return v->isMaximized(); });
    ASSERT_TRUE(v->isMaximized());
    aux().close();
    EXPECT_EQ(aux().view(FeedKind::LevelTrace), nullptr);
    EXPECT_EQ(state.levelTrace.maximized, 1);
    EXPECT_EQ(state.levelTrace.rect[0], 30);
    EXPECT_EQ(state.levelTrace.rect[3], 540);

    aux().open(FeedKind::LevelTrace);
    // The close ended the earlier view, so the pointer has to be fetched again.
    v = aux().view(FeedKind::LevelTrace);
    ASSERT_NE(v, nullptr);
    test::pumpUntil([&] { return v->isMaximized(); });
    EXPECT_TRUE(v->isMaximized());
    aux().shutdown();
    EXPECT_EQ(state.levelTrace.maximized, 1);
    EXPECT_EQ(state.levelTrace.rect[0], 30);
    EXPECT_EQ(state.levelTrace.rect[2], 630);
}

TEST_F(AuxWindowsTest, OffLeavesTheOscilloscopeWhichClosesTheOthers) {
    aux().open(FeedKind::LevelTrace);
    aux().open(FeedKind::Waterfall);
    aux().open(FeedKind::OutputWaterfall);
    ASSERT_NE(aux().view(FeedKind::OutputWaterfall), nullptr);
    ASSERT_NE(aux().view(FeedKind::LevelTrace), nullptr);
    aux().open(FeedKind::Scope);  // closes the three first
    EXPECT_EQ(aux().view(FeedKind::LevelTrace), nullptr);
    EXPECT_EQ(aux().view(FeedKind::Waterfall), nullptr);
    EXPECT_EQ(aux().view(FeedKind::OutputWaterfall), nullptr);
    ASSERT_NE(aux().view(FeedKind::Scope), nullptr);
    EXPECT_EQ(aux().view(FeedKind::Scope)->title(), "Time oscilloscope");

    aux().open(FeedKind::Waterfall);  // may join it
    // Ticked by hand, so that finding it clear below is the work of close().
    menu().check(command::kReferenceInput, true);
    aux().close();
    EXPECT_EQ(aux().view(FeedKind::Waterfall), nullptr);
    EXPECT_NE(aux().view(FeedKind::Scope), nullptr);
    EXPECT_TRUE(menu().isChecked(command::kToolsOff));
    EXPECT_FALSE(menu().isChecked(command::kReferenceInput));
    // The wanted feeds follow the open windows, so a closed window's data is no longer asked for.
    EXPECT_TRUE(aux().feeds().wantsFeed(FeedKind::Scope));
    EXPECT_FALSE(aux().feeds().wantsFeed(FeedKind::Waterfall));
}

TEST_F(AuxWindowsTest, ShutdownNotesWhatWasOpenAndTheNextStartReopensOnlyThat) {
    aux().open(FeedKind::Waterfall);
    aux().open(FeedKind::Scope);
    // Opening the scope closed the first waterfall, so it is opened again to have both present at
    // shutdown.
    aux().open(FeedKind::Waterfall);
    aux().shutdown();
    EXPECT_EQ(state.levelTraceOpen, 0);
    EXPECT_EQ(state.waterfallOpen, 1);
    EXPECT_EQ(state.outputWaterfallOpen, 0);
    EXPECT_EQ(aux().view(FeedKind::Scope), nullptr);

    // A second manager on the same state plays the next program start. Only the open flags carry
    // over, and the scope is not reopened although it was open at shutdown.
    manager_ = std::make_unique<AuxWindowManager>(main_.menu(), state);
    EXPECT_TRUE(menu().isChecked(command::kToolsOff));
    aux().reopenFromSettings([](const Outcome& o) { EXPECT_TRUE(o.ok()); });
    EXPECT_NE(aux().view(FeedKind::Waterfall), nullptr);
    EXPECT_EQ(aux().view(FeedKind::LevelTrace), nullptr);
    EXPECT_EQ(aux().view(FeedKind::OutputWaterfall), nullptr);
    EXPECT_EQ(aux().view(FeedKind::Scope), nullptr);
}

TEST_F(AuxWindowsTest, ReopeningRecreatesTheWindowWithAnEmptyPlot) {
    aux().open(FeedKind::Scope);
    auto* first = static_cast<ScopeView*>(aux().view(FeedKind::Scope));
    ASSERT_NE(first, nullptr);
    first->update();
    // Copied out now, because reopening does away with this view and its pointer may not be used
    // afterwards.
    const WindowHandle handle = first->handle();
    ScopeFeed feed{};
    // A constant input draws a level line, so one pixel on its row is enough to tell whether the
    // trace is there.
    for (int i = 0; i < 2048; ++i) feed.samples[i] = 8000;
    aux().feeds().deliverFeed(FeedKind::Scope, 0, &feed, sizeof feed);
    pump();
    const Rect plot = first->plot();
    const int row = scopeRow(plot.top, plot.bottom, 8000);
    EXPECT_EQ(Canvas(*first).pixel(plot.left + 10, row), rgb(255, 255, 233));

    aux().open(FeedKind::Scope);
    auto* second = static_cast<ScopeView*>(aux().view(FeedKind::Scope));
    ASSERT_NE(second, nullptr);
    second->update();
    EXPECT_NE(second->handle(), handle);
    // The new window takes the same place, so the first one's plot coordinates still apply; the
    // spot that held the trace must now show bare background.
    EXPECT_EQ(Canvas(*second).pixel(plot.left + 10, row), stock::dkGrayBrush.color);
}

// Every title and item of each display window's menu carries a one-line hint of its own
// (not its text again).
TEST_F(AuxWindowsTest, EveryMenuOfTheDisplayWindowsHasHints) {
    for (FeedKind kind : {FeedKind::LevelTrace, FeedKind::Waterfall, FeedKind::OutputWaterfall, FeedKind::Scope}) {
        aux().open(kind);
        Window* v = aux().view(kind);
        ASSERT_NE(v, nullptr);
        Menu* m = v->menu();
        ASSERT_NE(m, nullptr);
        ASSERT_GT(m->popupCount(), 0);
        for (int p = 0; p < m->popupCount(); ++p) {
            SCOPED_TRACE(m->popupText(p));
            EXPECT_FALSE(m->popupToolTip(p).empty());
            for (const MenuItemState& item : m->popupItems(p)) {
                // A separator has no command to explain, so it needs no hint.
                if (item.separator) continue;
                SCOPED_TRACE(item.text);
                EXPECT_FALSE(item.toolTip.empty());
                EXPECT_NE(item.toolTip, item.text);
                EXPECT_EQ(item.toolTip.find('\n'), std::string::npos);
            }
        }
    }
}

// At a device pixel ratio of 2 each display window is its picture at 1 on four times the
// pixels: scales, frames and fills cover the same client pixels, and the text is drawn at
// the device's resolution (detail finer than a client pixel).
TEST_F(AuxWindowsTest, AtPixelRatioTwoEachWindowIsItsPictureAtOneDrawnSharper) {
    for (FeedKind kind : {FeedKind::LevelTrace, FeedKind::Waterfall, FeedKind::OutputWaterfall, FeedKind::Scope}) {
        aux().open(kind);
        Window* v = aux().view(kind);
        ASSERT_NE(v, nullptr);
        v->invalidate(true);
        v->update();
        // A copy is needed because the window's own surface is redrawn at the new ratio below.
        const Bitmap one = copySurface(*v);
        v->setPixelRatio(2);
        v->update();
        const Bitmap two = copySurface(*v);
        SCOPED_TRACE(v->title());
        ASSERT_EQ(two.width, 2 * one.width);
        ASSERT_EQ(two.height, 2 * one.height);
        const test::ScaledComparison c = test::compareScaled(one, two, 2);
        // Most 2 x 2 blocks must match their single pixel; the remaining two percent leaves room
        // for text, which is drawn finer. The next check demands more than 100 blocks with such
        // detail, which plain pixel doubling would not give.
        EXPECT_GT(c.equal, c.blocks * 98 / 100) << c.equal << " of " << c.blocks;
        EXPECT_GT(c.detailed, 100);
    }
}

TEST_F(AuxWindowsTest, ScopeColourMenuAndOutOfRangeSamples) {
    aux().open(FeedKind::Scope);
    auto* v = static_cast<ScopeView*>(aux().view(FeedKind::Scope));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->menu(), nullptr);
    EXPECT_TRUE(v->menu()->isChecked(command::kColourBlue));  // outputWaterfallColour 0
    v->menu()->choose(command::kColourRed);
    pump();
    // The scope has no colour setting of its own here: its menu changes the one named for the
    // output waterfall.
    EXPECT_EQ(state.outputWaterfallColour, 1);
    EXPECT_EQ(v->traceColour(), rgb(255, 0, 0));
    v->update();

    // Samples far beyond full scale land outside the window: they are not drawn, and the
    // in-range ones still are.
    ScopeFeed feed{};
    for (int i = 0; i < 2048; ++i) feed.samples[i] = i % 2 ? 1e12 : -1e12;
    // The only sample within range. Sample i is drawn at column plot.left + 1 + i, so this one
    // lands at plot.left + 21, and zero lies on the middle row.
    feed.samples[20] = 0;
    aux().feeds().deliverFeed(FeedKind::Scope, 0, &feed, sizeof feed);
    pump();
    const Rect plot = v->plot();
    Canvas canvas(*v);
    EXPECT_EQ(canvas.pixel(plot.left + 21, (plot.top + plot.bottom) / 2), rgb(255, 0, 0));
    // Nothing of the others lands anywhere (no wrapped row brings one back in).
    const Rect all = canvas.bounds();
    int red = 0;
    for (int y = all.top; y < all.bottom; ++y)
        for (int x = all.left; x < all.right; ++x) red += canvas.pixel(x, y) == rgb(255, 0, 0);
    // Exactly one red pixel also means that samples are drawn as single dots, with no line joining
    // neighbours.
    EXPECT_EQ(red, 1);
}

TEST_F(AuxWindowsTest, TheLevelLogKeepsEverySampleThroughATenSecondStall) {
    aux().open(FeedKind::LevelTrace);
    auto* v = static_cast<LevelTraceView*>(aux().view(FeedKind::LevelTrace));
    ASSERT_NE(v, nullptr);
    Menu* m = v->menu();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isChecked(command::kVideoBandwidth10Hz));
    EXPECT_FALSE(m->isEnabled(command::kLogStop));
    m->choose(command::kLogStart);
    pump();
    ASSERT_TRUE(v->log().isOpen());
    EXPECT_FALSE(m->isEnabled(command::kLogStart));
    // With averaging on, a logged sample would mix several blocks and could not be compared with
    // the level sent.
    state.traceVideoBandwidthHz = 30;  // no averaging: every sample is its block's level

    // The capture side goes on for ten seconds of blocks while the GUI thread does nothing.
    constexpr int kBlocks = 10 * 48000 / 2048 + 1;
    // Sends 480000 / 2048 = 234 whole blocks plus one, 235 in all. Each level is 1000 above the
    // last, which is 10 units in the log (0, 10, 20 and so on), so a lost, doubled or swapped
    // block shows up.
    std::thread capture([&] {
        for (int i = 0; i < kBlocks; ++i) aux().feeds().deliverFeed(FeedKind::LevelTrace, -179250 + 1000 * i, nullptr, 0);
    });
    // Joining before any pumping is what makes the stall: the whole run is queued before the
    // window can take a single block.
    capture.join();
    // Lets the window fetch and log the waiting blocks before the log is stopped.
    pump();
    m->choose(command::kLogStop);
    pump();
    ASSERT_FALSE(v->log().isOpen());
    EXPECT_EQ(aux().feeds().overwritten(FeedKind::LevelTrace), 0u);

    const auto samples = test::logSamples(test::fileBytes(v->log().path()));
    ASSERT_EQ(samples.size(), static_cast<size_t>(kBlocks));
    // The lowest bit of a sample carries the antenna, not the level, so it is masked off on both
    // sides.
    for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(samples[i] & ~1, levelLogSample(-179250 + 1000 * i, true) & ~1) << i;
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "radiologs"));
    EXPECT_EQ(std::string(state.logDirectory), startDir + "/radiologs/");
}

TEST_F(AuxWindowsTest, DamagedSettingsAndTinyWindowsDrawWithoutFault) {
    aux().open(FeedKind::LevelTrace);
    aux().open(FeedKind::Waterfall);
    aux().open(FeedKind::OutputWaterfall);
    // Values no menu gives, as a damaged settings file holds them (the receiver's own
    // rate and bandwidth the file cannot damage: its setters refuse them).
    state.traceTimeSpanSec = -1;
    state.waterfallTimeSpanSec = 0;
    state.traceVideoBandwidthHz = 0;
    state.traceSwitchRateMs = 0;
    for (FeedKind kind : {FeedKind::LevelTrace, FeedKind::Waterfall, FeedKind::OutputWaterfall}) {
        AuxView* v = aux().view(kind);
        ASSERT_NE(v, nullptr);
        v->setWindowRect({0, 0, 90, 45});  // a plot of no height or negative height
        v->invalidate();
        v->update();
    }
    // deliver() takes raw bytes, so the record is filled in place inside a buffer of exactly its
    // size.
    std::vector<uint8_t> spectrum(sizeof(SpectrumFeed));
    auto* bins = reinterpret_cast<SpectrumFeed*>(spectrum.data());
    // Finite, but squaring 1e300 already overflows a double, so the drawing has to cope with
    // infinite magnitudes.
    for (auto& b : bins->bins) b = {1e300, 1e300};
    for (auto& e : bins->extremes) e = {1e9, -1e9};
    for (int i = 0; i < 50; ++i) {
        // Alternates between the two ends of the 32-bit range, where a plain difference or sum of
        // levels would overflow. The blocks go straight to the view, so no pumping is needed.
        aux().view(FeedKind::LevelTrace)->deliver(i % 2 ? INT32_MIN : INT32_MAX, {});
        aux().view(FeedKind::Waterfall)->deliver(0, spectrum);
        aux().view(FeedKind::OutputWaterfall)->deliver(0, spectrum);
    }
    for (FeedKind kind : {FeedKind::LevelTrace, FeedKind::Waterfall, FeedKind::OutputWaterfall}) {
        AuxView* v = aux().view(kind);
        // Growing back to a usable size must work after all the blocks taken while there was no
        // room for a plot.
        v->setWindowRect({0, 0, 600, 500});
        v->invalidate();
        v->update();
        EXPECT_TRUE(v->exists());
    }
    // Blocks go on being drawn on the repainted plot.
    auto* trace = static_cast<LevelTraceView*>(aux().view(FeedKind::LevelTrace));
    // A valid bandwidth again, and the one without averaging, so the extreme levels above cannot
    // pull these three blocks off the scale.
    state.traceVideoBandwidthHz = 30;
    for (int32_t level : {500000, 300000, 100000}) trace->deliver(level, {});
    Canvas canvas(*trace);
    const Rect plot = trace->plot();
    int green = 0;
    for (int y = plot.top; y < plot.bottom; ++y) green += canvas.pixel(plot.left, y) == aux::kGreenPen.color;
    EXPECT_GT(green, 0);
}

// A window whose state cannot be built is refused, and says why in its outcome; the box
// is the application's to show.
TEST_F(AuxWindowsTest, AWindowThatCannotBuildItsStateIsRefusedWithItsBox) {
    // A view whose buildState() fails in one of two ways: with a WinException that names the
    // failed call, or with a plain int that carries no text at all.
    class Refusing : public AuxView {
    public:
        Refusing(const AuxKind& kind, AuxWindowState& state, bool winException)
            : AuxView(kind, state, nullptr), winException_(winException) {}
        // Destroys the window while this class's overrides still exist; by the time the base
        // destructor runs, virtual calls no longer reach them.
        ~Refusing() override { destroy(); }

    private:
        void buildState() override {
            if (winException_) throw WinException{5, "CreatePen"};
            throw 1;
        }
        void repaint(Canvas&) override {}
        void block(Canvas&, int32_t, const std::vector<uint8_t>&) override {}
        bool winException_;
    };
    const AuxKind kind{FeedKind::Scope, "AuxRefusing", "Refusing", "", &AuxWindowState::scope, {0, 0, 300, 200}};
    unregisterWindowClass(kind.className);
    ASSERT_TRUE(registerWindowClass({kind.className, nullptr, kWindowColor}));
    for (const bool winException : {true, false}) {
        Refusing view(kind, state, winException);
        // create() must catch whatever buildState() throws and answer false, leaving no window
        // behind.
        EXPECT_FALSE(view.create(kind.className, kind.className, kind.defaultRect));
        EXPECT_FALSE(view.exists());
        EXPECT_FALSE(view.creation().ok());
        // A WinException supplies its own text; anything else is reported as "Unknown Error".
        // Exactly one notice is expected either way.
        const Notice expected{winException ? "CreatePen" : "Unknown Error", "Initialization", true, false};
        EXPECT_EQ(view.creation().notices(), std::vector<Notice>{expected});
    }
    EXPECT_TRUE(boxes.empty());
    // Each view ended with its round of the loop, so no window of this class remains.
    unregisterWindowClass(kind.className);
}

} // namespace
} // namespace kv
