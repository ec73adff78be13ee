/*
 * Carries one listener's signal from the shared transform to finished audio messages. For each
 * buffer process first takes over changed capture settings, then runs the receive chain, whose
 * output lands in two queues, and brings that down in rate through a decimator per channel. The
 * results gather in pending_ until encode can cut whole 20 ms frames from them, so a buffer may
 * yield several messages or none. configureAudio has to run before the decimators, because it sets
 * their factor and empties pending_ when the format changes.
 */
#include "web/ListenerRadio.h"

#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/Modes.h"
#include "dsp/receive/ReceiveChain.h"
#include "web/WireFormat.h"

namespace kv::web {

// Only gathers values; process empties both queues before each run of the chain, so they hold one
// buffer's output.
struct ListenerRadio::Queue final : SampleQueue {
    int32_t queuedCount() const override { return 0; }  // the page's jitter buffer paces it
    void put(const double* v, int count) override { values.insert(values.end(), v, v + count); }
    std::vector<double> values;
};

namespace {

constexpr int kTapsPerFactor = 12;
constexpr double kFullScale = 32768.0;

bool opusRate(int32_t hz) { return hz == 8000 || hz == 12000 || hz == 16000 || hz == 24000 || hz == 48000; }

} // namespace

// Rounds to the nearest whole factor, so the result may miss the target: 48000 Hz in a sideband
// mode gives factor 4 and 12000 Hz, while 44100 Hz also gives 4 but 11025 Hz, which Opus does not
// take, so opus is false.
AudioRate audioRateFor(int32_t mode, int32_t captureRate) {
    const bool wide = mode == kModeFm || mode == kModeCquam || mode == kModeDrm;
    const int32_t target = wide ? 24000 : 12000;
    AudioRate r;
    r.factor = std::max<int32_t>(1, static_cast<int32_t>(std::lround(static_cast<double>(captureRate) / target)));
    r.hz = captureRate / r.factor;
    r.opus = captureRate % r.factor == 0 && opusRate(r.hz);
    return r;
}

void Decimator::setFactor(int factor) {
    if (factor == factor_) return;
    factor_ = factor;
    const int n = factor == 1 ? 1 : kTapsPerFactor * factor + 1;
    taps_.assign(n, 1.0f);
    if (factor > 1) {
        const double cut = 0.45 / factor;  // of the input rate
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const double t = i - (n - 1) / 2.0;
            const double sinc = t == 0 ? 2 * cut : std::sin(2 * std::numbers::pi * cut * t) / (std::numbers::pi * t);
            const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
            taps_[i] = static_cast<float>(sinc * hann);
            sum += taps_[i];
        }
        // Dividing by the sum makes the gain at zero frequency 1, whatever the window took away.
        for (float& t : taps_) t = static_cast<float>(t / sum);
    }
    history_.assign(n - 1, 0.0f);
    phase_ = 0;
}

void Decimator::run(const double* in, int count, std::vector<float>& out) {
    const std::size_t keep = taps_.size() - 1;
    history_.resize(keep);
    for (int i = 0; i < count; ++i) history_.push_back(static_cast<float>(in[i] / kFullScale));
    // phase_ carries the output grid across calls: with factor 3, 2048 inputs and phase 0, outputs
    // start at 0, 3 and so on up to 2046, at stops at 2049 and the next call skips 1 input.
    std::size_t at = static_cast<std::size_t>(phase_);
    for (; at + taps_.size() <= history_.size(); at += static_cast<std::size_t>(factor_)) {
        float sum = 0;
        for (std::size_t k = 0; k < taps_.size(); ++k) sum += taps_[k] * history_[at + k];
        out.push_back(sum);
    }
    phase_ = static_cast<int>(at - (history_.size() - keep));
    history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(keep));
}

ListenerRadio::ListenerRadio(const SharedCapture& shared)
    : left_(std::make_unique<Queue>()), right_(std::make_unique<Queue>()) {
    ReceivePorts ports;
    ports.leftQueue = left_.get();
    ports.rightQueue = right_.get();
    // The chain gets raw pointers to the queues, so they must outlive it; the member order, queues
    // before chain_, sees to that at destruction.
    chain_ = std::make_unique<ReceiveChain>(ports);
    chain_->setDisplaySkip(true);
    follow(shared);
    receiver_.setFixedBandTuning(shared.centreHz, shared.centreHz);
    receiver_.connectParams([this](const ReceiverParams& p) { chain_->publishParams(p); });
}

ListenerRadio::~ListenerRadio() {
    if (opus_) opus_encoder_destroy(opus_);
}

void ListenerRadio::follow(const SharedCapture& shared) {
    const bool first = shared_.centreHz == 0;
    if (!first && shared == shared_) return;
    shared_ = shared;
    receiver_.setSampleRate(shared.sampleRate);
    receiver_.setInputMode(shared.inputMode);
    receiver_.setIqSampleDelay(shared.iqSampleDelay);
    receiver_.setIqGain(shared.iqGain);
    receiver_.setIqPhaseDeg(shared.iqPhaseDeg);
    receiver_.setAutoIqBalance(shared.autoIqBalance);
    // A centre that moved takes the listener along when its frequency left the band.
    if (!receiver_.setFixedBandTuning(receiver_.state().tuning.tunedHz, shared.centreHz).applied())
        receiver_.setFixedBandTuning(shared.centreHz, shared.centreHz);
}

void ListenerRadio::configureAudio(int channels) {
    const AudioRate rate = audioRateFor(receiver_.state().mode, shared_.sampleRate);
    // The last test lets a failed encoder creation be tried again on the next buffer, though rate
    // and channels are unchanged.
    if (rate.hz == rate_.hz && rate.factor == rate_.factor && channels == channels_ && (opus_ || !rate.opus)) return;
    rate_ = rate;
    channels_ = channels;
    for (int c = 0; c < 2; ++c) {
        decimators_[c].setFactor(rate.factor);
        // Samples at the old rate or channel count cannot share a frame with new ones.
        pending_[c].clear();
    }
    if (opus_) opus_encoder_destroy(opus_);
    opus_ = nullptr;
    if (!rate.opus) return;
    int error = 0;
    opus_ = opus_encoder_create(rate.hz, channels, OPUS_APPLICATION_AUDIO, &error);
    if (!opus_) return;
    // With variable bit rate off below, the packet size follows from the rate: 24000 bits a second
    // for 20 ms is 60 bytes and 48000 is 120, well within encode's 400-byte packet.
    opus_encoder_ctl(opus_, OPUS_SET_BITRATE(channels == 2 ? 48000 : rate.hz > 12000 ? 32000 : 24000));
    opus_encoder_ctl(opus_, OPUS_SET_COMPLEXITY(1));
    opus_encoder_ctl(opus_, OPUS_SET_VBR(0));
}

void ListenerRadio::process(const SharedCapture& shared, const ComplexD* bins, Codec codec, bool stereo,
                            std::vector<std::vector<uint8_t>>& messages) {
    follow(shared);
    left_->values.clear();
    right_->values.clear();
    chain_->ProcessSpectrum(bins);
    const double norm = chain_->gainControl.blockNorm / std::sqrt(static_cast<double>(kBlockSize)) / kFullScale;
    levelDbfs_ = static_cast<float>(norm > 0 ? std::max(-130.0, 20 * std::log10(norm)) : -130.0);

    const int channels = stereo && receiver_.state().mode == kModeCquam ? 2 : 1;
    configureAudio(channels);
    // Mono is the chain's main output; C-QAM in stereo has its second channel on the left.
    if (channels == 2) decimators_[1].run(left_->values.data(), static_cast<int>(left_->values.size()), pending_[1]);
    decimators_[0].run(right_->values.data(), static_cast<int>(right_->values.size()), pending_[0]);
    encode(codec, messages);
}

void ListenerRadio::encode(Codec codec, std::vector<std::vector<uint8_t>>& messages) {
    // This is 240 samples per channel at 12000 Hz; 512 waiting ones make two messages and leave 32
    // for the next buffer.
    const std::size_t frame = static_cast<std::size_t>(rate_.hz) * kOpusFrameMs / 1000;
    // Without an encoder the audio goes out as PCM, even to a listener that chose Opus.
    const bool opus = codec == Codec::Opus && opus_;
    std::vector<float> interleaved(frame * channels_);
    while (pending_[0].size() >= frame) {
        for (std::size_t i = 0; i < frame; ++i)
            for (int c = 0; c < channels_; ++c) interleaved[i * channels_ + c] = pending_[channels_ == 2 && c == 0 ? 1 : 0][i];
        for (int c = 0; c < channels_; ++c)
            pending_[c].erase(pending_[c].begin(), pending_[c].begin() + static_cast<std::ptrdiff_t>(frame));
        std::vector<uint8_t> m;
        m.reserve(kAudioHeaderBytes + (opus ? 400 : 2 * interleaved.size()));
        appendAudioHeader(m, opus ? Kind::AudioOpus : Kind::AudioPcm, channels_, static_cast<uint32_t>(rate_.hz), sequence_++);
        if (opus) {
            unsigned char packet[400];
            const opus_int32 n = opus_encode_float(opus_, interleaved.data(), static_cast<int>(frame), packet, sizeof packet);
            // The frame is already out of pending_ and its sequence number used, so a failed
            // packet leaves a gap in the numbers and the loop goes on.
            if (n < 0) continue;
            m.insert(m.end(), packet, packet + n);
        } else {
            for (const float v : interleaved) {
                const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
                m.push_back(static_cast<uint8_t>(s & 0xff));
                m.push_back(static_cast<uint8_t>((s >> 8) & 0xff));
            }
        }
        messages.push_back(std::move(m));
    }
}

} // namespace kv::web
