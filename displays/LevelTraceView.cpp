/*
 * Runs the antenna switching along with the chart, so the trace, the marks and the log all come
 * from the same step of LevelTraceLogic. Each block goes through the logic first, then an antenna
 * change goes to the receiver and the sample to the log, and only then is the next piece of the
 * trace drawn. repaint lays out the rectangles and takes the time span; drawZoomBar rebuilds the
 * horizontal grid and empties the plot, and block restores the grid behind the moving cursor. The
 * trace, the grid and the zoom bar share one zoom transform and must keep doing so.
 */
#include "displays/LevelTraceView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "link/ComPort.h"
#include "platform/gui/Menu.h"
#include "resources/Commands.h"
#include "settings/StartDir.h"

namespace kv {

namespace {

const AuxKind kLevelTraceKind{FeedKind::LevelTrace, "SignalLevelTrace", "Signal level trace", "SignalLevel",
                              &AuxWindowState::levelTrace, {0, 0, 550, 450}};

// The program's COM port antenna switch.
class ComPortLines final : public AntennaLines {
public:
    // Looks at the global comPort on each call, so the adapter outlasts a port that is closed or
    // replaced; a missing port counts as not in order.
    bool inOrder() const override { return comPort != nullptr && comPort->status() == ComPort::kOpen; }
    void selectInput1() override { if (comPort) comPort->selectInput1(); }
    void selectInput2() override { if (comPort) comPort->selectInput2(); }
};

constexpr Color kLogLabelShadow = rgb(255, 60, 0);

} // namespace

// options_ is declared before logic_ in the class, and must stay so: switchPort() reads it while
// logic_ is being constructed.
LevelTraceView::LevelTraceView(AuxWindowState& state, FeedMailbox* feeds, const ProgramOptions* options)
    : AuxView(kLevelTraceKind, state, feeds), options_(options), logic_(switchPort()) {
    zoom_.anchor = aux::ZoomBar::Anchor::top;
    // With z = 2 and o = 0.25 the plot opens on the middle half of its 140 dB: from 35 to 105 dB
    // below the top of 10 dBr, that is -25 to -95 dBr.
    zoom_.z = 2.0;
    zoom_.o = 0.25;
}

// destroy() has to run here, while the members and overrides of this class still exist; from the
// base destructor a virtual call would no longer reach them.
LevelTraceView::~LevelTraceView() { destroy(); }

// Without options the port is -1, which is not the receiver link, so the logic uses the COM lines
// or, without them, follows the receiver's antenna setting.
int32_t LevelTraceView::switchPort() const { return options_ != nullptr ? options_->antennaSwitchPort : -1; }

// An override wins even when it is null, which turns the COM switch off. Otherwise comPort is
// tested at each call, and the adapter is made once, on first need, and kept.
AntennaLines* LevelTraceView::lines() {
    if (linesOverridden_) return lines_;
    if (!comPort) return nullptr;
    if (!comLines_) comLines_ = std::make_unique<ComPortLines>();
    return comLines_.get();
}

void LevelTraceView::buildState() {
    Menu* m = menu();
    using namespace command;
    // The groups exist only from here on, which is why command() tests each one before using it.
    // They work on the fields of state_ that block() and repaint() read.
    videoBandwidth_.emplace(m, state_.traceVideoBandwidthHz,
                            std::initializer_list<SettingsRadioGroup::Choice>{
                                {kVideoBandwidth30Hz, 30}, {kVideoBandwidth10Hz, 10},
                                {kVideoBandwidth3Hz, 3}, {kVideoBandwidth1Hz, 1}},
                            10);
    timeSpan_.emplace(timeSpanGroup(m, state_.traceTimeSpanSec));
    switchRate_.emplace(m, state_.traceSwitchRateMs,
                        std::initializer_list<SettingsRadioGroup::Choice>{
                            {kSwitchRate128ms, 128}, {kSwitchRate384ms, 384}, {kSwitchRate1000ms, 1000},
                            {kSwitchRate3000ms, 3000}, {kSwitchRate10000ms, 10000}},
                        1000);
    // No log is open in a new window, so only Start can be chosen; the menu itself may be absent.
    if (m) {
        m->enable(kLogStop, false);
        m->enable(kLogStart, true);
    }
}

void LevelTraceView::releaseState() { log_.close(); }

void LevelTraceView::command(int id) {
    using namespace command;
    // Each group is offered the command in turn, and the first that takes it ends the handling.
    // Bandwidth and switch rate count from the next block; the time span reaches the sweep through
    // n_, which repaint sets.
    if (videoBandwidth_ && videoBandwidth_->choose(id)) return;
    if (timeSpan_ && timeSpan_->choose(id)) return;
    if (switchRate_ && switchRate_->choose(id)) return;
    Menu* m = menu();
    if (id == kLogStart) {
        if (m) {
            m->check(kLogStart, false);
            m->check(kLogStop, false);
            m->check(kLogStart, true);
            m->enable(kLogStop, true);
            m->enable(kLogStart, false);
        }
        startLog();
    } else if (id == kLogStop) {
        if (m) {
            m->check(kLogStart, false);
            m->check(kLogStop, false);
            m->check(kLogStop, true);
            m->enable(kLogStop, false);
            m->enable(kLogStart, true);
        }
        // The log must be closed before the label is drawn, because drawLogLabel decides by
        // isOpen() whether the strip stays blank.
        log_.close();
        Canvas canvas(*this);
        drawLogLabel(canvas);
    }
}

void LevelTraceView::startLog() {
    // The header records the settings as they stand now; choices made while the log is running do
    // not reach it.
    const LogHeaderFields fields{state_.traceVideoBandwidthHz, state_.traceTimeSpanSec,
                                 state_.traceSwitchRateMs, receiverState().sampleRate};
    if (!log_.start(startDir, fields, localLogTime())) return;  // silent: the trace goes on
    // Clearing the whole field and copying at most its size less one keeps the text
    // zero-terminated and leaves no rest of a longer earlier folder; a folder that is too long is
    // cut.
    std::memset(state_.logDirectory, 0, sizeof state_.logDirectory);
    std::memcpy(state_.logDirectory, log_.folder().data(),
                std::min(log_.folder().size(), sizeof state_.logDirectory - 1));
    Canvas canvas(*this);
    drawLogLabel(canvas);
}

void LevelTraceView::block(Canvas& canvas, int32_t level, const std::vector<uint8_t>&) {
    const int32_t port = switchPort();
    // The logic gets a local copy of the antenna, which it overwrites only on the link path, when
    // the switch period has run out. The pointer to it is valid for this call alone.
    int32_t antenna = receiver_ != nullptr ? receiver_->state().antenna : 0;
    const LevelTraceInputs in{port, receiverState().sampleRate, state_.traceVideoBandwidthHz,
                              state_.traceSwitchRateMs, &antenna, lines()};
    const LevelTraceLogic::Step step = logic_.block(level, in);
    // The receiver is commanded only on a real change, not once per block.
    if (receiver_ != nullptr && antenna != receiver_->state().antenna) receiver_->setAntenna(antenna);
    if (log_.isOpen()) log_.write(step.logSample);

    // Geometry: the plot spans n seconds; the level maps onto 140 dB of plot height.
    const double advance = aux::sweepAdvance(plot_, in.sampleRate, n_);
    const int top = plot_.top, bottom = plot_.bottom;
    const int h = bottom - top;
    // q is the unzoomed distance in pixels below the top, 10 dBr. With h = 420 a level word of
    // 420750 is 60 dB below the top (-50 dBr), so q = 180; at z = 2 and o = 0.25 the trace lies
    // (180 - 105) * 2 = 150 pixels down.
    const double q = h / 140.0 * (step.averaged / 10000.0 + 17.925);
    int y = top + aux::clampToInt((q - h * zoom_.o) * zoom_.z, -100000, 100000);
    y = std::max(std::min(y, bottom - 1), top);
    // 0 means that there is no previous point, as after a repaint; the first piece then starts at
    // its own height instead of the window's top.
    if (previousY_ == 0) previousY_ = y;

    if (sweep_.restartIfOutside(plot_)) logic_.restartSweep(port);
    const int c = static_cast<int>(sweep_.x);
    const int p = sweep_.p;
    // On long time spans several blocks share a pixel column: 61 s at 48000 Hz are about 1430
    // blocks, over perhaps 460 pixels. Nothing is drawn when neither column nor height has
    // changed.
    if (c != p || y != previousY_) {
        // The level bar beside the dB scale.
        for (int dx = 0; dx < 3; ++dx)
            aux::verticalLine(canvas, stock::blackPen, dbScale_.right + dx, dbScale_.top, dbScale_.bottom);
        // The bar uses q without the zoom, because the dB scale beside it always shows the full
        // 140 dB. A level below the scale leaves a stub of one pixel, one above it fills the bar.
        int g = aux::clampToInt(q, -100000, 100000) + dbScale_.top;
        if (g > dbScale_.bottom) g = dbScale_.bottom - 1;
        const int e = g < dbScale_.top ? dbScale_.top - 1 : g;
        for (int dx = 0; dx < 3; ++dx) aux::verticalLine(canvas, aux::kGreenPen, dbScale_.right + dx, e, dbScale_.bottom);

        // Wipes the old sweep up to 10 pixels ahead, together with the last cursor at p + 1. This
        // takes the grid with it, so the lines are drawn again below, before the trace.
        canvas.fillRect({p + 1, top, std::min(c + 10, plot_.right), bottom}, stock::dkGrayBrush);
        const int last = std::min<int>(n_, static_cast<int>(verticalGrid_.size()) - 1);
        // Every column passed is tested, since a step may cover more than one and would otherwise
        // skip a grid line.
        for (int i = p + 1; i <= c; ++i)
            for (int j = 0; j <= last; ++j)
                if (verticalGrid_[j] == i) aux::verticalLine(canvas, aux::kGreyPen, i, top + 1, bottom - 1);
        for (const GridLine& g : grid_)
            if (plot_.left + 2 < c - 3) aux::line(canvas, aux::kGreyPen, p, g.y, c + 1, g.y);

        const bool link = port == kReceiverLinkSwitch;
        const bool antenna1 = logic_.markAntenna1();
        // On the link path the marks use the logic's delayed state, so that they change with the
        // signal and not with the command; otherwise they show the receiver's own setting.
        const Pen& marks = link ? (antenna1 ? aux::kCyanPen : aux::kOrangePen)
                                : (receiverState().antenna == 1 ? aux::kOrangePen : aux::kCyanPen);
        for (int k = 3; k >= 1; --k) aux::line(canvas, marks, p, bottom - k, c + 1, bottom - k);
        // A fourth row above the marks shows the state of the COM port switch.
        if (!link && lines() != nullptr)
            aux::line(canvas, antenna1 ? aux::kCyanPen : aux::kOrangePen, p, bottom - 4, c + 1, bottom - 4);

        if (c < plot_.right - 5) aux::verticalLine(canvas, aux::kPaleYellowPen, c + 1, top, bottom);
        aux::line(canvas, aux::kGreenPen, p, previousY_, c, y);
    }
    sweep_.p = c;
    previousY_ = y;
    // x keeps its fraction, so advances of less than a pixel add up; only the drawn column is
    // truncated.
    sweep_.x += advance;
}

void LevelTraceView::repaint(Canvas& canvas) {
    const Rect r = clientRect();
    client_ = r;
    const int w = r.right - r.left, v = r.bottom - r.top;
    canvas.fillRect(r, stock::grayBrush);
    // One second more than the chosen span: 15 s gives 16.
    n_ = state_.traceTimeSpanSec + 1;
    plot_ = {r.left + 80, r.top + v / 66 + 20, r.right - w / 80, r.bottom - 30};
    logLabel_ = {plot_.left, r.top, plot_.right, r.top + v / 66 + 19};
    timeAxis_ = {plot_.left, plot_.bottom, plot_.right, r.bottom - 1};
    dbScale_ = {r.left + 10, plot_.top, r.left + 40, plot_.bottom};
    zoomBar_ = {r.left + 43, plot_.top, r.left + 79, plot_.bottom};
    mouseArea_ = {r.left + 10, plot_.top, r.left + 79, plot_.bottom};
    sweep_.x = plot_.left;
    sweep_.p = plot_.left;
    logic_.restartSweep(0);
    canvas.fillRect(plot_, stock::dkGrayBrush);
    // Also fills verticalGrid_, from which block() restores the vertical lines.
    aux::drawTimeAxis(canvas, timeAxis_, n_, 5, 10, &verticalGrid_);
    drawLogLabel(canvas);
    drawDbScale(canvas);
    drawZoomBar(canvas);
    previousY_ = 0;
}

void LevelTraceView::drawDbScale(Canvas& canvas) {
    const Rect& s = dbScale_;
    canvas.fillRect(s, stock::grayBrush);
    aux::prepareScaleText(canvas, aux::scaleFont(canvas));
    aux::verticalLine(canvas, stock::whitePen, s.right - 1, s.top, s.bottom);
    // The step is in thousandths of a pixel so that rounding does not add up over the scale: a
    // height of 421 gives 30000, a tick each 30 pixels. A step of 0 would never end the loop,
    // hence the test.
    const long long step = (static_cast<long long>(s.bottom - s.top - 1) * 1000) / 14;
    if (step > 0) {
        for (long long k = 0; s.top * 1000LL + k * step < s.bottom * 1000LL; ++k) {
            const int y = static_cast<int>((s.top * 1000LL + k * step) / 1000);
            const int value = static_cast<int>(10 - 10 * k);
            aux::line(canvas, stock::whitePen, s.right - 6, y, s.right - 1, y);
            if (value == 0) canvas.textOut(s.right - 17, y - 10, "0");
            else if (value <= -20 && value >= -140 && value % 20 == 0)
                canvas.textOut(s.right - 29, y - 10, std::to_string(value));
        }
    }
    canvas.textOut(0, s.top + 12, "[dBr]");
    drawLogLabel(canvas);
}

void LevelTraceView::drawLogLabel(Canvas& canvas) {
    canvas.fillRect(logLabel_, stock::grayBrush);
    if (!log_.isOpen()) return;
    const std::string text = "Recording log file: " + log_.path();
    canvas.selectFont(aux::scaleFont(canvas));
    canvas.setBackgroundMode(BackgroundMode::transparent);
    // The shadow goes first, two pixels right and down, so that the white text lies over it.
    canvas.setTextColor(kLogLabelShadow);
    canvas.textOut(plot_.left + 12, plot_.top - 18, text);
    canvas.setTextColor(rgb(255, 255, 255));
    canvas.textOut(plot_.left + 10, plot_.top - 20, text);
}

void LevelTraceView::drawZoomBar(Canvas& canvas) {
    grid_.clear();
    if (!zoom_.draw(canvas, client_, zoomBar_, stock::blackPen, aux::kPaleYellowPen)) return;
    const int h = plot_.bottom - plot_.top;
    const int f = zoomBar_.right;
    const double b = h / 14.0;
    aux::prepareScaleText(canvas, aux::scaleFont(canvas));
    // The same mapping as the trace's in block(), with 0.5 added for rounding; if one changes
    // alone, the grid no longer fits the trace.
    auto mapped = [&](double a) { return (a - h * zoom_.o) * zoom_.z + 0.5; };
    // 10 dB lines with their labels.
    int label = 10;
    // The label steps in the loop header, so it stays in line with a even when a line out of view
    // is skipped.
    for (double a = 0; a <= h; a += b, label -= 10) {
        const double n = mapped(a);
        if (!(n > 1 && n < h)) continue;
        const int y = static_cast<int>(n + plot_.top);
        aux::line(canvas, stock::whitePen, f - 11, y, f - 1, y);
        if (n > 20) canvas.textOut(f - 26, y - 20, std::to_string(label));
        grid_.push_back({10, y});
    }
    // Too few lines in view: 5 dB lines in between, then 1 dB ticks.
    if (grid_.size() <= 5) {
        // With h = 420, z = 4 and o = 0.25 only three 10 dB lines are in view (-30, -40, -50);
        // three 5 dB lines make six, enough to leave out the 1 dB ticks.
        label = 5;
        for (double a = b / 2; a <= h; a += b, label -= 10) {
            const double n = mapped(a);
            if (!(n > 1 && n < h)) continue;
            const int y = static_cast<int>(n + plot_.top);
            aux::line(canvas, stock::whitePen, f - 11, y, f - 1, y);
            aux::line(canvas, stock::whitePen, f - 6, y, f - 1, y);
            if (n > 20) canvas.textOut(f - 26, y - 20, std::to_string(label));
            grid_.push_back({5, y});
        }
    }
    if (grid_.size() <= 5) {
        for (double a = 0; a <= h; a += b / 10) {
            const double n = mapped(a);
            if (!(n > 1 && n < h)) continue;
            const int y = static_cast<int>(n + plot_.top);
            aux::line(canvas, stock::whitePen, f - 4, y, f - 1, y);
            grid_.push_back({1, y});
        }
    }
    // The antenna legend; the plot restarts empty.
    canvas.fillRect(plot_, stock::dkGrayBrush);
    // 0 lies left of the plot, so the next block starts the sweep again at the left edge.
    sweep_.x = 0;
    canvas.selectFont(Font{"Arial", 16});
    canvas.setBackgroundMode(BackgroundMode::transparent);
    canvas.setTextColor(aux::kCyanPen.color);
    canvas.textOut(plot_.left - 80, plot_.bottom + 10, "ANT1");
    canvas.setTextColor(aux::kOrangePen.color);
    canvas.textOut(plot_.left - 40, plot_.bottom + 10, "ANT2");
}

void LevelTraceView::zoomAt(Point client) {
    // A new zoom empties the plot through drawZoomBar, because the trace already drawn belongs to
    // the old scale.
    if (!zoom_.follow(client, mouseArea_, plot_.top, plot_.bottom)) return;
    Canvas canvas(*this);
    drawZoomBar(canvas);
}

} // namespace kv
