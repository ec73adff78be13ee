// The receiver object and the program around it: a record as the program saves it comes
// back byte for byte through the receiver, what the receiver refuses at load is named, and
// the keypad's tuning is the receiver's.

#include <gtest/gtest.h>

#include <cstring>

#include "app/ProgramRecord.h"
#include "app/ReceiverRecord.h"
#include "dialogs/FrequencyTuning.h"
#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "dsp/Modes.h"

namespace kv {
namespace {

// The defaults, and a record with the receiver fields away from their defaults, both as the
// program writes them (the waterfall's centre is the band's).
SettingsRecord savedRecord(bool varied) {
    SettingsRecord r;
    setDefaults(r);
    if (varied) {
        r.sampleRate = 44100;
        r.inputMode = 0;
        r.tunedHz = 14074000;
        r.centerHz = 14070000;
        r.referenceTrimHz = 60.0;
        r.referenceSource = 1;
        r.mode = kModeLsb;
        r.bandwidthHz = 7000;  // no menu item, yet usable
        r.agcMode = -1;
        r.noiseBlanker = 1;
        r.autoIqBalance = 1;
        r.iqSampleDelay = -1;
        r.iqGain = 1.02;
        r.iqPhaseDeg = 1.5;
        r.txMute = 1;
        r.auxIqXY = 1;
        r.antenna = 1;
        r.attenuator = 2;
        r.ifGain = 0;
        r.volume = 0.8;
        r.outputLevel = 2;
        r.outputSelect = 1;
        r.tuningStepIndex = 0;
        r.tuningStepHz = 2000;  // shows as 10 Hz, tunes by 2000
    }
    // The tuning as the program leaves it: the centre the plan corrected.
    Receiver settle;
    loadReceiver(r, {}, settle);
    r.centerHz = r.waterfallCenterHz = settle.state().tuning.centerHz;
    return r;
}

// The record's other fields go to the program's parts (options, devices, windows, link) and
// come back from them unchanged, down to the bytes after a folder's terminating zero.
TEST(ProgramRecord, EveryOtherFieldComesBackByteForByteThroughTheProgramsParts) {
    SettingsRecord saved = savedRecord(true);
    saved.antennaSwitchPort = 3;
    saved.configureAtStart = 7;
    const int32_t rects[5][4] = {{1, 2, 903, 704}, {5, 6, 607, 508}, {9, 10, 411, 312}, {13, 14, 515, 416}, {17, 18, 619, 520}};
    int32_t* places[] = {saved.mainWindowRect, saved.levelTraceRect, saved.waterfallRect, saved.outputWaterfallRect,
                         saved.scopeRect};
    for (int i = 0; i < 5; ++i) std::memcpy(places[i], rects[i], sizeof rects[i]);
    saved.levelTraceOpen = 1;
    saved.outputWaterfallOpen = 1;
    saved.traceVideoBandwidthHz = 3;
    saved.traceTimeSpanSec = 15;
    saved.traceSwitchRateMs = 384;
    saved.waterfallTimeSpanSec = 30;
    saved.waterfallColour = 4;
    saved.outputWaterfallColour = 2;
    saved.waveInDeviceCount = 6;
    saved.waveOutDeviceCount = 7;
    saved.soundInDevice = 3;
    const int32_t outs[3] = {4, 5, 2};
    std::memcpy(saved.soundOutDevices, outs, sizeof outs);
    saved.extraControlBits = 1;
    saved.controlNibble = 0xC;
    saved.bandValue = 300;
    for (int i = 0; i < 34; ++i) saved.bandTable[i] = static_cast<int16_t>(1000 - 7 * i);
    for (int i = 0; i < 260; ++i) {
        saved.logDirectory[i] = static_cast<char>(i % 91 + 1);
        saved.waveDirectory[i] = static_cast<char>(i % 89 + 2);
    }
    saved.logDirectory[20] = saved.waveDirectory[30] = 0;
    saved.levelScale = 1;
    saved.virtualCableIn = 2;
    saved.virtualCableOut = 3;
    saved.receiverDetected = 1;
    saved.mainWindowMaximized = 1;
    saved.waterfallMaximized = 1;
    saved.scopeMaximized = 1;

    // Written over the record that differs from it in these fields only.
    SettingsRecord written = savedRecord(true);
    storeProgramOptions(programOptionsOf(saved), written);
    storeMainWindowPlace(mainWindowPlaceOf(saved), written);
    storeSoundDeviceChoice(soundDeviceChoiceOf(saved), written);
    storeAuxWindowState(auxWindowStateOf(saved), written);
    storeLinkHardware(linkHardwareOf(saved), written);
    storeLevelScale(levelScaleOf(saved), written);
    EXPECT_EQ(std::memcmp(&written, &saved, sizeof saved), 0);
}

TEST(ReceiverRecord, ASavedRecordComesBackByteForByte) {
    for (bool varied : {false, true}) {
        SCOPED_TRACE(varied ? "varied" : "defaults");
        const SettingsRecord saved = savedRecord(varied);
        const ExtraValues extra{varied, varied ? 0.8 : 0.5};
        Receiver r;
        EXPECT_TRUE(loadReceiver(saved, extra, r).empty());
        // Written over the other record: the two differ in the receiver's fields only.
        SettingsRecord written = savedRecord(!varied);
        ExtraValues extraWritten{!varied, 0.1};
        storeReceiver(r, written, extraWritten);
        EXPECT_EQ(std::memcmp(&written, &saved, sizeof saved), 0);
        EXPECT_EQ(extraWritten.noiseReductionOn, extra.noiseReductionOn);
        EXPECT_EQ(extraWritten.noiseReductionStrength, extra.noiseReductionStrength);
        EXPECT_EQ(r.params().levelOffsetDb, varied ? 10.0 : -20.0);
    }
}

TEST(ReceiverRecord, RefusedFieldsAreNamedAndKeepTheReceiversValue) {
    SettingsRecord r;
    setDefaults(r);
    r.sampleRate = 0;   // kept by the settings load: the sound devices refuse it later
    r.bandwidthHz = 0;  // a record from elsewhere, not through the load's checks
    Receiver receiver;
    const auto refused = loadReceiver(r, {}, receiver);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].rfind("sampleRate: ", 0), 0u) << refused[0];
    EXPECT_EQ(refused[1].rfind("bandwidthHz: ", 0), 0u) << refused[1];
    EXPECT_EQ(receiver.state().sampleRate, 48000);
    EXPECT_EQ(receiver.state().bandwidthHz, 3000);
}

// The keypad's way in (and the remote control's) and the receiver's tune alike: the same
// tuned and centre frequency and the same oscillator.
TEST(ReceiverRecord, TheKeypadAndTheReceiverTuneAlike) {
    struct Case {
        int32_t sampleRate, inputMode;
        double trimHz;
        int32_t hz;
    };
    const Case cases[] = {{48000, 1, 0.0, 7050000}, {48000, 0, 60.0, 7050500}, {11025, 1, 0.0, 7050000},
                          {44100, 2, -300.0, 14074000}, {48000, 1, 0.0, 12000}, {48000, 0, 0.0, 29999998}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " at " << c.sampleRate << " input " << c.inputMode);
        setDefaults(settings);
        settings.sampleRate = c.sampleRate;
        settings.inputMode = c.inputMode;
        settings.referenceTrimHz = c.trimHz;
        Receiver receiver;
        test::loadFromRecord(receiver);
        FrontPanel panel(receiver, nullptr, nullptr, nullptr, nullptr);
        panel.inputMode = c.inputMode;
        panel.displaySpanHz = c.inputMode == 0 ? c.sampleRate : c.sampleRate / 2;
        tuneToHz(panel, c.hz);

        Receiver r;
        loadReceiver(settings, {}, r);
        EXPECT_EQ(r.setFrequency(c.hz).status, SetStatus::Applied);
        EXPECT_EQ(r.state().tuning.tunedHz, panel.filter.tunedHz);
        EXPECT_EQ(r.state().tuning.centerHz, panel.filter.centerHz);
        EXPECT_EQ(r.state().tuning.loHz, panel.loValue);
    }
}

} // namespace
} // namespace kv
