#pragma once
// The audio output thread: refills every completed playback buffer of the selected sound
// output from the two sample queues, with the output gain, clipping to 16 bits, silence on
// underrun and a bounded queue latency, and hands the played audio to the output recorder.
// The mode and the output level come from the receiver parameters the GUI thread publishes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "audio/ActiveObject.h"
#include "audio/Player.h"
#include "audio/threads/OutputBlock.h"
#include "dsp/receive/ReceiverParams.h"
#include "platform/core/AutoResetEvent.h"
#include "platform/core/CriticalSection.h"
#include "platform/core/Outcome.h"

namespace kv {

class FrontPanel;
class Window;
class fifo_sample;
class UdpAudioSender;

// The demodulated-output recorder: the played audio, after gain and clipping.
class OutputRecordSink {
public:
    virtual ~OutputRecordSink() = default;
    // True while output recording is on and the recorder window exists.
    virtual bool isRecording() const = 0;
    // Every 64th buffer: the recorder window comes to the foreground (no wait).
    virtual void bringToFront() = 0;
    // One block of interleaved 16-bit stereo frames (frames * 4 bytes).
    virtual void writeFrames(const int16_t* stereo, int frames) = 0;
};

class AudioOut : public ActiveObject {
public:
    static constexpr int kFramesPerBuffer = 2048;

    AudioOut(const Window* mainWindow, FrontPanel* panel, fifo_sample* leftQueue,
             fifo_sample* rightQueue);
    ~AudioOut() override;

    // Opens the playback set on OUT 1 or OUT 2; a failure carries the playback set's box.
    Outcome Start(SoundDeviceChoice& devices);
    void Stop();
    // A new playback set for the sample rate last published, reopened when the old one
    // was open. Fails when the replacement failed (the exception's box) or the reopening
    // failed (the playback set's box), with the boxes in that order.
    Outcome Restart(SoundDeviceChoice& devices);

    // GUI thread: the mode, the output level and the sample rate from the next buffer on.
    void publishParams(const ReceiverParams& params);
    // GUI thread: the "latency" setting (ms) from the next Start or Restart on.
    void setLatency(int milliseconds);
    // GUI thread: OUT 1 (0) or OUT 2 (1) and the volume 0..1 the speakers are set to, from
    // the next Start or Restart on.
    void setOutput(int32_t output, double volume);

    // What the output side has seen since the last Start or Restart.
    struct Figures {
        OutputDepth depth;            // in use
        int64_t buffers = 0;          // handled
        int64_t underruns = 0;        // played as silence once audio had begun
        int64_t discarded = 0;        // blocks dropped by the latency limit
        double queuedAfterTake = 0;   // mean right-queue values left waiting by a take
        int64_t deviceSilence = 0;    // frames the device played with no buffer queued
        double deviceSeconds = 0;     // what the device holds beyond the queued buffers
        int64_t deviceXruns = 0;      // times the device itself ran dry
        int64_t leastAhead = -1;      // least frames the device still had when a block came
                                      // (after the first; -1: none came): the lead left unused
    };
    Figures figures();

    void setOutputRecorder(OutputRecordSink* recorder);
    // The played audio also goes to `sender` (null: nowhere); it never blocks this thread.
    void setAudioSender(UdpAudioSender* sender);

    // The volume fraction (0..1) last set through the mixer volume control.
    void setVolume(double fraction);
    double volume() const;

    // Refills the current (done) playback buffer. Worker thread only, with the lock held.
    void ProcessOutputBuffer();

    int32_t bufferCount() const;
    const PlayerM16* playbackSet() const { return player_.get(); }
    PlayerM16* playbackSet() { return player_.get(); }
    CriticalSection& lock() { return lock_; }

protected:
    void InitThread() override {}
    void Run() override;
    void FlushThread() override { wake_.set(); }

private:
    [[maybe_unused]] const Window* mainWindow_;  // the main window; boxes are shown by the application
    [[maybe_unused]] FrontPanel* panel_;  // peer of the output (the panel reaches the output, not back)
    fifo_sample* left_;
    fifo_sample* right_;
    OutputRecordSink* recorder_ = nullptr;
    UdpAudioSender* sender_ = nullptr;
    CriticalSection lock_;
    AutoResetEvent wake_;
    std::unique_ptr<PlayerM16> player_;
    int32_t bufferCount_ = 0;
    std::atomic<int> latencyMs_{kDefaultOutputLatencyMs};
    std::atomic<int32_t> output_{0};   // OUT 1
    std::atomic<double> speakerVolume_{0.5};
    OutputDepth depth_;
    BacklogWatch backlog_;
    int64_t discarded_ = 0;
    int64_t taken_ = 0;
    int64_t leastAhead_ = -1;
    double queuedAfterTakeSum_ = 0;
    // Under the lock: the depth for the set that is about to open, and fresh figures.
    void prepareOpen();
    // Under the lock: the current buffer is done but its block is not queued yet and may
    // still come in time (waitForBlock).
    bool blockIsDue();
    // Under the lock, before audio has begun: true when the first block is queued; the
    // device then drops the silence queued ahead and plays the block the lead after now,
    // so that every start finds the same phase between capture and playback.
    bool firstBlockCame();
    static constexpr int kLookAgainMs = 1;
    double volume_ = 0.0;
    std::atomic<int32_t> mode_{ReceiverParams{}.mode};
    std::atomic<int32_t> outputLevel_{ReceiverParams{}.outputLevel};
    std::atomic<int32_t> sampleRate_{ReceiverParams{}.sampleRate};
    double L_[kFramesPerBuffer] = {};
    double R_[kFramesPerBuffer] = {};
    int16_t frames_[2 * kFramesPerBuffer] = {};
};

} // namespace kv
