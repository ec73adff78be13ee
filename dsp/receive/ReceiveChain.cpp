#include "dsp/receive/ReceiveChain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/Fft.h"
#include "dsp/Modes.h"
#include "dsp/ReceiveFilter.h"

namespace kv {

namespace {

constexpr int kForward = 0;
constexpr int kInverse = 1;
constexpr int kAgcOff = -1;

// Truncation to a 16-bit sample, saturating instead of wrapping for values out of range.
int16_t toSample(double v) {
    const double t = std::trunc(v);
    if (!(t > -32768.0)) return t != t ? 0 : -32768;
    if (t > 32767.0) return 32767;
    return static_cast<int16_t>(t);
}

} // namespace

ReceiveChain::ReceiveChain(const ReceivePorts& ports)
    : imageCorrection(std::make_unique<ImageCorrection>()), ports_(ports) {
    for (int j = 0; j < kBlockSize; ++j)
        window[j] = 1.0 - std::cos(2.0 * std::numbers::pi * 2.0 * j / kFftSize);
    std::memset(previousInputBlock, 0, sizeof previousInputBlock);
    std::memset(&spectrum, 0, sizeof spectrum);
    std::memset(overlapTail, 0, sizeof overlapTail);
    std::memset(previousOutput, 0, sizeof previousOutput);
    std::memset(&decimation, 0, sizeof decimation);
    std::memset(&scope, 0, sizeof scope);
    std::memset(iq, 0, sizeof iq);
    std::memset(filtered, 0, sizeof filtered);
    std::memset(y, 0, sizeof y);
    std::memset(out, 0, sizeof out);
    std::memset(aux, 0, sizeof aux);
    std::memset(outputSpectrum, 0, sizeof outputSpectrum);
}

void ReceiveChain::setProcessingOn(bool on) { processingOn_.store(on, std::memory_order_relaxed); }
bool ReceiveChain::processingOn() const { return processingOn_.load(std::memory_order_relaxed); }
void ReceiveChain::setDisplaySkip(bool skip) { displaySkip_.store(skip, std::memory_order_relaxed); }
bool ReceiveChain::displaySkip() const { return displaySkip_.load(std::memory_order_relaxed); }
void ReceiveChain::setReferenceMode(int32_t mode) { referenceMode_.store(mode, std::memory_order_relaxed); }
int32_t ReceiveChain::referenceMode() const { return referenceMode_.load(std::memory_order_relaxed); }

// The newest parameters; the tuning and the filter response go into the chain's own
// filter, whose shift state stays the chain's.
void ReceiveChain::takeParams() {
    if (!params_.refresh()) return;
    const ReceiverParams& p = params_.current();
    filter.tunedHz = p.tunedHz;
    filter.centerHz = p.centerHz;
    filter.upperEdgeHz = p.upperEdgeHz;
    filter.lowerEdgeHz = p.lowerEdgeHz;
    std::memcpy(filter.filterResponse, p.filterResponse, sizeof filter.filterResponse);
}

void ReceiveChain::carryOutTuningReset(int32_t sampleRate) {
    if (!tuningResetRequested_.exchange(false, std::memory_order_acq_rel)) return;
    std::memset(iq, 0, sizeof iq);
    std::memset(filtered, 0, sizeof filtered);
    dataReceiver_ = InbandDataReceiver{};
    dataReceiver_.setSampleRate(sampleRate);
    dataRate_ = sampleRate;
}

// One sum over the state that carries from buffer to buffer and this buffer's output,
// which shows the demodulator's and the gain control's state (a value in the overlap
// tail shows in the next output): a value that is not a finite number anywhere makes the
// sum so.
bool ReceiveChain::stateIsFinite() const {
    const double sum = dcI + dcQ + previousInput + gainControl.gain + dataReceiver_.level() +
                       demodulator.phase + demodulator.frequencyAccumulator;
    // A double is infinite or not a number exactly when all its exponent bits are set;
    // tested on the bits, the loop needs no floating-point order and vectorises.
    constexpr uint64_t kExponent = 0x7ff0000000000000u;
    uint64_t nonFinite = 0;
    for (int n = 0; n < kBlockSize; ++n) {
        nonFinite |= (std::bit_cast<uint64_t>(out[n]) & kExponent) == kExponent;
        nonFinite |= (std::bit_cast<uint64_t>(aux[n]) & kExponent) == kExponent;
    }
    return nonFinite == 0 && std::isfinite(sum);
}

// Every state that carries from buffer to buffer starts again as at construction; this
// buffer's output is silence.
void ReceiveChain::restartFromRest() {
    ++stateResets_;
    dcI = dcQ = 0.0;
    previousInput = 0.0;
    std::memset(previousInputBlock, 0, sizeof previousInputBlock);
    std::memset(overlapTail, 0, sizeof overlapTail);
    std::memset(previousOutput, 0, sizeof previousOutput);
    std::memset(&decimation, 0, sizeof decimation);
    decimationCounter = decimationIndex = 0;
    std::memset(out, 0, sizeof out);
    std::memset(aux, 0, sizeof aux);
    demodulator.reset();
    gainControl.reset();
    imageCorrection->reset();
    noiseReduction.reset();
    dataReceiver_.resetLevel();
}

// Frame numbers skip 0, which stands for a part never made.
uint32_t ReceiveChain::nextFrame() {
    if (++frameNumber_ == 0) ++frameNumber_;
    return frameNumber_;
}

// Processing off: only an empty panadapter and filter box.
void ReceiveChain::showProcessingOff() {
    std::memset(&spectrum, 0, sizeof spectrum);
    if (ports_.display == nullptr) return;
    const uint32_t frame = nextFrame();
    ports_.display->deliver([&](DisplayFrame& f) {
        f.panadapter.frame = frame;
        std::memcpy(f.panadapter.spectrum, spectrum.bins, sizeof f.panadapter.spectrum);
        f.panadapter.alertKind = gainControl.overloadState;
        f.panadapter.inputLevel = static_cast<int32_t>(gainControl.peak);
        f.panadapter.tuningError = demodulator.frequencyAccumulator;
        f.output.frame = frame;
        std::memcpy(f.output.spectrum, spectrum.bins, sizeof f.output.spectrum);
        f.output.agcGain = 10.0;
        f.output.signalLevel = 0.0;
    });
}

bool ReceiveChain::wants(FeedKind kind) const {
    return ports_.feeds != nullptr && ports_.feeds->wantsFeed(kind);
}

void ReceiveChain::ProcessBuffer(const int16_t* capture) {
    takeParams();
    const ReceiverParams& p = params_.current();
    const int32_t fs = p.sampleRate;
    const int mode = p.mode;
    const bool autoIq = p.autoIqBalance != 0;
    const bool skipDrawing = displaySkip();
    carryOutTuningReset(fs);

    if (!processingOn()) {
        showProcessingOff();
        return;
    }

    // The lower half is the corrected capture, the upper half zero padding (the last
    // buffer's transform left it full).
    std::memset(iq + kBlockSize, 0, sizeof(ComplexD) * (kFftSize - kBlockSize));
    correctCapture(capture, kBlockSize, correction(), previousInput, iq);
    decodeInbandData(fs);
    ++bufferCount;

    if (referenceMode() == 1)
        referenceInput.generate(bufferCount, iq);
    else if (ports_.player != nullptr && ports_.player->isPlaying())
        playFromFile();

    std::memset(out, 0, sizeof out);
    std::memset(aux, 0, sizeof aux);
    removeDc();
    recordIq();

    // The parts of this buffer's display frame, which go into the mailbox at the end.
    DisplayMailbox* display = skipDrawing ? nullptr : ports_.display;
    const uint32_t frame = display != nullptr ? nextFrame() : 0;
    const bool iqShown = display != nullptr && (p.auxIqXY != 0 || p.auxIqTime != 0);
    bool panadapterShown = false, outputShown = false, polarShown = false;

    gainControl.DetectOverload(iq, p.txMute == 1);
    if (p.noiseBlanker != 0) gainControl.NoiseBlank(iq);
    ComplexD iqShot[kBlockSize];
    if (iqShown) std::memcpy(iqShot, iq, sizeof iqShot);

    // Input spectrum for the panadapter and the waterfall, on even buffers; not made when
    // the display is skipped and no waterfall takes it (its input block is still kept).
    const bool even = bufferCount % 2 == 0;
    const bool spectrumUsed = !skipDrawing || wants(FeedKind::Waterfall);
    prepareSpectrum(even && spectrumUsed);
    if (even && spectrumUsed && autoIq) imageCorrection->ApplyImageCorrection(spectrum.bins, 1);
    const int32_t alertKind = gainControl.overloadState;
    const int32_t inputLevel = static_cast<int32_t>(gainControl.peak);
    const double tuningError = demodulator.frequencyAccumulator;
    panadapterShown = even && display != nullptr;

    // Fast convolution: transform, correct the image, shift the tuned frequency to bin 0
    // and mask, transform back, add the tail of the last block.
    fft(kFftPower, kForward, iq);
    if (autoIq) {
        imageCorrection->UpdateImageCorrection(iq);
        imageCorrection->ApplyImageCorrection(iq, 2);
    }
    ShiftAndMask(filter, mode, fs, iq, filtered);
    reduceNoise(mode, fs);
    fft(kFftPower, kInverse, filtered);
    for (int n = 0; n < kBlockSize; ++n)
        y[n] = {filtered[n].re + overlapTail[n].re, filtered[n].im + overlapTail[n].im};

    demodulator.Demodulate(mode, y, out, aux);
    std::memcpy(overlapTail, filtered + kBlockSize, sizeof overlapTail);

    const bool referenceOutput = referenceMode() == 2;
    if (referenceOutput) {
        referenceTone.generate(fs, out);
        gainControl.gain = 0.6;
    }

    prepareOutputSpectrum();
    feedOutputWaterfall(fs);

    double agcGain = 0.0, signalLevel = 0.0;
    if (!even && !skipDrawing) fft(kFftPower, kForward, outputSpectrum);
    if (!even && display != nullptr) {
        outputShown = true;
        agcGain = 20.0 * gainControl.gain;
        signalLevel = gainControl.blockNorm;
        polarShown = mode == kModeCquam;
    }

    if (!referenceOutput || p.agcMode == kAgcOff) controlGain(mode);
    gainControl.ConditionOutput(out, aux, mode);
    if (!stateIsFinite()) restartFromRest();
    queueAudio(mode);
    feedWindows();

    if (display == nullptr || !(iqShown || panadapterShown || outputShown)) return;
    display->deliver([&](DisplayFrame& f) {
        if (iqShown) {
            f.iq.frame = frame;
            std::memcpy(f.iq.samples, iqShot, sizeof f.iq.samples);
        }
        if (panadapterShown) {
            f.panadapter.frame = frame;
            std::memcpy(f.panadapter.spectrum, spectrum.bins, sizeof f.panadapter.spectrum);
            f.panadapter.alertKind = alertKind;
            f.panadapter.inputLevel = inputLevel;
            f.panadapter.tuningError = tuningError;
        }
        if (outputShown) {
            f.output.frame = frame;
            std::memcpy(f.output.spectrum, outputSpectrum, sizeof f.output.spectrum);
            f.output.agcGain = agcGain;
            f.output.signalLevel = signalLevel;
        }
        if (polarShown) {
            f.polar.frame = frame;
            std::memcpy(f.polar.points, demodulator.vectorPoints, sizeof f.polar.points);
        }
    });
}

// A gain or phase that is not a finite number corrects nothing instead of making every
// buffer not a number.
IqCorrection ReceiveChain::correction() const {
    const ReceiverParams& p = params_.current();
    return {p.iqSampleDelay, std::isfinite(p.iqGain) ? p.iqGain : 1.0,
            std::isfinite(p.iqPhaseDeg) ? p.iqPhaseDeg : 0.0};
}

// Off, or in a mode it is not for, the spectrum is untouched; switched on again, it
// starts a fresh noise estimate.
void ReceiveChain::reduceNoise(int mode, int32_t sampleRate) {
    const ReceiverParams& p = params_.current();
    const bool on = p.noiseReduction != 0 && noiseReductionApplies(mode);
    if (on && !noiseReductionRan_) noiseReduction.reset();
    noiseReductionRan_ = on;
    if (!on) return;
    noiseReduction.setStrength(p.noiseReductionStrength);
    noiseReduction.process(filtered, filter.filterResponse, sampleRate);
}

// Without a link port nobody takes the replies: the decoder is not run (its level stays
// where it is, so nothing else changes).
void ReceiveChain::decodeInbandData(int32_t sampleRate) {
    if (ports_.link == nullptr) return;
    if (sampleRate != dataRate_) {
        dataReceiver_.setSampleRate(sampleRate);
        dataRate_ = sampleRate;
    }
    ReceivedByteSink* link = ports_.link;
    const InbandDataReceiver::ByteSink sink = [link](uint8_t byte) {
        if (link != nullptr) link->pushReceived(byte);
    };
    dataReceiver_.feedBlock(iq, kBlockSize, sink);
}

void ReceiveChain::playFromFile() {
    int16_t frames[2 * kBlockSize];
    const int got = std::clamp(ports_.player->readFrames(frames, kBlockSize), 0, kBlockSize);
    std::fill(frames + 2 * got, frames + 2 * kBlockSize, int16_t{0});  // short read: silence
    correctRecorded(frames, kBlockSize, correction(), previousInput, iq);
    ports_.player->blockPlayed();
}

void ReceiveChain::removeDc() { removeInputDc(iq, kBlockSize, dcI, dcQ); }

void ReceiveChain::recordIq() {
    IqRecordSink* recorder = ports_.recorder;
    if (recorder == nullptr || !recorder->isRecording()) return;
    if (bufferCount % 64 == 0) recorder->bringToFront();
    int16_t frames[2 * kBlockSize];
    for (int n = 0; n < kBlockSize; ++n) {
        frames[2 * n] = toSample(iq[n].re);
        frames[2 * n + 1] = toSample(iq[n].im);
    }
    recorder->writeFrames(frames, kBlockSize);
}

// Even buffers: the last and the current block, Hann windowed, transformed; the extremes
// of the current block per group of 64 samples for the waterfall. Odd buffers only keep
// the current block.
void ReceiveChain::prepareSpectrum(bool even) {
    if (!even) {
        std::memcpy(previousInputBlock, iq, sizeof previousInputBlock);
        return;
    }
    std::memcpy(spectrum.bins, previousInputBlock, sizeof previousInputBlock);
    std::memcpy(spectrum.bins + kBlockSize, iq, sizeof previousInputBlock);
    std::memcpy(previousInputBlock, iq, sizeof previousInputBlock);

    if (wants(FeedKind::Waterfall)) {
        for (int group = 0; group < kExtremePairs; ++group) {
            double highest = 0.0, lowest = 0.0;
            for (int n = group * 64; n < group * 64 + 64; ++n) {
                highest = std::max({highest, iq[n].re, iq[n].im});
                lowest = std::min({lowest, iq[n].re, iq[n].im});
            }
            spectrum.extremes[group] = {highest, lowest};
        }
    }

    for (int j = 0; j < kBlockSize; ++j) {
        ComplexD& a = spectrum.bins[j];
        ComplexD& b = spectrum.bins[kFftSize - 1 - j];
        a = {a.re * window[j], a.im * window[j]};
        b = {b.re * window[j], b.im * window[j]};
    }
    fft(kFftPower, kForward, spectrum.bins);
}

// The last and the current output block, windowed by the rising and falling half of the
// Hann window.
void ReceiveChain::prepareOutputSpectrum() {
    for (int n = 0; n < kBlockSize; ++n) {
        outputSpectrum[n] = {window[n] * previousOutput[n], 0.0};
        outputSpectrum[kBlockSize + n] = {window[kBlockSize - 1 - n] * out[n], 0.0};
    }
    std::memcpy(previousOutput, out, sizeof previousOutput);
}

// Decimates the output to twice the display bandwidth; every 4097 values go to the
// output waterfall.
void ReceiveChain::feedOutputWaterfall(int32_t sampleRate) {
    if (!wants(FeedKind::OutputWaterfall)) return;
    const int32_t factor = outputDecimationFactor(sampleRate, params_.current().bandwidthHz);
    for (int n = 0; n < kBlockSize; ++n) {
        if (++decimationCounter < factor) continue;
        decimationCounter = 0;
        decimation.samples[decimationIndex] = {out[n], 0.0};
        if (decimationIndex == kFftSize) {
            ports_.feeds->deliverFeed(FeedKind::OutputWaterfall, 0, &decimation, sizeof decimation);
            std::memset(&decimation, 0, sizeof decimation);
            decimationIndex = 0;
        } else {
            ++decimationIndex;
        }
    }
}

// The AGC follows the demodulated audio, in FM the carrier magnitude (FM audio keeps its
// fixed scale), in C-QUAM the stereo control signal.
void ReceiveChain::controlGain(int mode) {
    const int agcMode = params_.current().agcMode;
    if (agcMode == kAgcOff) {
        gainControl.gain = 1.0;
        return;
    }
    if (mode == kModeCquam)
        gainControl.AgcStereo(aux, out, demodulator.control, agcMode, mode);
    else if (mode == kModeFm)
        gainControl.AgcMono(aux, agcMode, mode);
    else
        gainControl.AgcMono(out, agcMode, mode);

    if (wants(FeedKind::LevelTrace))
        ports_.feeds->deliverFeed(FeedKind::LevelTrace,
                                  gainControl.levelReport(params_.current().levelOffsetDb),
                                  nullptr, 0);
}

// Left first, then right, so a complete right block implies its left partner. A long left
// queue means the output runs behind: the whole block is dropped.
void ReceiveChain::queueAudio(int mode) {
    if (ports_.leftQueue == nullptr || ports_.rightQueue == nullptr) return;
    if (ports_.leftQueue->queuedCount() > kQueueHighWater) return;
    ports_.leftQueue->put(mode == kModeCquam ? aux : out, kBlockSize);
    ports_.rightQueue->put(out, kBlockSize);
}

void ReceiveChain::feedWindows() {
    if (wants(FeedKind::Waterfall))
        ports_.feeds->deliverFeed(FeedKind::Waterfall, 0, &spectrum, sizeof spectrum);
    if (wants(FeedKind::Scope)) {
        std::memcpy(scope.samples, out, sizeof out);
        ports_.feeds->deliverFeed(FeedKind::Scope, 0, &scope, sizeof scope);
        std::memset(&scope, 0, sizeof scope);
    }
}

} // namespace kv
