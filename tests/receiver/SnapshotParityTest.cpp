// The receiver object's parameters equal, field by field and the designed filter included,
// what the program publishes today from the settings record and the front panel for the
// same state, so the program can take its snapshot from the receiver without changing what
// the chain does.

#include <gtest/gtest.h>

#include "dsp/Modes.h"
#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "receiver/LevelReference.h"
#include "receiver/Receiver.h"
#include "settings/ExtraSettings.h"
#include "settings/SettingsRecord.h"

namespace kv {
namespace {

struct State {
    const char* what;
    int32_t sampleRate, inputMode, mode, tunedHz, centerHz, bandwidthHz;
    double referenceTrimHz;
    int32_t agcMode, noiseBlanker, autoIqBalance, iqSampleDelay;
    double iqGain, iqPhaseDeg;
    int32_t ifGain, outputLevel, txMute, auxIqXY, auxIqTime;
    bool noiseReduction;
    double noiseReductionStrength;
};

const State kStates[] = {
    {"first start", 48000, 1, kModeUsb, 7000000, 6995000, 3000, 0.0, 0, 0, 0, 0, 1.0, 0.0, 2, 0, 0, 0, 0, false, 0.5},
    {"I/Q stereo LSB, everything on", 48000, 0, kModeLsb, 3600000, 3590000, 3000, 60.0, 1, 1, 1, 1, 1.05, -2.5, 3,
     2, 1, 1, 0, true, 0.8},
    {"USBrx AM at 44100 Hz, recentred", 44100, 2, kModeAm, 9650000, 9000000, 8000, -125.0, 2, 0, 0, -1, 0.9, 3.0,
     0, 1, 0, 0, 1, false, 0.5},
    {"I/Q stereo DRM, band moved", 48000, 0, kModeDrm, 15000000, 15100000, 24000, 10.0, -1, 0, 1, 0, 1.0, 0.0, 1, 0,
     0, 0, 0, false, 0.5},
    {"real FM below half the rate", 22050, 1, kModeFm, 9000, 6995000, 12000, 0.0, 0, 1, 0, 0, 1.0, 0.0, 2, 0, 0, 0,
     0, true, 0.2},
};

// Today's way: the settings record and the extra values, the panel built from them, its
// first paint's copies, and the saved tuning applied.
ReceiverParams fromPanel(const State& s) {
    setDefaults(settings);
    settings.sampleRate = s.sampleRate;
    settings.inputMode = s.inputMode;
    settings.mode = s.mode;
    settings.tunedHz = s.tunedHz;
    settings.centerHz = s.centerHz;
    settings.bandwidthHz = s.bandwidthHz;
    settings.referenceTrimHz = s.referenceTrimHz;
    settings.agcMode = s.agcMode;
    settings.noiseBlanker = s.noiseBlanker;
    settings.autoIqBalance = s.autoIqBalance;
    settings.iqSampleDelay = s.iqSampleDelay;
    settings.iqGain = s.iqGain;
    settings.iqPhaseDeg = s.iqPhaseDeg;
    settings.ifGain = s.ifGain;
    settings.outputLevel = s.outputLevel;
    settings.txMute = s.txMute;
    settings.auxIqXY = static_cast<uint8_t>(s.auxIqXY);
    settings.auxIqTime = static_cast<uint8_t>(s.auxIqTime);
    Receiver receiver;
    test::loadFromRecord(receiver);
    receiver.setNoiseReduction(s.noiseReduction);
    receiver.setNoiseReductionStrength(s.noiseReductionStrength);
    FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
    panel.inputMode = s.inputMode;
    panel.bandwidthHz = s.bandwidthHz;
    panel.displaySpanHz = s.inputMode == 0 ? s.sampleRate : s.sampleRate / 2;
    panel.ifGainRefDb = ifGainReference(s.ifGain).levelDb;
    panel.applySavedTuning();
    return panel.receiver.params();
}

// The receiver object's way: its setters, in any order that sets the rate and the input
// before the tuning.
void setUp(Receiver& r, const State& s) {
    for (const auto& applied :
         {r.setSampleRate(s.sampleRate), r.setInputMode(s.inputMode), r.setMode(s.mode),
          r.setBandwidthHz(s.bandwidthHz), r.setAgcMode(s.agcMode), r.setIqSampleDelay(s.iqSampleDelay),
          r.setIfGain(s.ifGain), r.setOutputLevel(s.outputLevel)})
        EXPECT_EQ(applied.status, SetStatus::Applied) << applied.rule;
    EXPECT_TRUE(r.setReferenceTrimHz(s.referenceTrimHz).applied());
    EXPECT_TRUE(r.setIqGain(s.iqGain).applied());
    EXPECT_TRUE(r.setIqPhaseDeg(s.iqPhaseDeg).applied());
    EXPECT_TRUE(r.setNoiseReductionStrength(s.noiseReductionStrength).applied());
    r.setNoiseBlanker(s.noiseBlanker != 0);
    r.setAutoIqBalance(s.autoIqBalance != 0);
    r.setTxMute(s.txMute != 0);
    r.setAuxIqXY(s.auxIqXY != 0);
    r.setAuxIqTime(s.auxIqTime != 0);
    r.setNoiseReduction(s.noiseReduction);
    EXPECT_EQ(r.setTuning(s.tunedHz, s.centerHz).status, SetStatus::Applied);
}

TEST(SnapshotParity, TheReceiversParametersAreThePanelsForTheSameState) {
    for (const State& s : kStates) {
        SCOPED_TRACE(s.what);
        const auto panelParams = std::make_unique<ReceiverParams>(fromPanel(s));
        Receiver r;
        setUp(r, s);
        const ReceiverParams& p = r.params();
        // The fields one by one first, so a difference says where it is.
        EXPECT_EQ(p.tunedHz, panelParams->tunedHz);
        EXPECT_EQ(p.centerHz, panelParams->centerHz);
        EXPECT_EQ(p.lowerEdgeHz, panelParams->lowerEdgeHz);
        EXPECT_EQ(p.upperEdgeHz, panelParams->upperEdgeHz);
        EXPECT_EQ(p.levelOffsetDb, panelParams->levelOffsetDb);
        EXPECT_TRUE(sameParams(p, *panelParams));
    }
}

} // namespace
} // namespace kv
