// The live displays: panadapter, filter box with envelope and AGC bar, S-meter, scopes;
// checked on the drawn pixels of a painted panel.

#include "RenderTestSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace kv {
namespace {

using test::findText;
using test::PanelRig;
using test::RenderTest;

constexpr Color kDarkGray = rgb(64, 64, 64);
constexpr Color kBlack = rgb(0, 0, 0);
constexpr Color kWhite = rgb(255, 255, 255);
constexpr Color kAlertText = rgb(255, 80, 0);
constexpr Color kMeterText = rgb(155, 155, 155);

// A spectrum whose trace stands `levelDb` above the trace's zero (IF +20: no offset).
std::vector<ComplexD> flatSpectrum(double levelDb) {
    const double magnitude = std::pow(10.0, (levelDb + 40.0) / 20.0);
    return std::vector<ComplexD>(4096, ComplexD{magnitude, 0.0});
}

// The 40 m band of the defaults, seen in I/Q stereo at 48000 Hz on an 800 x 600 panel.
class LiveTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        settings.inputMode = 0;
        settings.centerHz = 7000000;
        settings.tunedHz = 7000000;
    }
};

TEST_F(LiveTest, NothingIsDrawnBeforeTheFirstPaintNorWhileTheSpectrumIsHeld) {
    settings.auxIqXY = 1;
    PanelRig rig(800, 600);
    const std::vector<ComplexD> block = flatSpectrum(60.0);
    auto drawAll = [&] {
        rig.panel->drawPanadapter(block.data(), 1, 32767, 0.0);
        rig.panel->drawOutputSpectrum(block.data(), 1.0, 1000.0);
        rig.panel->drawPolarScope(block.data());
        rig.panel->drawIqDisplay(block.data());
        rig.panel->drawEnvelope(block.data());
    };
    const Bitmap before = rig.shot();
    drawAll();
    EXPECT_EQ(shoot(rig).pixels, before.pixels);

    rig.paint();
    ASSERT_EQ(rig.panel->painted, 1);
    rig.panel->spectrumEnabled = 0;
    const Bitmap painted = rig.shot();
    rig.panel->drawPanadapter(block.data(), 1, 32767, 0.0);
    EXPECT_EQ(shoot(rig).pixels, painted.pixels);
}

TEST_F(LiveTest, LsbPassBandRunsFrom43To5PixelsLeftOfTheMarker) {
    settings.mode = 3;  // LSB, 300 .. 2700 Hz
    PanelRig rig(800, 600);
    rig.paint();
    const Rect s = rig.layout().spectrumRect;
    ASSERT_EQ(s.right - s.left, 750);
    const std::vector<ComplexD> silence(4096, ComplexD{0.0, 0.0});
    rig.panel->drawPanadapter(silence.data(), 0, 0, 0.0);
    const Bitmap shot = shoot(rig);
    const int marker = s.left + 24000 * (s.right - s.left - 1) / 48000;
    const int y = s.top + (s.bottom - s.top - 1) / 22;  // between the first two grid rows
    EXPECT_EQ(shot.at(marker, y), rgb(220, 230, 0));
    EXPECT_EQ(shot.at(marker - 44, y), kDarkGray);
    EXPECT_EQ(shot.at(marker - 43, y), kBlack);
    EXPECT_EQ(shot.at(marker - 6, y), kBlack);
    EXPECT_EQ(shot.at(marker - 5, y), kDarkGray);
    EXPECT_EQ(shot.at(marker + 5, y), kDarkGray);
}

TEST_F(LiveTest, AlertsShowTheirTextAndTheLevelBarTurns) {
    struct Case {
        int alertKind;
        const char* text;  // without trailing spaces, which leave no ink
        bool trace;
    };
    const Case cases[] = {{1, "OVERLOAD", true}, {2, "TX ON THE AIR", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PanelRig rig(800, 600);
        rig.paint();
        const Rect s = rig.layout().spectrumRect;
        const std::vector<ComplexD> fullScale = flatSpectrum(200.0);  // trace pinned to the top
        rig.panel->drawPanadapter(fullScale.data(), c.alertKind, 32767, 0.0);
        const Bitmap shot = shoot(rig);
        const std::vector<Point> at = findText(shot, s, c.text, 15, kAlertText);
        ASSERT_EQ(at.size(), 1u);
        EXPECT_EQ(at[0], (Point{s.left + 20, s.top + 20}));
        EXPECT_EQ(rig.panel->labelFontPt, 15);
        EXPECT_EQ(test::anyPixel(shot, {s.left, s.top, s.right - 2, s.top + 1}, rgb(10, 220, 255)), c.trace);
        // A full-scale input fills the bar up to two pixels under the top.
        EXPECT_EQ(shot.at(s.right - 1, s.top + 2), rgb(255, 64, 0));
        EXPECT_EQ(shot.at(s.right - 2, s.bottom - 2), rgb(255, 64, 0));
    }
}

TEST_F(LiveTest, TraceFollowsTheSpectrumLevel) {
    PanelRig rig(800, 600);
    rig.paint();
    const Rect s = rig.layout().spectrumRect;
    const int hd = s.bottom - s.top - 1;
    // 55 dB is half of the 110 dB the panadapter spans.
    const std::vector<ComplexD> block = flatSpectrum(55.0);
    rig.panel->drawPanadapter(block.data(), 0, 16384, 0.0);
    const Bitmap shot = shoot(rig);
    const int y = s.bottom - static_cast<int>(hd / 110.0 * 55.0) - 1;
    EXPECT_EQ(shot.at(s.left + 100, y), rgb(10, 220, 255));
    EXPECT_EQ(shot.at(s.left + 600, y), rgb(10, 220, 255));
    // Half-scale input: the level bar in its normal colour, half the height.
    EXPECT_EQ(shot.at(s.right - 1, s.bottom - 2), rgb(0, 220, 120));
    const int bar = (s.bottom - s.top - 2) * 16384 / 32767;
    EXPECT_EQ(shot.at(s.right - 1, s.bottom - bar), rgb(0, 220, 120));
    EXPECT_NE(shot.at(s.right - 1, s.bottom - bar - 2), rgb(0, 220, 120));
}

TEST_F(LiveTest, EnvelopeIsWhiteForTenFramesAfterAPassBandChange) {
    PanelRig rig(800, 600);
    rig.paint();
    rig.panel->DesignFilterMask();  // now painted: the envelope is drawn and kept
    const Rect f = rig.layout().filterRect;
    // The column of 1500 Hz, inside the USB pass band, on a 3 kHz wide box.
    const int column = 1500 * (f.right - f.left - 1) / 3000;
    const Point vertex = rig.panel->envelopePoints.points[column];
    ASSERT_LT(vertex.y, f.top + (f.bottom - f.top) / 2);
    const std::vector<ComplexD> silence(4096, ComplexD{0.0, 0.0});
    rig.panel->envelopeHighlight = 10;
    for (int frame = 1; frame <= 11; ++frame) {
        SCOPED_TRACE(frame);
        rig.panel->drawOutputSpectrum(silence.data(), 1.0, 1.0);
        EXPECT_EQ(shoot(rig).at(vertex.x, vertex.y), frame <= 10 ? kWhite : rgb(30, 190, 90));
    }
    EXPECT_EQ(rig.panel->envelopeHighlight, 0);
}

TEST_F(LiveTest, SMeterScalesAndNeedle) {
    struct Case {
        int levelScale;
        const char* unit;  // nullptr: no unit text
        bool ticks;
    };
    const Case cases[] = {{0, "S units", true}, {1, "dBr", true}, {2, "uV", false}, {5, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelScale);
        PanelRig rig(800, 600);
        rig.panel->levelScale = c.levelScale;
        rig.paint();
        const Rect m = rig.layout().sMeterRect;
        const int w = m.right - m.left, h = m.bottom - m.top;
        // The panadapter sets the IF reference (-20 dB at IF +20); 20 log10(v) + 14 - 20 = 10,
        // which keeps the needle clear of the unit text.
        rig.panel->drawPanadapter(std::vector<ComplexD>(4096).data(), 0, 0, 0.0);
        rig.panel->drawOutputSpectrum(std::vector<ComplexD>(4096).data(), 1.0, std::pow(10.0, 16.0 / 20.0));
        const Bitmap shot = shoot(rig);
        const int x0 = m.left + w / 22, x1 = m.right - w / 22;
        const int yT = m.top + 12 * h / 22;
        EXPECT_EQ(shot.at(x0 + (x1 - x0) * 10 / 110, m.top + h / 2), rgb(255, 64, 0));
        EXPECT_EQ(test::anyPixel(shot, {x0, yT, x1 + 1, yT + 1}, rgb(220, 230, 0)), c.ticks);
        for (const char* unit : {"S units", "dBr", "uV"})
            EXPECT_EQ(findText(shot, m, unit, 7, kMeterText).size(), c.unit && std::string(unit) == c.unit ? 1u : 0u)
                << unit;
    }
}

// A block placed between two inaccessible pages: reading outside it ends the test.
class GuardedBlock {
public:
    GuardedBlock() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        bytes_ = (sizeof(ComplexD) * 4096 + page_ - 1) / page_ * page_;
        base_ = static_cast<char*>(mmap(nullptr, bytes_ + 2 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + page_, bytes_, PROT_READ | PROT_WRITE);
        data_ = reinterpret_cast<ComplexD*>(base_ + page_ + bytes_ - sizeof(ComplexD) * 4096);
        for (int i = 0; i < 4096; ++i) data_[i] = {1.0e4, 0.0};
    }
    ~GuardedBlock() { munmap(base_, bytes_ + 2 * page_); }
    ComplexD* data() { return data_; }

private:
    size_t page_ = 0, bytes_ = 0;
    char* base_ = nullptr;
    ComplexD* data_ = nullptr;
};

// A 24 kHz bandwidth (DRM) at 11025 Hz reaches beyond the spectrum; the filter box reads
// only the 4096 bins it was given.
TEST_F(LiveTest, BandwidthAboveHalfTheSampleRateReadsOnlyTheSpectrum) {
    settings.sampleRate = 11025;
    settings.bandwidthHz = 24000;
    PanelRig rig(800, 600);
    rig.paint();
    GuardedBlock block;
    rig.panel->drawOutputSpectrum(block.data(), 1.0, 1.0);
    rig.panel->drawEnvelope(block.data());
    const Rect f = rig.layout().filterRect;
    EXPECT_TRUE(test::anyPixel(shoot(rig), f, rgb(10, 220, 255)));
}

TEST_F(LiveTest, IqDisplayPlotsSamplesInsideTheDialArea) {
    settings.auxIqXY = 1;
    PanelRig rig(800, 600);
    rig.paint();
    const Rect q = rig.layout().dialRect;
    const int cx = (q.left + q.right) / 2, cy = (q.top + q.bottom) / 2;
    std::vector<ComplexD> iq(2048, ComplexD{0.0, 0.0});
    iq[0] = {32767.0, 0.0};           // full scale: 1 / 2.2 of the width right of the centre
    iq[1] = {-1.0e9, std::nan("")};  // far off and undefined: kept at the corner
    rig.panel->drawIqDisplay(iq.data());
    const Bitmap shot = shoot(rig);
    constexpr Color kDot = rgb(10, 140, 155);
    EXPECT_EQ(shot.at(cx + static_cast<int>((q.right - q.left) / 2.2), cy), kDot);
    EXPECT_EQ(shot.at(cx, cy), kDot);
    EXPECT_EQ(shot.at(q.left, q.top), kDot);
    EXPECT_EQ(shot.at(cx + 3, cy + 3), kDarkGray);
}

TEST_F(LiveTest, IqTimeDisplayDrawsEverySixteenthBuffer) {
    settings.auxIqTime = 1;
    PanelRig rig(800, 600);
    rig.paint();
    const Rect q = rig.layout().dialRect;
    EXPECT_EQ(rig.shot().at(q.left + 5, q.top + 5), kBlack);  // the paint leaves it black
    std::vector<ComplexD> iq(2048, ComplexD{0.0, 0.0});
    for (int call = 1; call <= 16; ++call) {
        rig.panel->drawIqDisplay(iq.data());
        EXPECT_EQ(shoot(rig).at(q.left + 5, q.top + 5), call < 16 ? kBlack : kDarkGray) << call;
    }
    // I over Q along the centre line.
    EXPECT_EQ(shoot(rig).at(q.left + 5, (q.top + q.bottom) / 2), rgb(220, 230, 0));
}


// A band with a few stations over a noise floor, bin 0 at the centre frequency.
std::vector<ComplexD> bandWithStations() {
    std::vector<ComplexD> block(4096, ComplexD{2000.0, 0.0});
    for (int station : {180, 350, 600, 900, 1400})
        for (int d = -3; d <= 3; ++d) block[station + d] = {3.0e6 / (1 + d * d), 0.0};
    return block;
}

// One frame of every display on the panel of the default settings, as the receive chain
// draws them; with KV_PANEL_PICTURE set, the picture is also written to that file.
TEST_F(RenderTest, AFrameOfEveryDisplayOnTheDefaultPanel) {
    PanelRig rig(800, 600);
    rig.paint();
    rig.panel->DesignFilterMask();
    const std::vector<ComplexD> band = bandWithStations();
    std::vector<ComplexD> output(4096, ComplexD{0.0, 0.0});
    for (int j = 20; j < 120; ++j) output[j] = {4.0e4, 0.0};
    rig.panel->drawPanadapter(band.data(), 0, 12000, 0.0);
    rig.panel->drawOutputSpectrum(output.data(), 1.0, 3000.0);
    const Bitmap shot = shoot(rig);
    if (const char* path = std::getenv("KV_PANEL_PICTURE")) writePng(shot, path);

    const PanelLayout layout = rig.layout();
    const Rect s = layout.spectrumRect;
    // The real input mode shows half the sample rate from the centre up: the station in
    // bin 600 stands at column 600 x Wd / 2048, above the trace's floor.
    const int column = s.left + (600 * (s.right - s.left - 1) + 2047) / 2048;
    int top = s.bottom;
    for (int y = s.top; y < s.bottom; ++y)
        if (shot.at(column, y) == rgb(10, 220, 255)) top = std::min(top, y);
    EXPECT_LT(top, s.top + (s.bottom - s.top) / 3);
    EXPECT_TRUE(test::anyPixel(shot, layout.filterRect, rgb(30, 190, 90)));   // envelope
    EXPECT_TRUE(test::anyPixel(shot, layout.filterRect, rgb(10, 220, 255)));  // output
    EXPECT_TRUE(test::anyPixel(shot, layout.sMeterRect, rgb(255, 64, 0)));    // needle
    EXPECT_EQ(shot.at(s.right - 1, s.bottom - 2), rgb(0, 220, 120));          // level bar
}

// Another thread draws the live displays while the GUI thread repaints the panel (the
// canvas allows any thread); neither waits for the other beyond the surface lock.
TEST_F(RenderTest, LiveDisplaysDrawWhileThePanelRepaints) {
    PanelRig rig(800, 600);
    rig.paint();
    const std::vector<ComplexD> band = bandWithStations();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int frame = 0; frame < 300; ++frame) {
            rig.panel->drawPanadapter(band.data(), frame % 3, 20000, 10.0);
            rig.panel->drawOutputSpectrum(band.data(), 1.0, 100.0);
        }
        done = true;
    });
    for (int i = 0; i < 40 && !done; ++i) {
        rig.painter->repaintNow();
        processPendingMessages();
    }
    audio.join();
    rig.panel->drawPanadapter(band.data(), 0, 20000, 0.0);
    EXPECT_TRUE(test::anyPixel(shoot(rig), rig.layout().spectrumRect, rgb(10, 220, 255)));
}

// Enlarging the window repaints all of it: a frame of the filter box computed for the
// old size, and held up by the surface lock until the resize and its repaint are done,
// leaves no piece of the old box between the panadapter and the new box.
TEST_F(RenderTest, ResizeLeavesNoPieceOfTheOldFilterBox) {
    PanelRig rig(750, 550);
    rig.paint();
    const std::vector<ComplexD> band = bandWithStations();
    rig.panel->drawOutputSpectrum(band.data(), 1.0, 100.0);
    const Rect before = rig.layout().filterRect;
    const Rect outer = rig.window.windowRect(), client = rig.window.clientRect();
    std::thread audio;
    {
        Canvas held(rig.window);  // the GUI thread owns the surface: the frame waits
        audio = std::thread([&] { rig.panel->drawOutputSpectrum(band.data(), 1.0, 100.0); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rig.window.setWindowRect({outer.left, outer.top, outer.right + 250, outer.bottom + 200});
        // Resized, and repainted by the window system's paint pass.
        ASSERT_TRUE(test::pumpUntil([&] {
            return rig.window.clientRect() == Rect{0, 0, client.right + 250, client.bottom + 200} &&
                   rig.layout().filterRect != before;
        }));
    }
    audio.join();
    const Rect after = rig.layout().filterRect;
    const Bitmap shot = shoot(rig);
    EXPECT_FALSE(test::anyPixel(shot, {before.left, before.top, before.right, after.top}, kDarkGray))
        << "old box " << before << ", new box " << after;
    // The next frame draws the box where it now is.
    rig.panel->drawOutputSpectrum(band.data(), 1.0, 100.0);
    EXPECT_EQ(shoot(rig).at(after.left + 5, after.top + 2), kDarkGray);
}

TEST_F(LiveTest, PolarScopeDrawsOneSpokePerVectorPoint) {
    settings.mode = 6;  // C-QAM
    PanelRig rig(800, 600);
    rig.paint();
    const Rect f = rig.layout().filterRect;
    const int wb = f.right - f.left - 1;
    const double d = wb / 3.6;
    const int left = f.right - wb / 3, top = f.top + wb / 3;
    const int cx = static_cast<int>(left + d / 2), cy = static_cast<int>(top - d / 2);
    const int scale = wb / 9;
    // Points (1, 0) and (0, -1): spokes straight down and straight left.
    std::vector<ComplexD> points(2048, ComplexD{1.0, 0.0});
    for (int k = 1; k < 1024; k += 2) points[k] = {0.0, -1.0};
    rig.panel->drawOutputSpectrum(std::vector<ComplexD>(4096).data(), 1.0, 1.0);
    rig.panel->drawPolarScope(points.data());
    const Bitmap shot = shoot(rig);
    constexpr Color kSpoke = rgb(10, 220, 255);
    EXPECT_EQ(shot.at(cx, cy + scale - 1), kSpoke);
    EXPECT_EQ(shot.at(cx - scale + 1, cy), kSpoke);
    EXPECT_EQ(shot.at(cx + scale / 2, cy - scale / 2), rgb(65, 65, 65));  // no spoke up right
    EXPECT_EQ(shot.at(left, cy), rgb(0, 120, 120));                     // the circle
}

TEST_F(LiveTest, TuningIndicatorShowsTheCarrierOffsetInSynchronousModes) {
    for (int mode : {2, 9}) {  // USB: no indicator; AMs: indicator
        SCOPED_TRACE(mode);
        settings.mode = mode;
        PanelRig rig(800, 600);
        rig.paint();
        const Rect m = rig.layout().sMeterRect;
        const int w = m.right - m.left, h = m.bottom - m.top;
        const int c = (m.left + m.right) / 2, y = m.bottom - h / 8;
        const std::vector<ComplexD> silence(4096, ComplexD{0.0, 0.0});
        rig.panel->drawPanadapter(silence.data(), 0, 0, 250.0);  // 250 Hz high
        rig.panel->drawOutputSpectrum(silence.data(), 1.0, 1.0);
        const Bitmap shot = shoot(rig);
        const bool shown = mode == 9;
        constexpr Color kBar = rgb(10, 220, 255);
        // Fine bar: w x 250 / 5000 pixels; coarse bars above and below: w x 250 / 1000.
        EXPECT_EQ(shot.at(c + w / 20 - 1, y) == kBar, shown);
        EXPECT_EQ(shot.at(c + w / 20 + 1, y) == kBar, false);
        EXPECT_EQ(shot.at(c + w / 4 - 1, y - 1) == kBar, shown);
        EXPECT_EQ(shot.at(c + w / 4 - 1, y + 1) == kBar, shown);
        EXPECT_EQ(shot.at(c - 2, y) == kBar, false);
    }
}

} // namespace
} // namespace kv
