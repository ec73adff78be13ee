/*
 * Sends clicks, right presses, drags and wheel messages to the panel's interaction object and
 * checks what they change in the receiver, the panel and the host. Positions are derived from the
 * panel's current layout, so the layout has to be set before the first click. A tuning click
 * changes the receiver's frequency and has the host redraw the read-out, which runs the tuning
 * rule and updates the filter that the tests read. What the panel asks of the program ends up in a
 * list of call names.
 */
#include "panel/interaction/PanelInteraction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/Modes.h"
#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "panel/interaction/PanelHost.h"
#include "receiver/TuningSteps.h"
#include "settings/SettingsRecord.h"

namespace kv {
namespace {

// Records what the panel asks of the program; the read-out painter runs the tuning rule
// as the real one does.
class RecordingHost final : public PanelHost {
public:
    // Not owned, and null until SetUp has built the panel; drawReadout() follows it without a
    // check.
    FrontPanel* panel = nullptr;
    // Names in call order; a column or antenna number is appended, as in "modes1" or "switch1".
    std::vector<std::string> calls;
    int markedStep = -1;
    double volume = -1.0;

    void drawReadout() override { calls.push_back("readout"); panel->tune(); }
    void drawDial() override { calls.push_back("dial"); }
    void drawModeColumn(int column) override { calls.push_back("modes" + std::to_string(column)); }
    void drawVolumeSlider() override { calls.push_back("slider"); }
    void drawAntennaIndicator() override { calls.push_back("antenna"); }
    void repaintNow() override { calls.push_back("repaint"); }
    void setVolume(double fraction) override { volume = fraction; }
    void openFrequencyEntry() override { calls.push_back("keypad"); }
    void markTuningStep(int index) override { markedStep = index; }
    void selectAntennaInput(int antenna) override { calls.push_back("switch" + std::to_string(antenna)); }
    void postTuningReset() override { calls.push_back("reset"); }
};

// A 789 x 600 client area gives a read-out 270 pixels wide (499 .. 769, digit pitch 30).
class PanelInteractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the whole record first, so that a field which setDefaults() might not touch
        // cannot carry a value over from an earlier test.
        std::memset(&settings, 0, sizeof settings);
        setDefaults();
        settings.sampleRate = 48000;
        settings.inputMode = 0;
        settings.tunedHz = 7000000;
        settings.centerHz = 7000000;
        settings.tuningStepHz = 1000;
        settings.tuningStepIndex = 4;
        settings.bandwidthHz = 3000;
        settings.mode = kModeUsb;
        test::loadFromRecord(receiver);
        panel = std::make_unique<FrontPanel>(receiver, nullptr, nullptr, nullptr, nullptr);
        panel->setLayout({0, 0, 789, 600});
        panel->bandwidthHz = settings.bandwidthHz;
        host.panel = panel.get();
        interaction = std::make_unique<PanelInteraction>(*panel, host);
    }
    int32_t tuned() const { return panel->filter.tunedHz; }
    void setTuned(int32_t hz) { receiver.setTunedHz(hz); }
    PanelLayout layout() const { return panel->layout(); }
    static Point centreOf(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // Members are destroyed in reverse order: the interaction goes before the host and the panel
    // it was given, and the receiver goes last. Keep this order.
    Receiver receiver;
    std::unique_ptr<FrontPanel> panel;
    RecordingHost host;
    std::unique_ptr<PanelInteraction> interaction;
};

// With a pitch of 30 pixels, 10 falls in the first cell from the right, 40 in the second, 100 in
// the fourth and 230 in the eighth. The eighth steps by 1000000, so the power of ten is not simply
// the cell number.
TEST_F(PanelInteractionTest, ReadoutDigitUnderThePointerStepsUpInTheUpperHalfAndDownInTheLower) {
    const Rect r = layout().readoutRect;
    // The pixel distances below fit only this width, so another one ends the test at once.
    ASSERT_EQ(r.width(), 270);
    struct Case {
        int pixelsLeftOfRight;
        int64_t step;
    };
    const Case cases[] = {{10, 1}, {40, 10}, {100, 1000}, {230, 1000000}};
    for (const Case& c : cases) {
        for (int sign : {1, -1}) {
            // Starts from the same frequency each time, or the steps would add up.
            setTuned(7000000);
            const int y = sign > 0 ? r.top + 5 : r.bottom - 5;
            interaction->clickAt({r.right - c.pixelsLeftOfRight, y});
            EXPECT_EQ(tuned(), 7000000 + sign * c.step)
                << c.pixelsLeftOfRight << " px, sign " << sign;
        }
    }
    EXPECT_TRUE(interaction->isInReadout({r.right - 1, r.top + 1}));
    EXPECT_FALSE(interaction->isInReadout({r.right, r.top + 1})) << "hit tests are strict";
}

// With the step of 1000 Hz from SetUp, a remainder of 499 or 500 goes down and 501 goes up.
TEST_F(PanelInteractionTest, RButtonRoundsToTheNearestStepWithHalfGoingDown) {
    const Point r = centreOf(layout().rButtonRect);
    const int32_t cases[][2] = {{7000499, 7000000}, {7000500, 7000000}, {7000501, 7001000}};
    for (const auto& c : cases) {
        setTuned(c[0]);
        interaction->clickAt(r);
        EXPECT_EQ(tuned(), c[1]) << c[0];
    }
}

TEST_F(PanelInteractionTest, ModeButtonsSetModeAndPassBand) {
    const Rect c1 = layout().modeColumn1, c2 = layout().modeColumn2;
    const int h1 = c1.height(), h2 = c2.height();
    // Row i of a column is centred at bottom - (i + 1) H / 6.
    EXPECT_TRUE(interaction->clickAt({(c1.left + c1.right) / 2, c1.bottom - h1 / 6}));
    EXPECT_EQ(receiver.state().mode, kModeFm);
    EXPECT_EQ(panel->filter.upperEdgeHz, 6250);
    // Ten is the number of output spectrum frames for which the envelope is drawn white after a
    // pass band change.
    EXPECT_EQ(panel->envelopeHighlight, 10);

    EXPECT_TRUE(interaction->clickAt({(c2.left + c2.right) / 2, c2.bottom - h2 / 6}));
    EXPECT_EQ(receiver.state().mode, kModeDrm);
    EXPECT_EQ(panel->filter.upperEdgeHz, 18000);
    EXPECT_EQ(panel->filter.lowerEdgeHz, 6000);

    // Between the DRM and C-QAM buttons from USB: LSB.
    receiver.setMode(kModeUsb, -1);
    EXPECT_TRUE(interaction->clickAt({(c2.left + c2.right) / 2, c2.bottom - h2 / 6 - h2 / 12}));
    EXPECT_EQ(receiver.state().mode, kModeLsb);
    EXPECT_EQ(panel->filter.upperEdgeHz, 2700);
    EXPECT_EQ(panel->filter.lowerEdgeHz, 300);
    // ... and from a second-column mode the mode stays.
    receiver.setMode(kModeCquam, -1);
    interaction->clickAt({(c2.left + c2.right) / 2, c2.bottom - h2 / 6 - h2 / 12});
    EXPECT_EQ(receiver.state().mode, kModeCquam);

    EXPECT_FALSE(interaction->clickAt(centreOf(layout().sMeterRect)));
}

// The last value of each list is expected twice, which shows that a click at the end changes
// nothing. The two buttons run in opposite directions: the lower half raises the attenuator, while
// the upper half raises the tuning step.
TEST_F(PanelInteractionTest, AttenuatorAndStepButtonsStopAtTheirEnds) {
    const Rect b1 = layout().buttonColumn1, b2 = layout().buttonColumn2;
    const int x1 = (b1.left + b1.right) / 2, x2 = (b2.left + b2.right) / 2;
    const int row0 = b1.bottom - b1.height() / 4, row1 = b2.bottom - 2 * b2.height() / 4;
    receiver.setAttenuator(0);
    for (int expected : {1, 2, 2}) {
        interaction->clickAt({x1, row0 + 3});  // lower half of the attenuator button
        EXPECT_EQ(receiver.state().attenuator, expected);
    }
    EXPECT_STREQ(panel->attenuatorLabel, "ATT-20");
    for (int expected : {1, 0, 0}) {
        interaction->clickAt({x1, row0 - 3});
        EXPECT_EQ(receiver.state().attenuator, expected);
    }
    EXPECT_EQ(panel->spectrumEnabled, 1);

    receiver.setTuningStepIndex(9);
    for (int i = 0; i < 3; ++i) interaction->clickAt({x2, row1 - 3});
    EXPECT_EQ(receiver.state().tuningStepIndex, 10);
    EXPECT_EQ(receiver.state().tuningStepHz, 1000000);
    EXPECT_STREQ(panel->tuningStepLabel, "1 MHz");
    EXPECT_EQ(host.markedStep, 10);
    // From index 10, ten clicks reach 0; the other two must leave it there.
    for (int i = 0; i < 12; ++i) interaction->clickAt({x2, row1 + 3});
    EXPECT_EQ(receiver.state().tuningStepIndex, 0);
    EXPECT_EQ(receiver.state().tuningStepHz, 10);
    EXPECT_STREQ(panel->tuningStepLabel, "10 Hz");
}

TEST_F(PanelInteractionTest, OutputAntennaAndBalanceButtonsToggle) {
    const Rect b1 = layout().buttonColumn1, b2 = layout().buttonColumn2;
    const int row2 = b1.bottom - 3 * b1.height() / 4;
    interaction->clickAt({(b1.left + b1.right) / 2, row2});
    EXPECT_EQ(receiver.state().antenna, 1);
    EXPECT_STREQ(panel->antennaLabel, "ANT 2");
    // The host gets the antenna index, 1, while the label counts from one and reads ANT 2.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "switch1"), host.calls.end());

    interaction->clickAt({(b2.left + b2.right) / 2, b2.bottom - b2.height() / 4});
    EXPECT_EQ(receiver.state().outputSelect, 1);
    // Reading the request also clears it, so one click leads to one restart.
    EXPECT_TRUE(interaction->takeOutputRestart());
    EXPECT_FALSE(interaction->takeOutputRestart()) << "taken once";

    interaction->clickAt({(b2.left + b2.right) / 2, row2});
    EXPECT_EQ(receiver.state().autoIqBalance, 1);
    EXPECT_STREQ(panel->iqBalanceLabel, "AIQB ");
}

// Only the sign of the delta counts, not its size: 1200 moves as far as 1. A delta of 0 steps down
// like a negative one.
TEST_F(PanelInteractionTest, AnyWheelMessageMovesExactlyOneStep) {
    for (int delta : {120, 1, 1200, 32767}) {
        setTuned(7000000);
        interaction->wheelAt(delta);
        EXPECT_EQ(tuned(), 7001000) << delta;
    }
    for (int delta : {-120, -1, -2400, 0}) {
        setTuned(7000000);
        interaction->wheelAt(delta);
        EXPECT_EQ(tuned(), 6999000) << delta;
    }
    EXPECT_EQ(host.calls.back(), "dial");
}

// The 48000 Hz of the band spread over wd pixels. With wd = 738, 100 pixels right of the middle
// give 4800000 / 738 = 6504 Hz, cut to whole hertz and not rounded to the tuning step. That is
// less than 24000, so the centre stays.
TEST_F(PanelInteractionTest, PanadapterClickTunesToThePointedFrequency) {
    const Rect s = layout().spectrumRect;
    const int wd = s.width() - 1;
    interaction->clickAt({s.left + wd / 2 + 100, (s.top + s.bottom) / 2});
    EXPECT_EQ(tuned(), 7000000 + 100 * 48000 / wd);
    EXPECT_EQ(panel->pressInSpectrum, 1);
    EXPECT_EQ(receiver.state().tuning.tunedHz, tuned()) << "the read-out's tuning rule wrote it back";
    EXPECT_EQ(panel->filter.centerHz, 7000000) << "still inside the band";
}

TEST_F(PanelInteractionTest, HandPaintedMaskBrush) {
    const Rect f = layout().filterRect;
    const int w = f.width() - 1;
    // The left eight pixels reach bin 0: nothing is painted.
    const std::vector<double> before(panel->filter.passMask, panel->filter.passMask + 4096);
    interaction->rightDragAt({f.left + 3, f.bottom - 3});
    EXPECT_EQ(std::vector<double>(panel->filter.passMask, panel->filter.passMask + 4096), before);
    EXPECT_EQ(panel->envelopeHighlight, 0);

    // In the lower half the brush paints stop band over [first, last).
    const MaskRange r = maskBrushRange(w / 2, w, 3000, 48000);
    ASSERT_GT(r.first, 0);
    ASSERT_GT(r.last, r.first);
    // Opens these bins first, so that the zeros found below can only come from the brush.
    receiver.paintPassMask(r.first, r.last, true);
    interaction->rightDragAt({f.left + w / 2, f.bottom - 3});
    for (int k = r.first; k < r.last; ++k) EXPECT_EQ(panel->filter.passMask[k], 0.0) << k;
    EXPECT_EQ(panel->envelopeHighlight, 10);

    // 24 kHz shown at 11025 Hz would carry the brush past the 4096 bins.
    const double scale = 4096.0 * 24000 / (11025.0 * w);
    // Finds the first pixel whose brush end, 4 pixels to the right, passes bin 4096. Bins per
    // pixel times w is 4096 * 24000 / 11025 = 8916, so the mask ends at about 46 % of the box
    // width.
    int o = 0;
    while (static_cast<int>((o + 4) * scale) <= 4096) ++o;
    const MaskRange wide = maskBrushRange(o, w, 24000, 11025);
    EXPECT_EQ(wide.last, 4096);
    EXPECT_LT(wide.first, wide.last);
    EXPECT_EQ(maskBrushRange(w - 1, w, 24000, 11025).first, maskBrushRange(w - 1, w, 24000, 11025).last)
        << "wholly past the mask: nothing";
    // The rate is a divisor in the bin scale, so 0 has to give an empty range instead.
    EXPECT_EQ(maskBrushRange(w / 2, w, 3000, 0).last, 0) << "a record with sample rate 0";
}

// 7002300 is 2300 above a multiple of 5000, and that remainder is dropped.
TEST_F(PanelInteractionTest, AlignToStepFloors) {
    receiver.setTuningStepHz(5000);
    setTuned(7002300);
    interaction->alignToStep();
    EXPECT_EQ(tuned(), 7000000);
}

// Only the total is checked, one opening for each of the two ways.
TEST_F(PanelInteractionTest, FButtonAndRightPressOnTheDialOpenTheKeypad) {
    interaction->clickAt(centreOf(layout().fButtonRect));
    interaction->rightPressAt(centreOf(layout().dialRect));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "keypad"), 2);
}

} // namespace
} // namespace kv
