#pragma once
// The audio input thread: captures the I/Q signal from the selected sound input device and
// runs the receive chain on every completed capture buffer, under its lock.
//
// Locks: `lock` is held by the worker while it processes buffers and by the main thread
// while it starts, stops or replaces the capture set. Nothing the worker calls under the
// lock waits for another thread: the receiver parameters come from a triple buffer, the
// feeds of the auxiliary windows go to a FeedSink that copies and returns, the display
// frames to a DisplayMailbox that never waits. Nothing another thread calls while it holds
// a lock of its own takes `lock`: the link's post-tuning reset is a request the next
// buffer carries out, and publishing parameters takes only the triple buffer's writer lock.

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/ActiveObject.h"
#include "audio/Recorder.h"
#include "dsp/receive/ReceiveChain.h"
#include "dsp/receive/ReceivePorts.h"
#include "dsp/receive/ReceiverParams.h"
#include "platform/core/AutoResetEvent.h"
#include "platform/core/CriticalSection.h"
#include "platform/core/Outcome.h"

namespace kv {

class Window;
class fifo_sample;

class AudioIn : public ActiveObject {
public:
    static constexpr int kFramesPerBuffer = 2048;

    // The queues are the main controller's; `iqFile` is the wave player's file (may be
    // null until the recording side exists). `params`: the receiver parameters to start
    // with.
    AudioIn(const Window* mainWindow, const ReceiverParams& params, fifo_sample* leftQueue,
            fifo_sample* rightQueue, IqFileSource* iqFile = nullptr);
    ~AudioIn() override;

    // Starts capturing; a failure carries the capture set's message box.
    Outcome Start(SoundDeviceChoice& devices);
    void Stop();
    // A new capture set for the sample rate last published, restarted when the old one ran.
    // Fails when the replacement failed (the exception's box) or the restart failed (the
    // capture set's box), with the boxes in that order.
    Outcome Restart(SoundDeviceChoice& devices);

    void SetReferenceMode(int32_t mode) { chain_->setReferenceMode(mode); }
    void DisableProcessing() { chain_->setProcessingOn(false); }
    void EnableProcessing() { chain_->setProcessingOn(true); }

    // Called by the link after every tuning command: the decoder hunts for a fresh reply
    // and the two 4096-point working blocks start from zero, with the next buffer. Any
    // thread; it never waits.
    void PostTuningReset();

    // GUI thread: the receiver parameters the chain works with from the next buffer on.
    void publishParams(const ReceiverParams& params);

    // Connections that other parts of the program fill in (each may stay null).
    void setLink(ReceivedByteSink* link);
    void setIqRecorder(IqRecordSink* recorder);
    void setFeedSink(FeedSink* feeds);
    void setDisplaySink(DisplayMailbox* display);
    // Every captured buffer, after the chain, to the web listeners (null: none).
    void setCaptureTap(CaptureTap* tap);

    // One capture buffer: the processing of the current (done) buffer. Worker thread only,
    // with the lock held.
    void ProcessBuffer();

    ReceiveChain& chain() { return *chain_; }
    const RecorderM16* captureSet() const { return capture_.get(); }
    CriticalSection& lock() { return lock_; }

protected:
    void InitThread() override {}
    void Run() override;
    void FlushThread() override { wake_.set(); }

private:
    // fifo_sample behind the chain's queue port.
    class QueuePort final : public SampleQueue {
    public:
        explicit QueuePort(fifo_sample* queue) : queue_(queue) {}
        int32_t queuedCount() const override;
        void put(const double* values, int count) override;
    private:
        fifo_sample* queue_;
    };

    [[maybe_unused]] const Window* mainWindow_;  // the main window; boxes are shown by the application
    QueuePort leftPort_;
    QueuePort rightPort_;
    IqFileSource* iqFile_;
    CriticalSection lock_;
    AutoResetEvent wake_;
    std::unique_ptr<RecorderM16> capture_;
    std::unique_ptr<ReceiveChain> chain_;
    CaptureTap* tap_ = nullptr;
    std::atomic<int32_t> publishedRate_;
    int16_t frames_[2 * kFramesPerBuffer] = {};
};

} // namespace kv
