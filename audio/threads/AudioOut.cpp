/*
 * Keeps a playback device fed from two sample queues on a worker thread. Callers open, close or
 * replace the playback set under the lock, and prepareOpen derives the buffer depth and clears the
 * running figures each time. The worker sleeps on the wake event, then refills finished buffers
 * under the same lock: a block from the queues or silence, gain, 16-bit frames, recorder, device,
 * network sender, and last the trimming of a backlog. Settings arrive through atomics, so
 * publishing them never waits for a buffer in progress.
 */
#include "audio/threads/AudioOut.h"


#include "audio/BufferCursor.h"
#include "audio/ThreadTrace.h"
#include "audio/UdpAudioSender.h"
#include "audio/fifo_sample.h"
#include "audio/threads/OutputBlock.h"
#include "platform/core/WinException.h"

namespace kv {

AudioOut::AudioOut(const Window* mainWindow, FrontPanel* panel, fifo_sample* leftQueue,
                   fifo_sample* rightQueue)
    : mainWindow_(mainWindow), panel_(panel), left_(leftQueue), right_(rightQueue) {
    player_ = std::make_unique<PlayerM16>(kFramesPerBuffer, sampleRate_.load(std::memory_order_relaxed));
    Resume();  // the worker waits for the wake event until the set is opened
}

// The lock is released before Reap: a worker waiting for it could otherwise never finish, and Reap
// would wait for ever.
AudioOut::~AudioOut() {
    {
        CriticalSection::Hold hold(lock_);
        if (player_) player_->Close();
    }
    traceAudio(" ao2\n");
    Kill();
    Reap();  // the worker must be gone before the playback set and the sample blocks
}

Outcome AudioOut::Start(SoundDeviceChoice& devices) {
    traceAudio(" ao1\n");
    CriticalSection::Hold hold(lock_);
    if (!player_) return Outcome::failure();
    prepareOpen();
    return player_->Open(wake_, false, devices);
}

// Closed under the lock: a worker still inside NextBuffer would otherwise queue a buffer
// on a device that is being closed.
void AudioOut::Stop() {
    {
        CriticalSection::Hold hold(lock_);
        if (player_) player_->Close();
    }
    traceAudio(" ao2\n");
}

// The lock is held from the close to the reopening, so the worker never meets a half-replaced set.
// A failed replacement is recorded first and the reopening merged after it, which gives the order
// of the boxes.
Outcome AudioOut::Restart(SoundDeviceChoice& devices) {
    CriticalSection::Hold hold(lock_);
    const bool wasActive = player_ && player_->isActive();
    if (wasActive) player_->Close();
    Outcome outcome;
    try {
        replacePlayer(player_, kFramesPerBuffer, sampleRate_.load(std::memory_order_relaxed));
    } catch (const WinException& e) {
        outcome.fail(exceptionNotice(&e));
    } catch (...) {
        outcome.fail(exceptionNotice(nullptr));
    }
    if (player_) prepareOpen();
    if (wasActive && player_) outcome.merge(player_->Open(wake_, false, devices));
    return outcome;
}

// Must run before Open, which works with the values set here. At 128 ms and 48000 Hz the time is
// 6144 frames: three queued buffers, a take from 2048 values, a limit of 8192 and a lead of 4096
// frames, about 85 ms.
void AudioOut::prepareOpen() {
    depth_ = outputDepthFor(latencyMs_.load(std::memory_order_relaxed), sampleRate_.load(std::memory_order_relaxed));
    // The device holds one block beyond the queued buffers and takes a quarter block per
    // callback: a block that is ready goes to the device within a few milliseconds.
    player_->setBuffering(depth_.queuedBuffers, StreamBuffering{kFramesPerBuffer / 4, kFramesPerBuffer / 2});
    player_->setSampleRate(sampleRate_.load(std::memory_order_relaxed));
    player_->setOutput(output_.load(std::memory_order_relaxed), speakerVolume_.load(std::memory_order_relaxed));
    backlog_ = BacklogWatch();
    // Zero in taken_ also puts Run back into its state before the first block, where silence plays
    // without waiting and firstBlockCame is asked.
    discarded_ = taken_ = 0;
    leastAhead_ = -1;
    queuedAfterTakeSum_ = 0;
}

void AudioOut::setLatency(int milliseconds) { latencyMs_.store(milliseconds, std::memory_order_relaxed); }

void AudioOut::setOutput(int32_t output, double volume) {
    output_.store(output, std::memory_order_relaxed);
    speakerVolume_.store(volume, std::memory_order_relaxed);
}

AudioOut::Figures AudioOut::figures() {
    CriticalSection::Hold hold(lock_);
    Figures f;
    f.depth = depth_;
    f.buffers = bufferCount_;
    f.underruns = backlog_.underruns();
    f.discarded = discarded_;
    f.leastAhead = leastAhead_;
    f.queuedAfterTake = taken_ > 0 ? queuedAfterTakeSum_ / static_cast<double>(taken_) : 0.0;
    if (player_ && player_->stream() != nullptr) {
        f.deviceSilence = player_->stream()->lostFrames();
        f.deviceSeconds = player_->stream()->deviceLatencySeconds();
        f.deviceXruns = player_->stream()->deviceXruns();
    }
    return f;
}

// Once this returns, the worker is no longer inside a call to the previous recorder, because it
// uses the pointer only under the lock.
void AudioOut::setOutputRecorder(OutputRecordSink* recorder) {
    CriticalSection::Hold hold(lock_);
    recorder_ = recorder;
}

void AudioOut::setAudioSender(UdpAudioSender* sender) {
    CriticalSection::Hold hold(lock_);
    sender_ = sender;
}

// The mode and level are read for every buffer; the rate is only read when a set is prepared or
// replaced.
void AudioOut::publishParams(const ReceiverParams& params) {
    mode_.store(params.mode, std::memory_order_relaxed);
    outputLevel_.store(params.outputLevel, std::memory_order_relaxed);
    sampleRate_.store(params.sampleRate, std::memory_order_relaxed);
}

void AudioOut::setVolume(double fraction) {
    std::atomic_ref<double>(volume_).store(fraction, std::memory_order_relaxed);
}
// volume_ is a plain double, so access from several threads has to go through atomic_ref, which
// needs a non-const object; hence the cast.
double AudioOut::volume() const {
    return std::atomic_ref<double>(const_cast<double&>(volume_)).load(std::memory_order_relaxed);
}
int32_t AudioOut::bufferCount() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(bufferCount_)).load(std::memory_order_relaxed);
}

void AudioOut::ProcessOutputBuffer() {
    // The buffer is filled first and re-queued after (the device may read a queued buffer at
    // once); seven buffers play before it.
    const BufferCursor<PlayerM16> cursor(*player_);
    std::atomic_ref<int32_t>(bufferCount_).store(bufferCount_ + 1, std::memory_order_relaxed);

    // Read once, so that the gain and the latency limit of one buffer follow the same mode.
    const int mode = mode_.load(std::memory_order_relaxed);
    bool taken = false;
    if (left_ != nullptr && right_ != nullptr) {
        taken = takeOutputBlock(*left_, *right_, L_, R_, depth_.fillTarget);
        if (taken) {
            // The first block is left out of the minimum: no earlier block precedes it whose
            // remaining frames would show how late it came.
            if (++taken_ > 1 && player_->stream() != nullptr) {
                const int64_t ahead = player_->stream()->framesAhead();
                leastAhead_ = leastAhead_ < 0 ? ahead : std::min(leastAhead_, ahead);
            }
            queuedAfterTakeSum_ += right_->queuedSnapshot();
        }
    } else {
        std::fill(L_, L_ + kFramesPerBuffer, 0.0);
        std::fill(R_, R_ + kFramesPerBuffer, 0.0);
    }
    toOutputFrames(L_, R_, outputGain(mode, outputLevel_.load(std::memory_order_relaxed), volume()), frames_);
    for (int n = 0; n < kFramesPerBuffer; ++n) {
        // Offsets count bytes, four to a stereo frame: frame 1 puts frames_[2] at 4 and frames_[3]
        // at 6.
        cursor.PutSample(4 * n, frames_[2 * n]);
        cursor.PutSample(4 * n + 2, frames_[2 * n + 1]);
    }

    if (recorder_ != nullptr && recorder_->isRecording()) {
        if (bufferCount_ % 64 == 0) recorder_->bringToFront();
        recorder_->writeFrames(frames_, kFramesPerBuffer);
    }

    player_->NextBuffer();
    if (sender_ != nullptr) sender_->sendBlock(frames_, kFramesPerBuffer);

    // Trimming follows the hand-over, so it never delays the block just made. With a limit of
    // 8192, 8193 values left waiting cost one block; a buffer played as silence reports no
    // backlog.
    if (left_ != nullptr && right_ != nullptr) {
        const int backlog = backlog_.step(taken, right_->queuedSnapshot());
        discarded_ += limitLatency(*left_, *right_, mode, depth_.latencyLimit, backlog);
    }
}

// With 1500 values queued and 600 frames ahead the buffer waits; at 0 frames ahead it is played as
// silence.
bool AudioOut::blockIsDue() {
    if (left_ == nullptr || right_ == nullptr || player_->stream() == nullptr) return false;
    return waitForBlock(taken_ > 0, right_->queuedSnapshot(), depth_.fillTarget, player_->stream()->framesAhead());
}

bool AudioOut::firstBlockCame() {
    if (left_ == nullptr || right_ == nullptr || right_->queuedSnapshot() < depth_.fillTarget) return false;
    if (player_->stream() != nullptr)
        player_->stream()->restartPlaybackAfter(std::chrono::microseconds(depth_.leadMicros));
    return true;
}

void AudioOut::Run() {
    bool looking = false;  // a block is awaited: look again soon
    for (;;) {
        if (looking)
            wake_.wait(kLookAgainMs);
        else
            wake_.wait();
        // Tested before the lock is taken, so a worker woken to end leaves without touching the
        // playback set.
        if (dying.load() != 0) return;
        // Held for one pass only: the wait at the top of the loop runs unlocked, which lets Start,
        // Stop and the setters in.
        CriticalSection::Hold hold(lock_);
        looking = false;
        // A closed set's buffers come back done as well; they are not played any more.
        while (player_ && player_->isActive()) {
            if (taken_ == 0 && !firstBlockCame()) looking = left_ != nullptr && right_ != nullptr;
            // The inner loop goes on until no buffer is done, since several completions may have
            // merged into one signal of the auto-reset event.
            if (!player_->IsBufferDone()) break;
            if (blockIsDue()) {
                looking = true;
                break;
            }
            ProcessOutputBuffer();
        }
    }
}

} // namespace kv
