#include "dsp/receive/ReceiveChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/Fft.h"
#include "dsp/Modes.h"
#include "dsp/ReceiveFilter.h"
#include "panel/FrontPanel.h"
#include "settings/RelaxedAccess.h"
#include "settings/SettingsRecord.h"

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

ReceiveChain::ReceiveChain(FrontPanel& panel, const ReceivePorts& ports)
    : imageCorrection(std::make_unique<ImageCorrection>()), panel_(panel), ports_(ports) {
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

void ReceiveChain::setProcessingOn(bool on) { relaxedStore(processingOn_, on ? 1 : 0); }
bool ReceiveChain::processingOn() const { return relaxedLoad(processingOn_) != 0; }
void ReceiveChain::setDisplaySkip(bool skip) { relaxedStore(displaySkip_, skip ? 1 : 0); }
bool ReceiveChain::displaySkip() const { return relaxedLoad(displaySkip_) != 0; }
void ReceiveChain::setReferenceMode(int32_t mode) { relaxedStore(referenceMode_, mode); }
int32_t ReceiveChain::referenceMode() const { return relaxedLoad(referenceMode_); }

bool ReceiveChain::wants(FeedKind kind) const {
    return ports_.feeds != nullptr && ports_.feeds->wantsFeed(kind);
}

void ReceiveChain::ProcessBuffer(const int16_t* capture) {
    const int32_t fs = relaxedLoad(settings.sampleRate);
    const int mode = relaxedLoad(settings.mode);
    const bool autoIq = relaxedLoad(settings.autoIqBalance) != 0;
    const bool skipDrawing = displaySkip();

    // Processing off: only an empty panadapter and filter box.
    if (!processingOn()) {
        std::memset(&spectrum, 0, sizeof spectrum);
        panel_.drawPanadapter(spectrum.bins, gainControl.overloadState,
                              static_cast<int32_t>(gainControl.peak),
                              demodulator.frequencyAccumulator);
        panel_.drawOutputSpectrum(spectrum.bins, 10.0, 0.0);
        return;
    }

    std::memset(iq, 0, sizeof iq);  // the upper half stays zero: zero padding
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

    gainControl.DetectOverload(iq, relaxedLoad(settings.txMute) == 1);
    if (relaxedLoad(settings.noiseBlanker) != 0) gainControl.NoiseBlank(iq);
    if (!skipDrawing && (relaxedLoad(settings.auxIqXY) != 0 || relaxedLoad(settings.auxIqTime) != 0))
        panel_.drawIqDisplay(iq);

    // Input spectrum for the panadapter and the waterfall, on even buffers.
    const bool even = bufferCount % 2 == 0;
    prepareSpectrum(even);
    if (even && autoIq) imageCorrection->ApplyImageCorrection(spectrum.bins, 1);
    if (even && !skipDrawing)
        panel_.drawPanadapter(spectrum.bins, gainControl.overloadState,
                              static_cast<int32_t>(gainControl.peak),
                              demodulator.frequencyAccumulator);

    // Fast convolution: transform, correct the image, shift the tuned frequency to bin 0
    // and mask, transform back, add the tail of the last block.
    fft(kFftPower, kForward, iq);
    if (autoIq) {
        imageCorrection->UpdateImageCorrection(iq);
        imageCorrection->ApplyImageCorrection(iq, 2);
    }
    ShiftAndMask(panel_.filter, mode, fs, iq, filtered);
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

    if (!even && !skipDrawing) {
        fft(kFftPower, kForward, outputSpectrum);
        panel_.drawOutputSpectrum(outputSpectrum, 20.0 * gainControl.gain, gainControl.blockNorm);
        if (mode == kModeCquam) panel_.drawPolarScope(demodulator.vectorPoints);
    }

    if (!referenceOutput || relaxedLoad(settings.agcMode) == kAgcOff) controlGain(mode);
    gainControl.ConditionOutput(out, aux, mode);
    queueAudio(mode);
    feedWindows();
}

IqCorrection ReceiveChain::correction() const {
    return {relaxedLoad(settings.iqSampleDelay), relaxedLoad(settings.iqGain),
            relaxedLoad(settings.iqPhaseDeg)};
}

void ReceiveChain::decodeInbandData(int32_t sampleRate) {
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

// I <- I - d; d <- d + (new I) / 60, written as d <- d 59/60 + I/60 so that the estimate's
// update is one multiply-add per sample.
void ReceiveChain::removeDc() {
    constexpr double kNew = 1.0 / 60.0;
    constexpr double kKeep = 1.0 - kNew;
    for (int n = 0; n < kBlockSize; ++n) {
        const double i = iq[n].re, q = iq[n].im;
        iq[n].re = i - dcI;
        iq[n].im = q - dcQ;
        dcI = dcI * kKeep + i * kNew;
        dcQ = dcQ * kKeep + q * kNew;
    }
}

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
    const int32_t factor = outputDecimationFactor(sampleRate, relaxedLoad(settings.bandwidthHz));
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
    const int agcMode = relaxedLoad(settings.agcMode);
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
                                  gainControl.levelReport(relaxedLoad(panel_.ifGainRefDb)),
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
