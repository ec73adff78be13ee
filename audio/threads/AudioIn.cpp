#include "audio/threads/AudioIn.h"

#include <cstring>
#include <string>

#include "audio/BufferCursor.h"
#include "audio/ThreadTrace.h"
#include "audio/fifo_sample.h"
#include "platform/core/WinException.h"

namespace kv {

namespace {
// The device hands over a quarter block per callback and holds one block, so that each
// block goes on to the chain within a few milliseconds of its last frame (a larger device
// buffer delays the frames through the sound server as well).
constexpr StreamBuffering kCaptureBuffering{AudioIn::kFramesPerBuffer / 4, AudioIn::kFramesPerBuffer};
} // namespace

int32_t AudioIn::QueuePort::queuedCount() const { return queue_->queuedSnapshot(); }
void AudioIn::QueuePort::put(const double* values, int count) { queue_->put(values, count); }

AudioIn::AudioIn(const Window* mainWindow, const ReceiverParams& params, fifo_sample* leftQueue,
                 fifo_sample* rightQueue, IqFileSource* iqFile)
    : mainWindow_(mainWindow), leftPort_(leftQueue), rightPort_(rightQueue), iqFile_(iqFile),
      publishedRate_(params.sampleRate) {
    capture_ = std::make_unique<RecorderM16>(kFramesPerBuffer, params.sampleRate);
    capture_->setBuffering(kCaptureBuffering);
    ReceivePorts ports;
    ports.leftQueue = leftQueue != nullptr ? &leftPort_ : nullptr;
    ports.rightQueue = rightQueue != nullptr ? &rightPort_ : nullptr;
    ports.player = iqFile;
    chain_ = std::make_unique<ReceiveChain>(ports);
    chain_->publishParams(params);
    Resume();  // the worker waits for the wake event until capture starts
    traceAudio(" ai0\n");
}

AudioIn::~AudioIn() {
    traceAudio(" ai3\n");
    {
        CriticalSection::Hold hold(lock_);
        if (capture_) capture_->Stop();
    }
    if (iqFile_ != nullptr) iqFile_->closeFile();
    Kill();
    Reap();  // the worker must be gone before the capture set and the chain
}

Outcome AudioIn::Start(SoundDeviceChoice& devices) {
    traceAudio(" ai1\n");
    CriticalSection::Hold hold(lock_);
    chain_->resetDataLevel();
    if (!capture_) return Outcome::failure();
    capture_->setSampleRate(publishedRate_.load(std::memory_order_relaxed));
    return capture_->Start(wake_, devices);
}

// The capture set is stopped under the lock: a worker still inside NextBuffer would
// otherwise hand a buffer to a device that is being closed.
void AudioIn::Stop() {
    traceAudio(" ai3\n");
    {
        CriticalSection::Hold hold(lock_);
        if (capture_) capture_->Stop();
    }
    if (iqFile_ != nullptr) iqFile_->closeFile();
}

Outcome AudioIn::Restart(SoundDeviceChoice& devices) {
    CriticalSection::Hold hold(lock_);
    const bool wasActive = capture_ && capture_->isActive();
    if (wasActive) capture_->Stop();
    Outcome outcome;
    try {
        replaceRecorder(capture_, kFramesPerBuffer, publishedRate_.load(std::memory_order_relaxed));
    } catch (const WinException& e) {
        outcome.fail(exceptionNotice(&e));
    } catch (...) {
        outcome.fail(exceptionNotice(nullptr));
    }
    if (capture_) capture_->setBuffering(kCaptureBuffering);
    if (wasActive && capture_) {
        capture_->setSampleRate(publishedRate_.load(std::memory_order_relaxed));
        outcome.merge(capture_->Start(wake_, devices));
    }
    return outcome;
}

void AudioIn::PostTuningReset() { chain_->requestTuningReset(); }

void AudioIn::publishParams(const ReceiverParams& params) {
    publishedRate_.store(params.sampleRate, std::memory_order_relaxed);
    chain_->publishParams(params);
}

void AudioIn::setLink(ReceivedByteSink* link) {
    CriticalSection::Hold hold(lock_);
    chain_->ports().link = link;
}

void AudioIn::setIqRecorder(IqRecordSink* recorder) {
    CriticalSection::Hold hold(lock_);
    chain_->ports().recorder = recorder;
}

void AudioIn::setFeedSink(FeedSink* feeds) {
    CriticalSection::Hold hold(lock_);
    chain_->ports().feeds = feeds;
}

void AudioIn::setDisplaySink(DisplayMailbox* display) {
    CriticalSection::Hold hold(lock_);
    chain_->ports().display = display;
}

void AudioIn::setCaptureTap(CaptureTap* tap) {
    CriticalSection::Hold hold(lock_);
    tap_ = tap;
}

void AudioIn::ProcessBuffer() {
    // The buffer stays readable after NextBuffer hands the one before it back.
    const BufferCursor<RecorderM16> cursor(*capture_);
    capture_->NextBuffer();
    for (int i = 0; i < 2 * kFramesPerBuffer; ++i)
        frames_[i] = static_cast<int16_t>(cursor.GetSample(i));
    chain_->ProcessBuffer(frames_);
    if (tap_) tap_->captured(frames_, kFramesPerBuffer, chain_->params());
}

// Buffers that queued up while the worker was busy are caught up without panel drawing:
// the second and later buffers of one wake-up, and the first buffer of the wake-up after
// such a run.
void AudioIn::Run() {
    serveUntilDying(wake_, lock_, [this] {
        int handled = 0;
        // A stopped set's buffers come back done as well, partly filled: they are dropped.
        while (capture_ && capture_->isActive() && capture_->IsBufferDone()) {
            if (handled >= 1) chain_->setDisplaySkip(true);
            ProcessBuffer();
            ++handled;
            chain_->setDisplaySkip(handled != 1);
        }
    });
}

} // namespace kv
