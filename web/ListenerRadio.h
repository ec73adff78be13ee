#pragma once
// One web listener's radio: a receiver object of its own and the receive chain it drives,
// on the shared capture, from the capture's transform onwards; the demodulated audio brought down to a rate that fits the mode
// (12000 Hz for the sideband, CW and AM modes, 24000 Hz for FM and C-QAM) and encoded as
// Opus packets of 20 ms, or as 16-bit PCM for a page without the decoder.
//
// Plain C++; the web server's thread owns it.

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/ComplexD.h"
#include "receiver/Receiver.h"
#include "web/CaptureQueue.h"
#include "web/ListenerProtocol.h"

struct OpusEncoder;

namespace kv {
class ReceiveChain;
}

namespace kv::web {

inline constexpr int kOpusFrameMs = 20;

// The audio rate of a mode at a capture rate: the capture rate divided by a whole factor.
struct AudioRate {
    int32_t factor = 4;
    int32_t hz = 12000;
    bool opus = true;  // a rate Opus encodes
};
AudioRate audioRateFor(int32_t mode, int32_t captureRate);

// Lowpass and take every `factor`-th value: a windowed-sinc filter cutting at 0.45 of the
// new rate, run only at the outputs kept.
class Decimator {
public:
    void setFactor(int factor);
    int factor() const { return factor_; }
    // Appends the outputs of `count` inputs to `out`.
    void run(const double* in, int count, std::vector<float>& out);

private:
    int factor_ = 0;
    std::vector<float> taps_;
    std::vector<float> history_;  // the last taps-1 inputs, then the new ones
    int phase_ = 0;               // inputs to skip before the next output
};

class ListenerRadio {
public:
    explicit ListenerRadio(const SharedCapture& shared);
    ~ListenerRadio();
    ListenerRadio(const ListenerRadio&) = delete;
    ListenerRadio& operator=(const ListenerRadio&) = delete;

    Receiver& receiver() { return receiver_; }
    const Receiver& receiver() const { return receiver_; }

    // One captured buffer, from its block's transform that all listeners share
    // (CaptureSpectrum, made once per buffer); every audio message it completes is
    // appended to `messages` (binary, web/WireFormat.h).
    void process(const SharedCapture& shared, const ComplexD* bins, Codec codec, bool stereo,
                 std::vector<std::vector<uint8_t>>& messages);

    // The level of the last buffer in the pass band, dB below full scale.
    float levelDbfs() const { return levelDbfs_; }
    const SharedCapture& shared() const { return shared_; }
    uint32_t packets() const { return sequence_; }

private:
    void follow(const SharedCapture& shared);
    void configureAudio(int channels);
    void encode(Codec codec, std::vector<std::vector<uint8_t>>& messages);

    Receiver receiver_;
    SharedCapture shared_;
    struct Queue;
    std::unique_ptr<Queue> left_, right_;
    std::unique_ptr<ReceiveChain> chain_;
    AudioRate rate_;
    int channels_ = 0;
    Decimator decimators_[2];
    std::vector<float> pending_[2];  // decimated audio not yet sent, per channel
    OpusEncoder* opus_ = nullptr;
    uint32_t sequence_ = 0;
    float levelDbfs_ = -130.0f;
};

} // namespace kv::web
