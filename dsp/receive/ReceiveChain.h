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
// ProcessBuffer. It reads the receiver's settings only from the ReceiverParams record that
// the GUI thread publishes (taken once at the start of every buffer) and it draws nothing:
// what the live displays show goes to the display mailbox once per buffer. The GUI thread
// may change `processingOn` and `referenceMode` at any time and ask for the post-tuning
// reset, which the next buffer carries out; `displaySkip` belongs to the audio input
// thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"
#include "dsp/Demodulator.h"
#include "dsp/GainControl.h"
#include "dsp/ImageCorrection.h"
#include "dsp/NoiseReduction.h"
#include "dsp/ReceiveFilter.h"
#include "dsp/receive/DisplayFrame.h"
#include "dsp/receive/FeedRecords.h"
#include "dsp/receive/InbandDataReceiver.h"
#include "dsp/receive/IqInputCorrection.h"
#include "dsp/receive/LatestValue.h"
#include "dsp/receive/ReceivePorts.h"
#include "dsp/receive/ReceiverParams.h"
#include "dsp/receive/ReferenceSignals.h"

namespace kv {

inline constexpr int32_t kQueueHighWater = 74751;  // left-queue values above which a block is dropped

class ReceiveChain {
public:
    explicit ReceiveChain(const ReceivePorts& ports);
    ReceiveChain(const ReceiveChain&) = delete;
    ReceiveChain& operator=(const ReceiveChain&) = delete;

    // Processes one buffer: `capture` holds 2048 interleaved stereo frames (L = I, R = Q).
    void ProcessBuffer(const int16_t* capture);
    // Processes one buffer from its block's transform made by the capture's CaptureSpectrum
    // (4096 bins): what ProcessBuffer does from the transform on. The steps before it are
    // the capture's; this chain makes no input spectrum and no display frame.
    void ProcessSpectrum(const ComplexD* bins);

    // Switched on, the noise reduction is heard (faded in along one buffer) this many
    // buffers after the first buffer it runs on; switched off, one buffer after.
    static constexpr int kNoiseReductionSettleBuffers = 8;  // 0.34 s at 48000 Hz

    // Flags changed from other threads.
    void setProcessingOn(bool on);
    bool processingOn() const;
    void setDisplaySkip(bool skip);
    bool displaySkip() const;
    void setReferenceMode(int32_t mode);  // 0 off, 1 reference input, 2 reference output
    int32_t referenceMode() const;

    // Capture start: the in-band data receiver's level average starts again from 0.
    void resetDataLevel() { dataReceiver_.resetLevel(); }

    // Any thread: after a tuning command the data decoder hunts for a fresh reply and the
    // two 4096-point working blocks start from zero, at the start of the next buffer.
    void requestTuningReset() { tuningResetRequested_.store(true, std::memory_order_release); }

    // GUI thread: the receiver parameters from the next buffer on.
    void publishParams(const ReceiverParams& params) { params_.publish(params); }
    // Capture thread: the parameters the current buffer works with.
    const ReceiverParams& params() const { return params_.current(); }

    // Capture thread: buffers whose state held a value that is not a finite number and
    // were started again from rest.
    uint32_t stateResets() const { return stateResets_; }

    ReceivePorts& ports() { return ports_; }

    // --- State, readable by tests and benchmarks ---
    uint32_t bufferCount = 0;
    double previousInput = 0.0;      // the one-sample I/Q delay's stored value
    double dcI = 0.0, dcQ = 0.0;     // input DC estimates
    double window[kBlockSize];       // 1 - cos(2 pi j / 2048): one hump per block, peak 2
    ComplexD previousInputSpectrum[kFftSize]; // the last block's zero-padded transform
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
    ReceiveFilter filter;            // tuning and filter response of the parameters, shift state

    // Working blocks of the current buffer.
    ComplexD iq[kFftSize];           // corrected input; the upper half stands for zero padding
    ComplexD filtered[kFftSize];     // shifted and masked spectrum
    ComplexD y[kBlockSize];          // output of the overlap-add
    double out[kBlockSize];
    double aux[kBlockSize];
    double outputSignal[kFftSize];   // windowed output of the last two blocks, when shown

private:
    void takeParams();
    void carryOutTuningReset(int32_t sampleRate);
    bool stateIsFinite() const;
    void restartFromRest();
    void showProcessingOff();
    uint32_t nextFrame();
    IqCorrection correction() const;
    void decodeInbandData(int32_t sampleRate);
    void playFromFile();
    void removeDc();
    void recordIq();
    void findExtremes();
    void prepareSpectrum(const ComplexD* bins, bool even);
    struct OutputLevel {  // the output level a display frame shows
        double agcGain = 0.0, signalLevel = 0.0;
        uint32_t generation = 0;
    };
    OutputLevel continueFromSpectrum(const ComplexD* bins, bool spectrumMade, bool outputShown);
    void prepareOutputSpectrum(bool shown);
    void feedOutputWaterfall(int32_t sampleRate);
    void controlGain(int mode);
    void queueAudio(int mode);
    void feedWindows();
    void reduceNoise(int mode, int32_t sampleRate);
    void transformBack();
    bool wants(FeedKind kind) const;

    LatestValue<ReceiverParams> params_;
    ReceivePorts ports_;
    InbandDataReceiver dataReceiver_;
    int32_t dataRate_ = 0;           // sample rate the data receiver is timed for
    static constexpr uint32_t kBlocksToSettle = 3;  // blocks under one generation before its level counts
    // Blocks after a tuning command before the captured samples are of the new LO: the
    // command waits behind the link's 8 queued playback buffers and takes about one block to
    // send, and the capture still holds up to 8 buffers recorded before it took effect, one
    // of them in part.
    static constexpr uint32_t kBlocksAfterRetune = 8 + 1 + 8 + 1;
    uint32_t blocksSinceRetune_ = kBlocksAfterRetune;
    uint32_t lastBlockGeneration_ = 0;  // parameters' generation of the last processed block
    uint32_t blocksUnderGeneration_ = 0; // blocks processed under it in a row, that one included
    uint32_t levelGeneration_ = 0;      // the newest generation gainControl.blockNorm belongs to wholly

    std::atomic<bool> processingOn_{true};
    std::atomic<bool> displaySkip_{false};
    std::atomic<int32_t> referenceMode_{0};
    std::atomic<bool> tuningResetRequested_{false};
    uint32_t frameNumber_ = 0;       // display frames made, the stamp of the newest
    uint32_t stateResets_ = 0;
    // Whether the output's stream is the one with the noise reduction, and where a switch
    // to the other stream is: that stream starting (its tail only), or faded into along
    // this buffer; the spectrum without the reduction, the other stream's tail and output.
    enum class NoiseReductionSwitch { None, Starting, Fading };
    bool noiseReductionOn_ = false;
    NoiseReductionSwitch noiseReductionSwitch_ = NoiseReductionSwitch::None;
    int buffersToFade_ = 0;  // while starting, buffers left before the fade
    ComplexD unreduced_[kFftSize];
    ComplexD otherTail_[kBlockSize] = {};
    ComplexD otherY_[kBlockSize];
};

} // namespace kv
