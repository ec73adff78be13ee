#pragma once
// What the front panel's live displays show of one processed buffer: the input spectrum
// with the alert and the input level (panadapter), the output spectrum with the AGC gain
// and the signal level (filter box and S-meter), the polar scope of C-QUAM and the raw
// I/Q samples (auxiliary I/Q display). The capture thread fills the parts it made in a
// buffer, stamped with that buffer's frame number; the GUI thread paints every part whose
// stamp is newer than the one it painted last.

#include <atomic>
#include <cstdint>
#include <functional>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"
#include "dsp/receive/LatestValue.h"

namespace kv {

struct DisplayFrame {
    struct Panadapter {
        uint32_t frame = 0;             // 0: never made
        ComplexD spectrum[kFftSize];    // bin 0 at the centre frequency
        int32_t alertKind = 0;          // 0 normal, 1 overload, 2 transmitter detected
        int32_t inputLevel = 0;         // 0 .. 32767
        double tuningError = 0.0;       // Hz
    } panadapter;
    struct OutputSpectrum {
        uint32_t frame = 0;
        ComplexD spectrum[kFftSize];    // of the demodulated output
        double agcGain = 0.0;
        double signalLevel = 0.0;
        // The newest parameters' generation the signal level's block was made under from
        // start to end (the overlap-add's tail and the output delay carry the blocks before
        // it over, so the first blocks after a change count for an older generation).
        uint32_t levelGeneration = 0;
    } output;
    struct Polar {
        uint32_t frame = 0;
        ComplexD points[kBlockSize];    // (first, second) pairs in -1 .. 1
    } polar;
    struct Iq {
        uint32_t frame = 0;
        ComplexD samples[kBlockSize];   // raw samples, full scale +-32767
    } iq;
};

// The frame numbers of the parts the GUI thread painted last.
struct DisplayFrameCursor {
    uint32_t panadapter = 0, output = 0, polar = 0, iq = 0;
};

// The hand-over of display frames: the capture thread writes and publishes, never waiting;
// `notify` (which must not block either: a queued call on the GUI thread) is called once
// per run of frames the GUI thread has not taken yet.
class DisplayMailbox {
public:
    explicit DisplayMailbox(std::function<void()> notify = {}) : notify_(std::move(notify)) {}

    // Capture thread: `fill(DisplayFrame&)` writes this buffer's parts, then the frame
    // is published.
    template <class Fill>
    void deliver(Fill&& fill) {
        frames_.update(fill);
        if (!notifyPending_.exchange(true, std::memory_order_acq_rel) && notify_) notify_();
    }

    // GUI thread: takes the newest frame; false when there is none since the last take.
    bool take() {
        notifyPending_.store(false, std::memory_order_release);
        return frames_.refresh();
    }
    // GUI thread: the frame of the last take.
    const DisplayFrame& latest() const { return frames_.current(); }

private:
    std::function<void()> notify_;
    std::atomic<bool> notifyPending_{false};
    LatestValue<DisplayFrame> frames_;
};

} // namespace kv
