#include "dsp/receive/ReceiveChain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/Fft.h"
#include "dsp/Modes.h"
#include "dsp/PairSpectrum.h"
#include "dsp/ReceiveFilter.h"
#include "dsp/simd/Dispatch.h"

namespace kv {

namespace {

constexpr int kAgcOff = -1;

// Truncation to a 16-bit sample, saturating instead of wrapping for values out of range.
int16_t toSample(double v) {
    const double t = std::trunc(v);
    if (!(t > -32768.0)) return t != t ? 0 : -32768;
    if (t > 32767.0) return 32767;
    return static_cast<int16_t>(t);
}

// True when no value of a or b is infinite or not a number, that is when no value has
// all its exponent bits set. Tested on the bits with one carry: adding 1 at the lowest
// exponent bit to the exponent field alone reaches the sign bit only from all ones. No
// floating-point order is involved, so the loop runs on whole vectors.
KV_ALWAYS_INLINE bool allFiniteOn(const double* a, const double* b, int count) {
    constexpr uint64_t kExponent = 0x7ff0000000000000u, kLowestExponentBit = 0x0010000000000000u;
    uint64_t carry = 0;
    for (int n = 0; n < count; ++n) {
        carry |= (std::bit_cast<uint64_t>(a[n]) & kExponent) + kLowestExponentBit;
        carry |= (std::bit_cast<uint64_t>(b[n]) & kExponent) + kLowestExponentBit;
    }
    return (carry >> 63) == 0;
}

bool allFinite(const double* a, const double* b, int count) {
    KV_DSP_RUN(allFiniteOn(a, b, count));
}

// Two blocks into one, each under a hump of the window: `first` under window[j] for its
// j-th value, `second` under window[j] for its j-th value from the end.
KV_ALWAYS_INLINE void windowTwoBlocksOn(const double* __restrict first,
                                        const double* __restrict second,
                                        const double* __restrict window, double* __restrict out) {
    for (int n = 0; n < kBlockSize; ++n) out[n] = window[n] * first[n];
    for (int n = 0; n < kBlockSize; ++n) out[kBlockSize + n] = window[kBlockSize - 1 - n] * second[n];
}

void windowTwoBlocks(const double* __restrict first, const double* __restrict second,
                     const double* __restrict window, double* __restrict out) {
    KV_DSP_RUN(windowTwoBlocksOn(first, second, window, out));
}

} // namespace

ReceiveChain::ReceiveChain(const ReceivePorts& ports)
    : imageCorrection(std::make_unique<ImageCorrection>()), ports_(ports) {
    for (int j = 0; j < kBlockSize; ++j)
        window[j] = 1.0 - std::cos(2.0 * std::numbers::pi * 2.0 * j / kFftSize);
    std::memset(previousInputSpectrum, 0, sizeof previousInputSpectrum);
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
    std::memset(outputSignal, 0, sizeof outputSignal);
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
    blocksSinceRetune_ = 0;
}

// One sum over the state that carries from buffer to buffer and this buffer's output,
// which shows the demodulator's and the gain control's state (a value in the overlap
// tail shows in the next output): a value that is not a finite number anywhere makes the
// sum so.
bool ReceiveChain::stateIsFinite() const {
    const double sum = dcI + dcQ + previousInput + gainControl.gain + dataReceiver_.level() +
                       demodulator.phase + demodulator.frequencyAccumulator;
    return allFinite(out, aux, kBlockSize) && std::isfinite(sum);
}

// Every state that carries from buffer to buffer starts again as at construction; this
// buffer's output is silence.
void ReceiveChain::restartFromRest() {
    ++stateResets_;
    dcI = dcQ = 0.0;
    previousInput = 0.0;
    std::memset(previousInputSpectrum, 0, sizeof previousInputSpectrum);
    std::memset(overlapTail, 0, sizeof overlapTail);
    std::memset(otherTail_, 0, sizeof otherTail_);
    noiseReductionSwitch_ = NoiseReductionSwitch::None;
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
    const bool skipDrawing = displaySkip();
    carryOutTuningReset(fs);

    if (!processingOn()) {
        showProcessingOff();
        return;
    }

    // The lower half is the corrected capture; the upper half is zero padding, which the
    // forward transform takes as zero without reading it.
    correctCapture(capture, kBlockSize, correction(), previousInput, iq);
    decodeInbandData(fs);
    ++bufferCount;

    if (referenceMode() == 1)
        referenceInput.generate(bufferCount, iq);
    else if (ports_.player != nullptr && ports_.player->isPlaying())
        playFromFile();

    removeDc();
    recordIq();

    // The parts of this buffer's display frame, which go into the mailbox at the end.
    DisplayMailbox* display = skipDrawing ? nullptr : ports_.display;
    const uint32_t frame = display != nullptr ? nextFrame() : 0;
    const bool iqShown = display != nullptr && (p.auxIqXY != 0 || p.auxIqTime != 0);

    gainControl.DetectOverload(iq, p.txMute == 1);
    if (p.noiseBlanker != 0) gainControl.NoiseBlank(iq);
    ComplexD iqShot[kBlockSize];
    if (iqShown) std::memcpy(iqShot, iq, sizeof iqShot);

    // Input spectrum for the panadapter and the waterfall, on even buffers; not made when
    // the display is skipped and no waterfall takes it (its block's transform is still
    // kept). It comes after the forward transform below, which it is made from.
    const bool even = bufferCount % 2 == 0;
    const bool spectrumUsed = !skipDrawing || wants(FeedKind::Waterfall);
    const bool spectrumMade = even && spectrumUsed;
    if (spectrumMade && wants(FeedKind::Waterfall)) findExtremes();
    const int32_t alertKind = gainControl.overloadState;
    const int32_t inputLevel = static_cast<int32_t>(gainControl.peak);
    const double tuningError = demodulator.frequencyAccumulator;
    const bool panadapterShown = even && display != nullptr;

    // Fast convolution: transform, correct the image, shift the tuned frequency to bin 0
    // and mask, transform back, add the tail of the last block.
    fftZeroPadded(kFftPower, iq);
    const bool outputShown = !even && display != nullptr;
    const bool polarShown = outputShown && mode == kModeCquam;
    const OutputLevel level = continueFromSpectrum(iq, spectrumMade, outputShown);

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
            realFft(kFftPower, outputSignal, f.output.spectrum);
            f.output.agcGain = level.agcGain;
            f.output.signalLevel = level.signalLevel;
            f.output.levelGeneration = level.generation;
        }
        if (polarShown) {
            f.polar.frame = frame;
            std::memcpy(f.polar.points, demodulator.vectorPoints, sizeof f.polar.points);
        }
    });
}

void ReceiveChain::ProcessSpectrum(const ComplexD* bins) {
    takeParams();
    carryOutTuningReset(params_.current().sampleRate);
    if (!processingOn()) {
        showProcessingOff();
        return;
    }
    ++bufferCount;
    continueFromSpectrum(bins, false, false);
}

// The rest of a buffer from its block's transform on. The image correction works on the
// chain's own copy of a transform made elsewhere.
ReceiveChain::OutputLevel ReceiveChain::continueFromSpectrum(const ComplexD* bins, bool spectrumMade,
                                                        bool outputShown) {
    const ReceiverParams& p = params_.current();
    const int32_t fs = p.sampleRate;
    const int mode = p.mode;
    const bool autoIq = p.autoIqBalance != 0;
    prepareSpectrum(bins, spectrumMade);
    if (spectrumMade && autoIq) imageCorrection->ApplyImageCorrection(spectrum.bins, 1);
    if (autoIq) {
        if (bins != iq) std::memcpy(iq, bins, sizeof iq);
        bins = iq;
        imageCorrection->UpdateImageCorrection(iq);
        imageCorrection->ApplyImageCorrection(iq, 2);
    }
    ShiftAndMask(filter, mode, fs, bins, filtered);
    reduceNoise(mode, fs);
    transformBack();
    demodulator.Demodulate(mode, y, out, aux);

    const bool referenceOutput = referenceMode() == 2;
    if (referenceOutput) {
        referenceTone.generate(fs, out);
        gainControl.gain = 0.6;
    }

    prepareOutputSpectrum(outputShown);
    feedOutputWaterfall(fs);

    OutputLevel level;
    level.generation = levelGeneration_;  // of the last block's level, shown now
    if (outputShown) {
        level.agcGain = 20.0 * gainControl.gain;
        level.signalLevel = gainControl.blockNorm;
    }

    blocksUnderGeneration_ = p.generation == lastBlockGeneration_ ? blocksUnderGeneration_ + 1 : 1;
    blocksSinceRetune_ = std::min(blocksSinceRetune_ + 1, kBlocksAfterRetune);
    if (!referenceOutput || p.agcMode == kAgcOff) {
        controlGain(mode);
        // The gain control measured this block (it measures nothing with the AGC off). Its
        // level is wholly of these parameters once the overlap-add's tail and the output's
        // half-block delay hold nothing made before them (from the third block on), and,
        // after a tuning command, once the receiver's samples are of its new LO.
        if (p.agcMode != kAgcOff && blocksUnderGeneration_ >= kBlocksToSettle &&
            blocksSinceRetune_ >= kBlocksAfterRetune)
            levelGeneration_ = p.generation;
    }
    lastBlockGeneration_ = p.generation;
    gainControl.ConditionOutput(out, aux, mode);
    if (!stateIsFinite()) restartFromRest();
    queueAudio(mode);
    feedWindows();
    return level;
}

IqCorrection ReceiveChain::correction() const {
    const ReceiverParams& p = params_.current();
    return finiteCorrection(p.iqSampleDelay, p.iqGain, p.iqPhaseDeg);
}

// Off, or in a mode it is not for, the spectrum is untouched; switched on again, it
// starts a fresh noise estimate. Switched on or off, the output fades from the stream
// without the reduction to the one with it (or back) along one block. Each stream keeps
// its own overlap-add tail, so that each is continuous across the junctions of the
// blocks: the new stream starts ahead (its tail only), and then one buffer's output turns
// from the old stream into the new one. Switched off, the stream without the reduction
// starts one buffer ahead; switched on, the one with it starts
// kNoiseReductionSettleBuffers ahead, for its fresh estimate to settle unheard (its first
// buffers take the first powers for the noise, and its gains then jump). Switched in one step, the gain's jump
// is a step at the overlap-add's junction (in AM a step of the envelope's mean, which the
// output DC removal turns into a click). Changed to a mode it is not for, it stops at
// once; on at the chain's first buffer, it starts at once.
void ReceiveChain::reduceNoise(int mode, int32_t sampleRate) {
    const ReceiverParams& p = params_.current();
    if (!noiseReductionApplies(mode)) {
        noiseReductionOn_ = false;
        noiseReductionSwitch_ = NoiseReductionSwitch::None;
        return;
    }
    const bool wanted = p.noiseReduction != 0;
    if (bufferCount == 1) {
        noiseReductionOn_ = wanted;
        noiseReductionSwitch_ = NoiseReductionSwitch::None;
    } else if (noiseReductionSwitch_ == NoiseReductionSwitch::Starting) {
        if (--buffersToFade_ == 0) noiseReductionSwitch_ = NoiseReductionSwitch::Fading;
    } else if (noiseReductionSwitch_ == NoiseReductionSwitch::Fading) {
        noiseReductionSwitch_ = NoiseReductionSwitch::None;
        noiseReductionOn_ = !noiseReductionOn_;  // the new stream is the output's now
        std::memcpy(overlapTail, otherTail_, sizeof overlapTail);
    }
    if (noiseReductionSwitch_ == NoiseReductionSwitch::None && wanted != noiseReductionOn_) {
        noiseReductionSwitch_ = NoiseReductionSwitch::Starting;
        buffersToFade_ = wanted ? kNoiseReductionSettleBuffers : 1;
        std::memset(otherTail_, 0, sizeof otherTail_);
    }
    const bool switching = noiseReductionSwitch_ != NoiseReductionSwitch::None;
    if (!noiseReductionOn_ && !switching) return;
    if (!noiseReductionOn_ && noiseReductionSwitch_ == NoiseReductionSwitch::Starting) noiseReduction.reset();
    if (switching) std::memcpy(unreduced_, filtered, sizeof filtered);
    noiseReduction.setStrength(p.noiseReductionStrength);
    noiseReduction.process(filtered, filter.filterResponse, sampleRate);
}

// The inverse transform with the overlap-add of the output's stream; while the noise
// reduction switches, of the other stream too (its tail only while it starts, then faded
// into along the block).
void ReceiveChain::transformBack() {
    const ComplexD* reduced = filtered;
    if (noiseReductionSwitch_ == NoiseReductionSwitch::None) {
        inverseFftOverlapAdd(kFftPower, reduced, overlapTail, y);
        return;
    }
    const ComplexD* current = noiseReductionOn_ ? reduced : unreduced_;
    const ComplexD* other = noiseReductionOn_ ? unreduced_ : reduced;
    inverseFftOverlapAdd(kFftPower, current, overlapTail, y);
    inverseFftOverlapAdd(kFftPower, other, otherTail_, otherY_);
    if (noiseReductionSwitch_ == NoiseReductionSwitch::Fading)
        for (int n = 0; n < kBlockSize; ++n) {
            const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * (n + 0.5) / kBlockSize);
            y[n] = {y[n].re + w * (otherY_[n].re - y[n].re), y[n].im + w * (otherY_[n].im - y[n].im)};
        }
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
    // The file's own delay: the live input's belongs to the receiver, not to the file.
    IqCorrection c = correction();
    c.delay = ports_.player->sampleDelay();
    correctRecorded(frames, kBlockSize, c, previousInput, iq);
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

// The extremes of the current block per group of 64 samples, for the waterfall.
void ReceiveChain::findExtremes() {
    for (int group = 0; group < kExtremePairs; ++group) {
        double highest = 0.0, lowest = 0.0;
        for (int n = group * 64; n < group * 64 + 64; ++n) {
            highest = std::max({highest, iq[n].re, iq[n].im});
            lowest = std::min({lowest, iq[n].re, iq[n].im});
        }
        spectrum.extremes[group] = {highest, lowest};
    }
}

// After the forward transform of the current block: on even buffers, the spectrum of the
// last and the current block, windowed; odd buffers only keep the current block's
// transform (an even buffer's is never needed: the next buffer is odd).
void ReceiveChain::prepareSpectrum(const ComplexD* bins, bool even) {
    if (!even) {
        std::memcpy(previousInputSpectrum, bins, sizeof previousInputSpectrum);
        return;
    }
    spectrumOfTwoBlocks(previousInputSpectrum, bins, spectrum.bins);
}

// Shown: the last and the current output block, windowed as the input spectrum's blocks
// are (the display frame takes its transform). The current block is kept.
void ReceiveChain::prepareOutputSpectrum(bool shown) {
    if (shown) windowTwoBlocks(previousOutput, out, window, outputSignal);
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
// fixed scale), in C-QUAM the stereo control signal. With the AGC off the same signal is
// only measured, so the level trace and its log go on whatever the AGC mode.
void ReceiveChain::controlGain(int mode) {
    const int agcMode = params_.current().agcMode;
    const double* control = mode == kModeCquam ? demodulator.control : mode == kModeFm ? aux : out;
    if (agcMode == kAgcOff) {
        gainControl.gain = 1.0;
        gainControl.MeasureLevel(control, mode == kModeCquam);
    } else if (mode == kModeCquam) {
        gainControl.AgcStereo(aux, out, demodulator.control, agcMode, mode);
    } else {
        gainControl.AgcMono(mode == kModeFm ? aux : out, agcMode, mode);
    }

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
