#pragma once
// The queue of buffers of one open stream (internal to the sound layer). The device side
// (a PortAudio callback or a virtual device's clock thread) moves frames between its own
// blocks and the queued buffers in any block size; each buffer that is full (capture) or
// played out (playback) is completed: removed, marked done, and the stream's event set.

#include "platform/core/AutoResetEvent.h"
#include "platform/sound/SoundResult.h"
#include "platform/sound/WaveStream.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace kv {

class BufferQueue {
public:
    BufferQueue(int bytesPerFrame, AutoResetEvent& bufferDone);

    SoundResult add(WaveHeader& header);
    // Copies `frames` captured frames into the queued buffers; frames beyond them are lost.
    void capture(const char* frames, int frameCount);
    // Fills `frames` from the queued buffers; frames beyond them are silence.
    // `secondsToDevice`: how long until the first of them is heard, as the device reports it
    // (negative: not known).
    void play(char* frames, int frameCount, double secondsToDevice = -1);
    // Completes every queued buffer as it stands.
    void completeAll();
    // Playback: completes every queued buffer unplayed and has the next buffer queued heard
    // `lead` plus `deviceSeconds` (the device's usual latency) after now, with silence until
    // then: the device side's next call starts with as much silence as that needs, by its
    // own report of when it is heard. `sampleRate` converts the time into frames.
    void restartAfter(std::chrono::microseconds lead, double deviceSeconds, int sampleRate);
    // Playback: frames the device side still has to take before it plays silence (the
    // queued buffers' rest and a lead-in's silence).
    int64_t framesAhead();
    bool contains(const WaveHeader& header);
    // Lets go of every queued buffer without completing it and of the event: from now on
    // the device side moves nothing (playback gets silence) and nothing can be added. For
    // a stream that is given up while its owner goes away.
    void detach();
    int64_t lostFrames();

private:
    void completeFront();  // lock held

    int bytesPerFrame_;
    AutoResetEvent* bufferDone_;  // null once detached
    std::mutex lock_;
    std::deque<WaveHeader*> queue_;
    uint32_t offset_ = 0;        // bytes of the front buffer already moved
    int64_t lostFrames_ = 0;
    bool everQueued_ = false;    // playback counts silence only after the first buffer
    int64_t leadIn_ = 0;         // playback: frames of silence before the next buffer
    bool restarting_ = false;    // playback: leadIn_ is set by the next call of the device side
    std::chrono::steady_clock::time_point heardAt_;  // when the next buffer is to be heard
    double deviceSeconds_ = 0;                       // the device's usual latency
    int sampleRate_ = 0;
};

} // namespace kv
