#include "panel/FrontPanel.h"
#include "panel/StatusText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "link/protocol/TuningPlan.h"
#include "receiver/TuneRule.h"
#include "settings/RelaxedAccess.h"
#include "settings/SettingsRecord.h"

namespace kv {

StatusText statusText;

namespace {

const char* const kModeNameTexts[kModeCount] = {"FM  ", "AM  ", "USB ", "LSB ", "CW  ",
                                                "DRM ", "C-QAM", "UBs", "LBs", "AMs"};
const char* const kAttenuatorTexts[] = {"ATT  0", "ATT-10", "ATT-20"};
const char* const kIfGainTexts[] = {"IF -10", "IF + 0", "IF +20", "IF +40"};
const char* const kAntennaTexts[] = {"ANT 1", "ANT 2"};
const char* const kOutputTexts[] = {"OUT 1", "OUT 2"};
const char* const kTuningStepTexts[] = {"10 Hz", "50 Hz", "100Hz", "500Hz", "1 kHz", "3 kHz",
                                        "5 kHz", "9 kHz", "10kHz", "100 k", "1 MHz"};
const char* const kIqBalanceTexts[] = {"- IQ -", "AIQB "};

template <std::size_t N>
const char* pick(const char* const (&table)[N], int index) {
    return index >= 0 && index < static_cast<int>(N) ? table[index] : "";
}

// Copies a label text into its fixed field, NUL padded.
template <std::size_t N>
void setLabel(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

constexpr Rect PanelLayout::*kLayoutRects[] = {
    &PanelLayout::panelRect,      &PanelLayout::spectrumRect,  &PanelLayout::spectrumScaleRect,
    &PanelLayout::freqAxisRect,   &PanelLayout::freqAxisClickRect, &PanelLayout::filterRect,
    &PanelLayout::filterScaleRect, &PanelLayout::bandwidthScaleRect, &PanelLayout::modeColumn1,
    &PanelLayout::modeColumn2,    &PanelLayout::sMeterRect,    &PanelLayout::readoutRect,
    &PanelLayout::fButtonRect,    &PanelLayout::rButtonRect,   &PanelLayout::dialRect,
    &PanelLayout::buttonColumn1,  &PanelLayout::buttonColumn2, &PanelLayout::volumeRect,
    &PanelLayout::antennaIndicator};

bool linkDeviceConfigured() { return relaxedLoad(settings.soundOutDevices[2]) >= 0; }

} // namespace

const char* attenuatorText(int index) { return pick(kAttenuatorTexts, index); }
const char* ifGainText(int index) { return pick(kIfGainTexts, index); }
const char* antennaText(int index) { return pick(kAntennaTexts, index); }
const char* outputText(int index) { return pick(kOutputTexts, index); }
const char* tuningStepText(int index) { return pick(kTuningStepTexts, index); }
const char* iqBalanceText(int index) { return pick(kIqBalanceTexts, index); }

FrontPanel::FrontPanel(Window* mainWindow, ReceiverTuning* receiverLink, AudioOut* output,
                       AudioIn* input)
    : link(receiverLink), audioOut(output), audioIn(input) {
    // 1. Flags are clear; the pass band starts at 300 .. 2700 Hz.
    relaxedStore(filter.upperEdgeHz, 2700.0);
    relaxedStore(filter.lowerEdgeHz, 300.0);

    // 2. Pens, in this order.
    penSpectrum = {rgb(10, 220, 255), 0};
    penMarker = {rgb(220, 230, 0), 0};
    penAlert = {rgb(255, 64, 0), 0};
    penScope = {rgb(0, 120, 120), 0};
    penGrid = {rgb(10, 60, 10), 0};
    penBevel = {rgb(210, 255, 255), 0};
    penEnvelope = {rgb(30, 190, 90), 0};
    penLevel = {rgb(0, 220, 120), 0};

    // 3.
    labelFontPt = 10;
    painted = 0;
    envelopeHighlight = 0;
    window = mainWindow;
    spectrumEnabled = 1;
    tuningErrorHz = 0.0;

    // 4. Tuning from the settings; the plan may replace the centre by the corrected
    // oscillator frequency.
    relaxedStore(filter.tunedHz, relaxedLoad(settings.tunedHz));
    int32_t center = relaxedLoad(settings.centerHz);
    loValue = planTune(planCursor, center, false, center);
    relaxedStore(filter.centerHz, center);

    // 5.
    antennaShown = 3;
    displaySpanHz = relaxedLoad(settings.sampleRate);
    bandwidthHz = relaxedLoad(settings.bandwidthHz);
    inputMode = relaxedLoad(settings.inputMode);

    // 6.
    for (int m = 0; m < kModeCount; ++m) setLabel(modeNames[m], kModeNameTexts[m]);
    updateLabels();

    // 7.
    setDefaultPassband(relaxedLoad(settings.mode));
    BuildPassbandTable();
    DesignFilterMask();

    // 8. The axis painter fills the tick list; until then it is empty.
    for (int i = 0; i < 32; ++i) gridX[i] = -1;
}

void FrontPanel::setDefaultPassband(int mode) {
    double upper = 0.0, lower = 0.0;
    if (!defaultPassband(mode, upper, lower)) return;
    relaxedStore(filter.upperEdgeHz, upper);
    relaxedStore(filter.lowerEdgeHz, lower);
}

void FrontPanel::setModeDefaults() {
    setDefaultPassband(relaxedLoad(settings.mode));
    BuildPassbandTable();
    DesignFilterMask();
    setLabel(antennaLabel, antennaText(relaxedLoad(settings.antenna)));
}

void FrontPanel::BuildPassbandTable() {
    kv::BuildPassbandTable(filter, relaxedLoad(settings.sampleRate));
}

void FrontPanel::DesignFilterMask() {
    kv::DesignFilterMask(filter, relaxedLoad(settings.mode), relaxedLoad(settings.sampleRate),
                         [this](const ReceiveFilter& f) { drawEnvelope(f.filterResponse); });
}

void FrontPanel::updateLabels() {
    setLabel(attenuatorLabel, attenuatorText(relaxedLoad(settings.attenuator)));
    setLabel(ifGainLabel, ifGainText(relaxedLoad(settings.ifGain)));
    setLabel(antennaLabel, antennaText(relaxedLoad(settings.antenna)));
    setLabel(outputLabel, outputText(relaxedLoad(settings.outputSelect)));
    setLabel(tuningStepLabel, tuningStepText(relaxedLoad(settings.tuningStepIndex)));
    setLabel(iqBalanceLabel, iqBalanceText(relaxedLoad(settings.autoIqBalance)));
}

void FrontPanel::sendTuning(bool force) {
    if (link && linkDeviceConfigured()) link->tuneReceiver(loValue, force);
}

void FrontPanel::tune() {
    Tuning t{relaxedLoad(filter.tunedHz), relaxedLoad(filter.centerHz), loValue, planCursor};
    t = applyTuneRule(t, relaxedLoad(inputMode), relaxedLoad(settings.sampleRate),
                      relaxedLoad(displaySpanHz), relaxedLoad(settings.referenceTrimHz));
    loValue = t.loHz;
    planCursor = t.planCursor;
    relaxedStore(filter.tunedHz, t.tunedHz);
    relaxedStore(filter.centerHz, t.centerHz);
    sendTuning(false);

    relaxedStore(settings.waterfallCenterHz, t.centerHz);
    relaxedStore(settings.centerHz, t.centerHz);
    relaxedStore(settings.tunedHz, t.tunedHz);
}

void FrontPanel::refreshReadout() {
    if (readoutPainter)
        readoutPainter();
    else
        tune();
}

void FrontPanel::applySavedTuning() {
    relaxedStore(filter.centerHz, relaxedLoad(settings.centerHz));
    relaxedStore(filter.tunedHz, relaxedLoad(settings.tunedHz));
    refreshReadout();
    int32_t center = relaxedLoad(filter.centerHz);
    loValue = planTune(planCursor, center, true, center);
    relaxedStore(filter.centerHz, center);
    sendTuning(true);
}

void FrontPanel::setLayout(const Rect& client) {
    const PanelLayout next = computePanelLayout(client);
    for (auto member : kLayoutRects) {
        Rect& to = layout_.*member;
        const Rect& from = next.*member;
        relaxedStore(to.left, from.left);
        relaxedStore(to.top, from.top);
        relaxedStore(to.right, from.right);
        relaxedStore(to.bottom, from.bottom);
    }
}

PanelLayout FrontPanel::layout() const {
    PanelLayout copy;
    for (auto member : kLayoutRects) {
        const Rect& from = layout_.*member;
        copy.*member = {relaxedLoad(from.left), relaxedLoad(from.top), relaxedLoad(from.right),
                        relaxedLoad(from.bottom)};
    }
    return copy;
}

void FrontPanel::drawPanadapter(const ComplexD* spectrum, int32_t alertKind, int32_t inputLevel,
                                double tuningError) {
    if (!relaxedLoad(painted) || !relaxedLoad(spectrumEnabled) || !liveDisplays) return;
    liveDisplays->drawPanadapter(spectrum, alertKind, inputLevel, tuningError);
}

void FrontPanel::drawOutputSpectrum(const ComplexD* spectrum, double agcGain,
                                    double signalLevel) {
    if (!relaxedLoad(painted) || !liveDisplays) return;
    liveDisplays->drawOutputSpectrum(spectrum, agcGain, signalLevel);
}

void FrontPanel::drawPolarScope(const ComplexD* vectorPoints) {
    if (!relaxedLoad(painted) || !liveDisplays) return;
    liveDisplays->drawPolarScope(vectorPoints);
}

void FrontPanel::drawIqDisplay(const ComplexD* iq) {
    if (!relaxedLoad(painted) || !liveDisplays) return;
    liveDisplays->drawIqDisplay(iq);
}

void FrontPanel::drawEnvelope(const ComplexD* response) {
    if (!relaxedLoad(painted) || !liveDisplays) return;
    liveDisplays->drawEnvelope(response);
}

} // namespace kv
