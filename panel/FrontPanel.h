#pragma once
// The front panel model: the view of a receiver object (receiver/Receiver.h) that the
// painters and the mouse work on. The receiver holds the tuning, the pass band with its
// 4096-bin pass mask and the filter designed from it; the panel adds the push-button
// labels, the pens, the rectangles of every panel area and the copies its painters take.
// The receive chain never reads it: it works from the receiver's parameters, and its
// display frames come back to the live displays on the GUI thread (panel/LiveFrame.h).
// Fields are read and written with relaxedLoad/relaxedStore, which costs nothing on the
// one thread and keeps tests that read them from others race-free.

#include <cstdint>
#include <functional>

#include "audio/DeviceChoice.h"
#include "dsp/ComplexD.h"
#include "dsp/Modes.h"
#include "dsp/ReceiveFilter.h"
#include "panel/PanelGeometry.h"
#include "platform/gui/GdiObjects.h"
#include "receiver/Receiver.h"

namespace kv {

class Window;
class AudioIn;
class AudioOut;

// What the panel needs of the receiver link: send the band, controls and frequency
// messages for a local-oscillator frequency (nothing when it equals the one sent last,
// unless forced).
class ReceiverTuning {
public:
    virtual ~ReceiverTuning() = default;
    virtual void tuneReceiver(int32_t loHz, bool force) = 0;
};

// Adapts any link object with a tuneReceiver(frequency, force) operation.
template <class Link>
class LinkTuning final : public ReceiverTuning {
public:
    explicit LinkTuning(Link& link) : link_(link) {}
    void tuneReceiver(int32_t loHz, bool force) override { link_.tuneReceiver(loHz, force); }
private:
    Link& link_;
};

// The painters of the live displays (panadapter, filter box with S-meter, polar scope,
// I/Q display, filter envelope). The panel forwards to them once it has been painted.
class LiveDisplays {
public:
    virtual ~LiveDisplays() = default;
    virtual void drawPanadapter(const ComplexD* spectrum, int32_t alertKind, int32_t inputLevel,
                                double tuningError) = 0;
    virtual void drawOutputSpectrum(const ComplexD* spectrum, double agcGain,
                                    double signalLevel) = 0;
    virtual void drawPolarScope(const ComplexD* vectorPoints) = 0;
    virtual void drawIqDisplay(const ComplexD* iq) = 0;
    virtual void drawEnvelope(const ComplexD* response) = 0;
};

inline constexpr int kLabelBytes = 7;     // six characters and NUL
inline constexpr int kModeNameBytes = 6;  // up to five characters, NUL padded

class FrontPanel {
public:
    // The panel of `receiver` (which outlives it): labels from its state, the envelope and
    // labels redrawn when it changes. link may be null (no receiver link: nothing is sent).
    FrontPanel(Receiver& receiver, Window* window, ReceiverTuning* link, AudioOut* audioOut,
               AudioIn* audioIn);
    ~FrontPanel();
    FrontPanel(const FrontPanel&) = delete;
    FrontPanel& operator=(const FrontPanel&) = delete;

    // The pass band of the current mode from the default table (the filter box keeps its
    // bandwidth), then the antenna label.
    void setModeDefaults();
    // The filter envelope drawing of the receiver's present filter.
    void DesignFilterMask();
    // After the receiver took a saved tuning (start, memory recall, keypad, configuration,
    // audio restart): the read-out refreshed and the oscillator sent again, forced.
    void applySavedTuning();
    // The receiver's oscillator (its tuning rule ran when the tuning changed) sent to the
    // receiver link, when it differs from the one sent last.
    void tune();
    // Redraws the read-out; the read-out painter runs tune(). Until a painter is installed
    // this runs tune() alone.
    void refreshReadout();
    std::function<void()> readoutPainter;

    // Refills the six push-button labels from the receiver.
    void updateLabels();

    // Rectangles: recomputed from the client rectangle at the start of every paint.
    void setLayout(const Rect& client);
    PanelLayout layout() const;

    // Live displays, drawn on the GUI thread from the display frames (drawEnvelope: when
    // the pass band changed). Each does nothing while `painted` is 0 or no painter is
    // installed; otherwise it forwards to `liveDisplays`. The panadapter also needs
    // `spectrumEnabled`.
    void drawPanadapter(const ComplexD* spectrum, int32_t alertKind, int32_t inputLevel,
                        double tuningError);
    void drawOutputSpectrum(const ComplexD* spectrum, double agcGain, double signalLevel);
    void drawPolarScope(const ComplexD* vectorPoints);  // 2048 (first, second) pairs
    void drawIqDisplay(const ComplexD* iq);
    void drawEnvelope(const ComplexD* response);
    LiveDisplays* liveDisplays = nullptr;

    // --- The receiver shown ---
    Receiver& receiver;
    // Its tuning (the listening frequency `tunedHz` and the band centre `centerHz`), pass
    // band edges, pass mask and filter response.
    const ReceiveFilter& filter;
    int32_t loValue = 0;       // oscillator frequency last sent to the receiver, Hz
    int32_t displaySpanHz = 0; // panadapter width, Hz, taken at every paint

    // --- Peers ---
    ReceiverTuning* link = nullptr;
    AudioOut* audioOut = nullptr;
    AudioIn* audioIn = nullptr;
    Window* window = nullptr;
    const SoundDeviceChoice* devices = nullptr;  // the program's; null: no link device
    // A link device is chosen: the tuning goes to the receiver.
    bool linkDeviceConfigured() const { return devices != nullptr && devices->soundOutDevices[2] >= 0; }

    // --- Levels written by the panadapter drawing ---
    double ifGainRefDb = 0.0;  // IF gain level reference: +10, 0, -20, -40 dB
    double traceRefDb = 0.0;   // extra panadapter trace offset, dB
    double tuningErrorHz = 0.0;
    int32_t levelScale = 0;    // the S-meter's scale: 0 S units, 1 dB, 2 microvolts

    // --- Drawing resources ---
    PointBuffer tracePoints;
    PointBuffer envelopePoints;
    // Eight solid one-pixel pens (plain values the painters select into their canvas).
    Pen penSpectrum, penMarker, penAlert, penScope, penGrid, penBevel, penEnvelope, penLevel;

    // --- Flags ---
    uint8_t spectrumEnabled = 1;
    uint8_t pressInSpectrum = 0;
    uint8_t outputRestartRequested = 0;
    int32_t painted = 0;
    int32_t scopeDecimator = 0;

    // --- Dial drag ---
    uint32_t dialPressPoint = 0;  // packed: x low 16 bits, y high 16 bits
    double dialPrevX = 0.0;
    double dialPrevY = 0.0;
    int32_t dialAccum = 0;

    // --- Labels ---
    char modeNames[kModeCount][kModeNameBytes] = {};
    char attenuatorLabel[kLabelBytes] = {};
    char ifGainLabel[kLabelBytes] = {};
    char antennaLabel[kLabelBytes] = {};
    char outputLabel[kLabelBytes] = {};
    char tuningStepLabel[kLabelBytes] = {};
    char iqBalanceLabel[kLabelBytes] = {};

    int32_t envelopeHighlight = 0;  // filter-box redraws still showing the envelope white
    int32_t bandwidthHz = 0;        // copy of the receiver's bandwidthHz, taken at every paint
    int32_t inputMode = 0;          // copy of the receiver's inputMode, taken at every paint
    int32_t gridX[128] = {};        // kHz tick positions of the axis, ended by a negative value
    int32_t antennaShown = 3;       // antenna whose indicator was drawn last
    int32_t labelFontPt = 10;

private:
    void showChanges(uint32_t changes);
    void sendTuning(bool force);

    PanelLayout layout_;
    int observerId_ = 0;
};

// Label texts by index (index outside the table: empty text).
const char* attenuatorText(int index);
const char* ifGainText(int index);
const char* antennaText(int index);
const char* outputText(int index);
const char* tuningStepText(int index);
const char* iqBalanceText(int index);

} // namespace kv
