/*
 * Builds the view of one receiver that the painters and the mouse handling share, and keeps it in
 * step with that receiver. The constructor takes the first copies and labels, then registers an
 * observer; after that the reported change bits decide whether labels are refilled or the envelope
 * is drawn again. Tuning goes out through sendTuning, which needs both a link and a chosen link
 * device. The draw methods are gates in front of liveDisplays and drop their data until the panel
 * has been painted.
 */
#include "panel/FrontPanel.h"
#include "panel/StatusText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "receiver/TuneRule.h"
#include "platform/core/RelaxedAccess.h"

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

// The table size comes from the array type, so a text added to a table widens the accepted range
// by itself. With the two antenna texts, index 1 is found and index 2 gives an empty text.
template <std::size_t N>
const char* pick(const char* const (&table)[N], int index) {
    return index >= 0 && index < static_cast<int>(N) ? table[index] : "";
}

// Copies a label text into its fixed field, NUL padded.
template <std::size_t N>
void setLabel(char (&field)[N], const char* text) {
    // Clearing all N bytes and then copying at most N - 1 keeps the last byte NUL; a longer text
    // is cut. In a 7 byte label, "ATT-10" fills six bytes and the seventh ends it.
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// setLayout and layout both walk this table, so it has to name each Rect of PanelLayout. A
// rectangle added to the struct but not here would be computed and then never reach the stored
// layout.
constexpr Rect PanelLayout::*kLayoutRects[] = {
    &PanelLayout::panelRect,      &PanelLayout::spectrumRect,  &PanelLayout::spectrumScaleRect,
    &PanelLayout::freqAxisRect,   &PanelLayout::freqAxisClickRect, &PanelLayout::filterRect,
    &PanelLayout::filterScaleRect, &PanelLayout::bandwidthScaleRect, &PanelLayout::modeColumn1,
    &PanelLayout::modeColumn2,    &PanelLayout::sMeterRect,    &PanelLayout::readoutRect,
    &PanelLayout::fButtonRect,    &PanelLayout::rButtonRect,   &PanelLayout::dialRect,
    &PanelLayout::buttonColumn1,  &PanelLayout::buttonColumn2, &PanelLayout::volumeRect,
    &PanelLayout::antennaIndicator};

} // namespace

const char* attenuatorText(int index) { return pick(kAttenuatorTexts, index); }
const char* ifGainText(int index) { return pick(kIfGainTexts, index); }
const char* antennaText(int index) { return pick(kAntennaTexts, index); }
const char* outputText(int index) { return pick(kOutputTexts, index); }
const char* tuningStepText(int index) { return pick(kTuningStepTexts, index); }
const char* iqBalanceText(int index) { return pick(kIqBalanceTexts, index); }

FrontPanel::FrontPanel(Receiver& shown, Window* mainWindow, ReceiverTuning* receiverLink,
                       AudioOut* output, AudioIn* input)
    : receiver(shown), filter(shown.filter()), link(receiverLink), audioOut(output), audioIn(input) {
    // 1. Pens, in this order.
    penSpectrum = {rgb(10, 220, 255), 0};
    penMarker = {rgb(220, 230, 0), 0};
    penAlert = {rgb(255, 64, 0), 0};
    penScope = {rgb(0, 120, 120), 0};
    penGrid = {rgb(10, 60, 10), 0};
    penBevel = {rgb(210, 255, 255), 0};
    penEnvelope = {rgb(30, 190, 90), 0};
    penLevel = {rgb(0, 220, 120), 0};

    // 2.
    labelFontPt = 10;
    painted = 0;
    envelopeHighlight = 0;
    window = mainWindow;
    spectrumEnabled = 1;
    tuningErrorHz = 0.0;

    // 3. The copies the painters take, until the first paint takes them again.
    const ReceiverState& s = receiver.state();
    loValue = s.tuning.loHz;
    antennaShown = 3;
    displaySpanHz = receivedSpanHz(s.inputMode, s.sampleRate);
    bandwidthHz = s.bandwidthHz;
    inputMode = s.inputMode;

    // 4.
    for (int m = 0; m < kModeCount; ++m) setLabel(modeNames[m], kModeNameTexts[m]);
    updateLabels();

    // 5. The axis painter fills the tick list; until then it is empty.
    for (int i = 0; i < 32; ++i) gridX[i] = -1;

    // Registered last, so a change reported to showChanges finds the pens, labels and copies
    // already set.
    observerId_ = receiver.observe([this](uint32_t changes) { showChanges(changes); });
}

// The observer holds a pointer to this panel, so it has to be removed before the panel goes; the
// receiver must still exist at this point.
FrontPanel::~FrontPanel() { receiver.forget(observerId_); }

void FrontPanel::showChanges(uint32_t changes) {
    constexpr uint32_t kLabels = change::kAttenuator | change::kIfGain | change::kAntenna |
                                 change::kOutputSelect | change::kTuningStep | change::kIqBalance;
    if (changes & kLabels) updateLabels();
    if (changes & (change::kPassband | change::kMode | change::kSampleRate)) DesignFilterMask();
}

void FrontPanel::setModeDefaults() {
    double upper = 0.0, lower = 0.0;
    if (defaultPassband(receiver.state().mode, upper, lower)) receiver.setPassband(upper, lower);
    setLabel(antennaLabel, antennaText(receiver.state().antenna));
}

// Designs nothing itself: the receiver's filter already holds the response, and drawEnvelope drops
// the call before the first paint.
void FrontPanel::DesignFilterMask() { drawEnvelope(filter.filterResponse); }

void FrontPanel::updateLabels() {
    const ReceiverState& s = receiver.state();
    setLabel(attenuatorLabel, attenuatorText(s.attenuator));
    setLabel(ifGainLabel, ifGainText(s.ifGain));
    setLabel(antennaLabel, antennaText(s.antenna));
    setLabel(outputLabel, outputText(s.outputSelect));
    setLabel(tuningStepLabel, tuningStepText(s.tuningStepIndex));
    setLabel(iqBalanceLabel, iqBalanceText(s.autoIqBalance ? 1 : 0));
}

// Copies the oscillator into loValue even when nothing can be sent, because PanelInteraction
// repeats its control messages with that value. Without force, the link is expected to skip a
// frequency equal to the one it sent last.
void FrontPanel::sendTuning(bool force) {
    loValue = receiver.state().tuning.loHz;
    if (link && linkDeviceConfigured()) link->tuneReceiver(loValue, force);
}

void FrontPanel::tune() { sendTuning(false); }

void FrontPanel::refreshReadout() {
    if (readoutPainter)
        readoutPainter();
    else
        tune();
}

// The refresh leads to an unforced send, which does nothing for a saved tuning equal to the last
// one sent. The forced send after it makes the messages go out in that case too.
void FrontPanel::applySavedTuning() {
    refreshReadout();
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
    // paintDisplayFrame marks a part as shown before it calls here, so a frame dropped by this
    // test is not offered again. PanelInteraction holds spectrumEnabled at 0 while it changes the
    // attenuator or the IF gain.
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
