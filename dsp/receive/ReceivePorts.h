#pragma once
// The receive chain's connections to the rest of the program, as small interfaces so the
// chain runs alone in tests and benchmarks: the link's receive ring, the two audio
// queues, the wave player's file, the I/Q recorder, the auxiliary-window feeds and the
// front panel's live displays. Every port is optional (null: not connected).

#include <cstdint>

#include "dsp/receive/FeedRecords.h"

namespace kv {

class DisplayMailbox;

// Bytes decoded from the in-band data line go to the receiver link.
class ReceivedByteSink {
public:
    virtual ~ReceivedByteSink() = default;
    virtual void pushReceived(uint8_t byte) = 0;
};

// One channel's queue of demodulated audio towards the output thread.
class SampleQueue {
public:
    virtual ~SampleQueue() = default;
    // Values queued now (an unlocked snapshot is enough).
    virtual int32_t queuedCount() const = 0;
    virtual void put(const double* values, int count) = 0;
};

// The wave player: an I/Q file played in place of the live input.
class IqFileSource {
public:
    virtual ~IqFileSource() = default;
    // True while a file plays (the player's flag set and its state not stopped).
    virtual bool isPlaying() const = 0;
    // Reads up to `frames` interleaved 16-bit stereo frames; returns the frames read.
    virtual int readFrames(int16_t* stereo, int frames) = 0;
    // After each block read: the player window shows the new position (no wait).
    virtual void blockPlayed() = 0;
    // The I/Q sample delay (-1, 0 or +1) the file's samples need, in place of the live
    // input's: a recording of this program holds corrected I/Q and needs none.
    virtual int32_t sampleDelay() const { return 0; }
    // Capture stops: the file is closed if it is open.
    virtual void closeFile() {}
};

// The I/Q recorder: the corrected input as it is processed.
class IqRecordSink {
public:
    virtual ~IqRecordSink() = default;
    // True while recording runs and the recorder window exists.
    virtual bool isRecording() const = 0;
    // Every 64th buffer: the recorder window comes to the foreground (no wait).
    virtual void bringToFront() = 0;
    // One block of interleaved 16-bit stereo frames (frames * 4 bytes).
    virtual void writeFrames(const int16_t* stereo, int frames) = 0;
};

struct ReceiverParams;

// Others on the same capture (the web listeners): every captured buffer as it came from the
// device, with the parameters the chain worked under. Called on the capture thread after
// the chain; it must never wait.
class CaptureTap {
public:
    virtual ~CaptureTap() = default;
    virtual void captured(const int16_t* stereo, int frames, const ReceiverParams& params) = 0;
};

// Adapts any object with pushReceived(uint8_t) (the link's queues).
template <class Link>
class PushReceivedPort final : public ReceivedByteSink {
public:
    explicit PushReceivedPort(Link& link) : link_(link) {}
    void pushReceived(uint8_t byte) override { link_.pushReceived(byte); }
private:
    Link& link_;
};

struct ReceivePorts {
    ReceivedByteSink* link = nullptr;
    SampleQueue* leftQueue = nullptr;
    SampleQueue* rightQueue = nullptr;
    IqFileSource* player = nullptr;
    IqRecordSink* recorder = nullptr;
    FeedSink* feeds = nullptr;
    DisplayMailbox* display = nullptr;
};

} // namespace kv
