#pragma once
// The queue of buffers of one open stream (internal to the sound layer). The device side
// (a PortAudio callback or a virtual device's clock thread) moves frames between its own
// blocks and the queued buffers in any block size; each buffer that is full (capture) or
// played out (playback) is completed: removed, marked done, and the stream's event set.

#include "platform/core/AutoResetEvent.h"
#include "platform/sound/SoundResult.h"
#include "platform/sound/WaveStream.h"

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
    void play(char* frames, int frameCount);
    // Completes every queued buffer as it stands.
    void completeAll();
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
};

} // namespace kv
