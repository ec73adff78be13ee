#include "audio/threads/AudioOut.h"


#include "audio/BufferCursor.h"
#include "audio/fifo_sample.h"
#include "audio/threads/OutputBlock.h"
#include "platform/core/WinException.h"
#include "settings/RelaxedAccess.h"
#include "settings/SettingsRecord.h"
#include "settings/TraceFile.h"

namespace kv {

AudioOut::AudioOut(const Window* mainWindow, FrontPanel* panel, fifo_sample* leftQueue,
                   fifo_sample* rightQueue)
    : mainWindow_(mainWindow), panel_(panel), left_(leftQueue), right_(rightQueue) {
    player_ = std::make_unique<PlayerM16>(kFramesPerBuffer, relaxedLoad(settings.sampleRate));
    Resume();  // the worker waits for the wake event until the set is opened
}

AudioOut::~AudioOut() {
    {
        CriticalSection::Hold hold(lock_);
        if (player_) player_->Close();
    }
    trace(" ao2\n");
    Kill();
    Reap();  // the worker must be gone before the playback set and the sample blocks
}

Outcome AudioOut::Start() {
    trace(" ao1\n");
    CriticalSection::Hold hold(lock_);
    if (!player_) return Outcome::failure();
    return player_->Open(wake_, false);
}

// Closed under the lock: a worker still inside NextBuffer would otherwise queue a buffer
// on a device that is being closed.
void AudioOut::Stop() {
    {
        CriticalSection::Hold hold(lock_);
        if (player_) player_->Close();
    }
    trace(" ao2\n");
}

Outcome AudioOut::Restart() {
    CriticalSection::Hold hold(lock_);
    const bool wasActive = player_ && player_->isActive();
    if (wasActive) player_->Close();
    Outcome outcome;
    try {
        replacePlayer(player_, kFramesPerBuffer, relaxedLoad(settings.sampleRate));
    } catch (const WinException& e) {
        outcome.fail(exceptionNotice(&e));
    } catch (...) {
        outcome.fail(exceptionNotice(nullptr));
    }
    if (wasActive && player_) outcome.merge(player_->Open(wake_, false));
    return outcome;
}

void AudioOut::setOutputRecorder(OutputRecordSink* recorder) {
    CriticalSection::Hold hold(lock_);
    recorder_ = recorder;
}

void AudioOut::setVolume(double fraction) { relaxedStore(volume_, fraction); }
double AudioOut::volume() const { return relaxedLoad(volume_); }
int32_t AudioOut::bufferCount() const { return relaxedLoad(bufferCount_); }

void AudioOut::ProcessOutputBuffer() {
    // The buffer is filled first and re-queued after (the device may read a queued buffer at
    // once); seven buffers play before it.
    const BufferCursor<PlayerM16> cursor(*player_);
    relaxedStore(bufferCount_, bufferCount_ + 1);

    const int mode = relaxedLoad(settings.mode);
    if (left_ != nullptr && right_ != nullptr) {
        takeOutputBlock(*left_, *right_, L_, R_);
    } else {
        std::fill(L_, L_ + kFramesPerBuffer, 0.0);
        std::fill(R_, R_ + kFramesPerBuffer, 0.0);
    }
    toOutputFrames(L_, R_, outputGain(mode, relaxedLoad(settings.outputLevel), volume()), frames_);
    for (int n = 0; n < kFramesPerBuffer; ++n) {
        cursor.PutSample(4 * n, frames_[2 * n]);
        cursor.PutSample(4 * n + 2, frames_[2 * n + 1]);
    }

    if (recorder_ != nullptr && recorder_->isRecording()) {
        if (bufferCount_ % 64 == 0) recorder_->bringToFront();
        recorder_->writeFrames(frames_, kFramesPerBuffer);
    }

    player_->NextBuffer();

    if (left_ != nullptr && right_ != nullptr) limitLatency(*left_, *right_, mode);
}

void AudioOut::Run() {
    serveUntilDying(wake_, lock_, [this] {
        // A closed set's buffers come back done as well; they are not played any more.
        while (player_ && player_->isActive() && player_->IsBufferDone()) ProcessOutputBuffer();
    });
}

} // namespace kv
