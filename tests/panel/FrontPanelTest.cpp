// The front panel model: construction, pass band and filter, labels, the tuning rule.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/Modes.h"
#include "link/protocol/TuningPlan.h"
#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "settings/SettingsRecord.h"

namespace kv {
namespace {

// One recorded call, so a test can check the value and the force flag together.
struct Sent {
    int32_t loHz;
    bool force;
};

// Takes the place of the receiver link and keeps the calls in the order they came, so sent.back()
// is the latest one. The fixture is built anew for each test, so the list starts empty.
class RecordingLink : public ReceiverTuning {
public:
    void tuneReceiver(int32_t loHz, bool force) override { sent.push_back({loHz, force}); }
    std::vector<Sent> sent;
};

// Counts the calls and ignores their arguments, so a test can pass a zeroed block. The counters
// only go up, which means that tests check running totals.
class RecordingDisplays : public LiveDisplays {
public:
    void drawPanadapter(const ComplexD*, int32_t, int32_t, double) override { ++panadapter; }
    void drawOutputSpectrum(const ComplexD*, double, double) override { ++outputSpectrum; }
    void drawPolarScope(const ComplexD*) override { ++polar; }
    void drawIqDisplay(const ComplexD*) override { ++iq; }
    void drawEnvelope(const ComplexD*) override { ++envelope; }
    int panadapter = 0, outputSpectrum = 0, polar = 0, iq = 0, envelope = 0;
};

// A test changes settings first, then loads them into a Receiver and builds the FrontPanel from
// that receiver. settings is no member of the fixture and outlives a test, so SetUp puts it back
// to the defaults.
class FrontPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDefaults(settings);
        // The frequencies expected below are written for a zero trim; planTune is also called with
        // 0.0.
        settings.referenceTrimHz = 0.0;
    }
    // Returns the indexes in rising order, so front() and back() are the edges of the band, and a
    // size of back - front + 1 shows that it has no gap. The comparison is exact: a bin weighted
    // between 0 and 1 is left out.
    std::vector<int> setBins(const FrontPanel& panel) {
        std::vector<int> bins;
        for (int i = 0; i < 4096; ++i)
            if (panel.filter.passMask[i] == 1.0) bins.push_back(i);
        return bins;
    }
    RecordingLink link;
};

TEST_F(FrontPanelTest, ConstructionTakesTuningLabelsAndPensFromTheSettings) {
    settings.attenuator = 2;
    settings.ifGain = 3;
    settings.antenna = 1;
    settings.outputSelect = 1;
    settings.tuningStepIndex = 9;
    settings.tuningStepHz = 100000;
    settings.autoIqBalance = 1;
    settings.tunedHz = 7010000;
    settings.centerHz = 7000400;  // the plan replaces it by its corrected entry
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, &link, nullptr, nullptr);

    EXPECT_EQ(panel.filter.tunedHz, 7010000);
    EXPECT_EQ(panel.loValue, 7000000);
    EXPECT_EQ(panel.filter.centerHz, 7000000);
    // The constructor works out loValue but makes no call on the link it was given.
    EXPECT_TRUE(link.sent.empty());
    EXPECT_STREQ(panel.attenuatorLabel, "ATT-20");
    EXPECT_STREQ(panel.ifGainLabel, "IF +40");
    EXPECT_STREQ(panel.antennaLabel, "ANT 2");
    EXPECT_STREQ(panel.outputLabel, "OUT 2");
    EXPECT_STREQ(panel.tuningStepLabel, "100 k");
    EXPECT_STREQ(panel.iqBalanceLabel, "AIQB ");
    // Six bytes hold the longest name, C-QAM, with its terminator. memcmp compares all six, so the
    // bytes after the terminator of a shorter name must be zero too, which a string comparison
    // would not check.
    const char expectedNames[kModeCount][6] = {"FM  ", "AM  ", "USB ", "LSB ", "CW  ",
                                               "DRM ", "C-QAM", "UBs", "LBs", "AMs"};
    for (int m = 0; m < kModeCount; ++m)
        EXPECT_EQ(std::memcmp(panel.modeNames[m], expectedNames[m], 6), 0) << m;

    EXPECT_EQ(panel.penSpectrum.color, rgb(10, 220, 255));
    EXPECT_EQ(panel.penMarker.color, rgb(220, 230, 0));
    EXPECT_EQ(panel.penAlert.color, rgb(255, 64, 0));
    EXPECT_EQ(panel.penScope.color, rgb(0, 120, 120));
    EXPECT_EQ(panel.penGrid.color, rgb(10, 60, 10));
    EXPECT_EQ(panel.penBevel.color, rgb(210, 255, 255));
    EXPECT_EQ(panel.penEnvelope.color, rgb(30, 190, 90));
    EXPECT_EQ(panel.penLevel.color, rgb(0, 220, 120));
    EXPECT_EQ(panel.penSpectrum.width, 0);
    EXPECT_FALSE(panel.penGrid.null);

    // Stays 3 although the antenna setting is 1: the label follows the setting here, the shown
    // antenna does not.
    EXPECT_EQ(panel.antennaShown, 3);
    EXPECT_EQ(panel.displaySpanHz, 24000);  // the band of the real input, until the first paint
    EXPECT_EQ(panel.labelFontPt, 10);
    EXPECT_EQ(panel.spectrumEnabled, 1);
    EXPECT_EQ(panel.painted, 0);
    EXPECT_EQ(receiver.state().tuning.planCursor == 0, false);  // the plan search moved it
    for (int i = 0; i < 32; ++i) EXPECT_EQ(panel.gridX[i], -1);
    EXPECT_EQ(panel.tracePoints.capacity, 4096);
    EXPECT_EQ(panel.envelopePoints.capacity, 4096);
}

TEST_F(FrontPanelTest, DefaultPassBandFollowsTheModeTable) {
    struct Row {
        int mode;
        double upper, lower;  // lower after the filter design (0 in FM, AM, AMs)
    };
    // Modes 10 and -1 lie outside the ten named modes and end with 2700 and 300, the same edges as
    // USB and LSB.
    const Row rows[] = {{0, 6250, 0},   {1, 3900, 0}, {2, 2700, 300}, {3, 2700, 300},
                        {4, 950, 650},  {5, 18000, 6000}, {6, 3900, 0}, {7, 3900, 0},
                        {8, 3900, 0},   {9, 3900, 0}, {10, 2700, 300}, {-1, 2700, 300}};
    for (const Row& row : rows) {
        settings.mode = row.mode;
        Receiver receiver;
        test::loadFromRecord(receiver);
        FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(panel.filter.upperEdgeHz, row.upper) << row.mode;
        EXPECT_EQ(panel.filter.lowerEdgeHz, row.lower) << row.mode;
    }
}

// An edge falls in bin edge * 4096 / sampleRate, cut to a whole number, and both edge bins belong
// to the band. CW at 48000 Hz: 650 gives 55.5 and 950 gives 81.1, so bins 55 to 81, 27 in all. USB
// at 11025 Hz: 300 gives 111.5 and 2700 gives 1003.1, so bins 111 to 1003, 893 in all.
TEST_F(FrontPanelTest, PassMaskCoversTheTruncatedEdgeBins) {
    settings.mode = kModeCw;
    settings.sampleRate = 48000;
    Receiver cwReceiver;
    test::loadFromRecord(cwReceiver);
    FrontPanel cw(cwReceiver, nullptr, nullptr, nullptr, nullptr);
    std::vector<int> bins = setBins(cw);
    ASSERT_EQ(bins.size(), 27u);
    EXPECT_EQ(bins.front(), 55);
    EXPECT_EQ(bins.back(), 81);

    settings.mode = kModeUsb;
    settings.sampleRate = 11025;
    Receiver usbReceiver;
    test::loadFromRecord(usbReceiver);
    FrontPanel usb(usbReceiver, nullptr, nullptr, nullptr, nullptr);
    bins = setBins(usb);
    ASSERT_EQ(bins.size(), 893u);
    EXPECT_EQ(bins.front(), 111);
    EXPECT_EQ(bins.back(), 1003);
}

TEST_F(FrontPanelTest, ModeDefaultsResetDraggedEdgesAndAmDropsTheLowerEdge) {
    settings.mode = kModeUsb;
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    receiver.setPassband(2000.0, 500.0);
    receiver.setMode(kModeAm, -1);  // AM: the lower edge goes to 0 even when dragged
    EXPECT_EQ(panel.filter.lowerEdgeHz, 0.0);

    receiver.setMode(kModeCw, -1);
    receiver.setAntenna(1);
    panel.setModeDefaults();
    EXPECT_EQ(panel.filter.upperEdgeHz, 950.0);
    EXPECT_EQ(panel.filter.lowerEdgeHz, 650.0);
    EXPECT_STREQ(panel.antennaLabel, "ANT 2");
    EXPECT_EQ(setBins(panel).front(), 55);

    receiver.setMode(12);  // outside the table: the present edges stay
    panel.setModeDefaults();
    EXPECT_EQ(panel.filter.upperEdgeHz, 950.0);
    EXPECT_EQ(panel.filter.lowerEdgeHz, 650.0);
}

TEST_F(FrontPanelTest, TuneClampsTheTunedFrequency) {
    settings.inputMode = 0;
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, &link, nullptr, nullptr);
    receiver.setTunedHz(35000000);
    panel.tune();
    EXPECT_EQ(panel.filter.tunedHz, 30000000);
    // tune() writes the limited value back, so the receiver and the panel's filter agree on the
    // frequency.
    EXPECT_EQ(receiver.state().tuning.tunedHz, 30000000);
    receiver.setTunedHz(-5);
    panel.tune();
    EXPECT_EQ(panel.filter.tunedHz, 0);
    EXPECT_EQ(panel.filter.centerHz, 0);  // below half the sample rate the centre is 0
}

// In this mode the band reaches half the sample rate to both sides of the centre, 24000 Hz at
// 48000. 7024000 is still inside, as the edge counts, and 7024001 is the first frequency above
// that moves the centre.
TEST_F(FrontPanelTest, TuneInIqStereoModeRecentresOnlyOutsideTheBand) {
    settings.inputMode = 0;
    SoundDeviceChoice devices;  // with a link device: the panel sends
    devices.soundOutDevices[2] = 1;
    settings.centerHz = 7000000;
    settings.tunedHz = 7000000;
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, &link, nullptr, nullptr);
    // Set after construction. The real-mode test below leaves devices unset and sees no send,
    // although it passes a link.
    panel.devices = &devices;
    panel.inputMode = 0;

    receiver.setTunedHz(7024000);
    panel.tune();
    EXPECT_EQ(panel.filter.centerHz, 7000000);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].loHz, 7000000);
    EXPECT_FALSE(link.sent[0].force);

    receiver.setTunedHz(7024001);
    panel.tune();
    // planTune takes the wanted centre in corrected and replaces it by the one of the plan entry.
    // The search starts here from cursor 0, while the panel's cursor may stand elsewhere, so the
    // result must not depend on the starting point.
    int32_t cursor = 0, corrected = 7024001;
    const int32_t lo = planTune(cursor, 7024001, true, corrected, 0.0);
    EXPECT_EQ(panel.loValue, lo);
    EXPECT_EQ(panel.filter.centerHz, corrected);
    EXPECT_EQ(receiver.state().tuning.centerHz, corrected);
    EXPECT_EQ(receiver.state().tuning.tunedHz, 7024001);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1].loHz, lo);
}

// In this mode the band runs only upwards, from the centre to centre + 24000, and the upper end
// still counts as inside. One hertz below the centre is enough to move it.
TEST_F(FrontPanelTest, TuneInRealModeKeepsTheBandAboveTheCentre) {
    settings.inputMode = 1;
    settings.centerHz = 7000000;
    settings.tunedHz = 7000000;
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, &link, nullptr, nullptr);
    panel.inputMode = 1;
    receiver.setTunedHz(7024000);  // centre + span: still inside
    panel.tune();
    EXPECT_EQ(panel.filter.centerHz, 7000000);
    receiver.setTunedHz(6999999);  // below the centre: recentre on it, highest entry below
    panel.tune();
    EXPECT_EQ(panel.loValue, 6998000);
    EXPECT_EQ(panel.filter.centerHz, 6998000);
    EXPECT_TRUE(link.sent.empty());  // no link device configured
}

// The centre is held a quarter of the sample rate, 48000 / 4 = 12000 Hz, below the tuned
// frequency: 7000000 goes with 6988000 and 7007001 with 6995001. The plan then replaces each
// centre by its entry.
TEST_F(FrontPanelTest, TuneInUsbRxModeKeepsTheQuarterRateOffset) {
    settings.inputMode = 2;
    SoundDeviceChoice devices;  // with a link device: the panel sends
    // 0 counts as a device number: the test expects sends with it.
    devices.soundOutDevices[2] = 0;
    settings.centerHz = 6988000;
    settings.tunedHz = 7000000;
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, &link, nullptr, nullptr);
    panel.devices = &devices;
    panel.inputMode = 2;

    receiver.setTunedHz(7000000);  // difference 0: no recentring, only the plan's entry
    panel.tune();
    int32_t keptCursor = 0, kept = 6988000;
    EXPECT_EQ(panel.loValue, planTune(keptCursor, 6988000, false, kept, 0.0));
    EXPECT_EQ(panel.filter.centerHz, kept);

    receiver.setTunedHz(7007001);  // centre becomes 6995001, then the plan's entry
    panel.tune();
    int32_t cursor = 0, corrected = 6995001;
    const int32_t lo = planTune(cursor, 6995001, false, corrected, 0.0);
    EXPECT_EQ(panel.loValue, lo);
    EXPECT_EQ(panel.filter.centerHz, corrected);
    // One send from each tune() call, whether the centre was moved or not.
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent.back().loHz, lo);
}

TEST_F(FrontPanelTest, ApplySavedTuningRunsTheReadoutAndSendsForced) {
    settings.inputMode = 0;
    SoundDeviceChoice devices;  // with a link device: the panel sends
    devices.soundOutDevices[2] = 2;
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, &link, nullptr, nullptr);
    panel.devices = &devices;
    int readouts = 0;
    // The painter runs the tuning rule, which brings the filter's frequencies up to date. 7001000
    // is within 24000 Hz of the centre 7000400, so the centre only goes to the plan's entry,
    // 7000000.
    panel.readoutPainter = [&] {
        ++readouts;
        panel.tune();
    };
    receiver.setTuning(7001000, 7000400);
    panel.applySavedTuning();
    EXPECT_EQ(readouts, 1);
    EXPECT_EQ(panel.filter.tunedHz, 7001000);
    EXPECT_EQ(panel.loValue, 7000000);
    EXPECT_EQ(panel.filter.centerHz, 7000000);
    // back() on an empty vector is undefined, so the test stops here first. The number of sends is
    // left open, because tune() in the painter can send too; the forced one has to be the last.
    ASSERT_FALSE(link.sent.empty());
    EXPECT_EQ(link.sent.back().loHz, 7000000);
    EXPECT_TRUE(link.sent.back().force);
}

TEST_F(FrontPanelTest, LiveDisplaysStayIdleUntilThePanelIsPainted) {
    Receiver receiver;
    test::loadFromRecord(receiver);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    RecordingDisplays displays;
    panel.liveDisplays = &displays;
    ComplexD block[4096] = {};
    auto drawAll = [&] {
        panel.drawPanadapter(block, 0, 0, 0.0);
        panel.drawOutputSpectrum(block, 1.0, 1.0);
        panel.drawPolarScope(block);
        panel.drawIqDisplay(block);
        panel.drawEnvelope(block);
    };
    drawAll();
    // The counters never go below 0, so a sum of 0 means that no display was called.
    EXPECT_EQ(displays.panadapter + displays.outputSpectrum + displays.polar + displays.iq +
                  displays.envelope,
              0);
    panel.painted = 1;
    drawAll();
    EXPECT_EQ(displays.panadapter, 1);
    EXPECT_EQ(displays.outputSpectrum, 1);
    EXPECT_EQ(displays.polar, 1);
    EXPECT_EQ(displays.iq, 1);
    EXPECT_EQ(displays.envelope, 1);
    panel.spectrumEnabled = 0;  // a control change holds the panadapter back
    drawAll();
    EXPECT_EQ(displays.panadapter, 1);
    EXPECT_EQ(displays.outputSpectrum, 2);
    panel.setModeDefaults();  // the filter design ends with the envelope
    // Two calls came from the drawAll() runs after painted became 1, the third from the filter
    // design.
    EXPECT_EQ(displays.envelope, 3);
}

} // namespace
} // namespace kv
