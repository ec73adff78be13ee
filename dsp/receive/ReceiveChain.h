#pragma once
// The receive processing of one captured buffer (2048 stereo frames of 16-bit I/Q):
// I/Q correction, in-band data decoding for the link, the test signals or the wave
// player's file in place of the input, DC removal, I/Q recording, overload detection and
// noise blanking, the input spectrum for the panadapter and the waterfall, fast
// convolution (4096-point transforms, overlap-add) with the tuning shift and the filter
// mask, demodulation, the output spectrum, gain control and conditioning, the audio
// queues and the auxiliary-window feeds.
//
// The chain owns the whole receive state; the audio input thread is the only caller of
// ProcessBuffer. The main thread may change `processingOn`, `referenceMode` and the noise
// reduction at any time through their setters; `displaySkip` belongs to the audio input
// thread.

#include <cstdint>
#include <memory>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"
#include "dsp/Demodulator.h"
#include "dsp/GainControl.h"
#include "dsp/ImageCorrection.h"
#include "dsp/NoiseReduction.h"
#include "dsp/receive/FeedRecords.h"
#include "dsp/receive/InbandDataReceiver.h"
#include "dsp/receive/IqInputCorrection.h"
#include "dsp/receive/ReceivePorts.h"
#include "dsp/receive/ReferenceSignals.h"

namespace kv {

class FrontPanel;

inline constexpr int32_t kQueueHighWater = 74751;  // left-queue values above which a block is dropped

class ReceiveChain {
public:
    ReceiveChain(FrontPanel& panel, const ReceivePorts& ports);
    ReceiveChain(const ReceiveChain&) = delete;
    ReceiveChain& operator=(const ReceiveChain&) = delete;

    // Processes one buffer: `capture` holds 2048 interleaved stereo frames (L = I, R = Q).
    void ProcessBuffer(const int16_t* capture);

    // Flags changed from other threads.
    void setProcessingOn(bool on);
    bool processingOn() const;
    void setDisplaySkip(bool skip);
    bool displaySkip() const;
    void setReferenceMode(int32_t mode);  // 0 off, 1 reference input, 2 reference output
    int32_t referenceMode() const;
    // Noise reduction on or off, and its strength 0..1 (see NoiseReduction).
    void setNoiseReduction(bool on, double strength);
    bool noiseReductionOn() const;

    // Capture start: the in-band data receiver's level average starts again from 0.
    void resetDataLevel() { dataReceiver_.resetLevel(); }

    ReceivePorts& ports() { return ports_; }

    // --- State, readable by tests and benchmarks ---
    uint32_t bufferCount = 0;
    double previousInput = 0.0;      // the one-sample I/Q delay's stored value
    double dcI = 0.0, dcQ = 0.0;     // input DC estimates
    double window[kBlockSize];       // rising half of a 4096-point Hann window, peak 2
    ComplexD previousInputBlock[kBlockSize];
    SpectrumFeed spectrum;           // last even buffer's input spectrum and extremes
    ComplexD overlapTail[kBlockSize];
    double previousOutput[kBlockSize];
    ReferenceInput referenceInput;
    ReferenceTone referenceTone;
    int32_t decimationCounter = 0;
    int32_t decimationIndex = 0;
    OutputWaterfallFeed decimation;
    ScopeFeed scope;
    InbandDataReceiver& dataReceiver() { return dataReceiver_; }
    Demodulator demodulator;
    GainControl gainControl;
    std::unique_ptr<ImageCorrection> imageCorrection;
    NoiseReduction noiseReduction;

    // Working blocks of the current buffer.
    ComplexD iq[kFftSize];           // corrected input, zero padded
    ComplexD filtered[kFftSize];     // shifted and masked spectrum, then its inverse
    ComplexD y[kBlockSize];          // output of the overlap-add
    double out[kBlockSize];
    double aux[kBlockSize];
    ComplexD outputSpectrum[kFftSize];

private:
    IqCorrection correction() const;
    void decodeInbandData(int32_t sampleRate);
    void playFromFile();
    void removeDc();
    void recordIq();
    void prepareSpectrum(bool even);
    void prepareOutputSpectrum();
    void feedOutputWaterfall(int32_t sampleRate);
    void controlGain(int mode);
    void queueAudio(int mode);
    void feedWindows();
    void reduceNoise(int mode, int32_t sampleRate);
    bool wants(FeedKind kind) const;

    FrontPanel& panel_;
    ReceivePorts ports_;
    InbandDataReceiver dataReceiver_;
    int32_t dataRate_ = 0;           // sample rate the data receiver is timed for

    uint8_t processingOn_ = 1;
    uint8_t displaySkip_ = 0;
    int32_t referenceMode_ = 0;
    uint8_t noiseReductionOn_ = 0;
    double noiseReductionStrength_ = NoiseReduction::kDefaultStrength;
    bool noiseReductionRan_ = false;  // audio input thread: on at the last buffer
};

} // namespace kv
