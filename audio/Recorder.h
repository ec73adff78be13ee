#pragma once
// The capture buffer set: a capture stream on the chosen sound input device with a ring of
// eight buffers of which seven are queued at any time. The buffer that has just completed
// stays out of the queue until the next one completes, so that the processing can still
// read it after NextBuffer() (make the BufferCursor first, then call NextBuffer).
//
// No lock of its own: the owner's worker calls IsBufferDone/NextBuffer under the owner's
// critical section, and the main thread calls Start/Stop/replaceRecorder under the same one.

#include "audio/BufferRing.h"
#include "audio/DeviceChoice.h"
#include "platform/core/AutoResetEvent.h"
#include "platform/core/Outcome.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/WaveStream.h"

#include <cstdint>
#include <memory>

namespace kv {

class Recorder {
public:
    static constexpr int32_t kClosed = 2;  // open status while no device is open

    Recorder(int framesPerBuffer, int sampleRate, int channels, int bitsPerSample);
    virtual ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Chooses and opens the capture device at the set's sample rate and starts capture.
    // A failure carries the message box the user is to see.
    // `devices` holds the choice (the automatic choice may update it).
    Outcome Start(AutoResetEvent& event, SoundDeviceChoice& devices);
    // From the next Start on.
    void setSampleRate(int32_t hz) { ring.rate = hz; }
    void Stop();
    // What the device side is asked to buffer, from the next Start on. Each buffer is
    // handed on as soon as it is full, whatever the device's own block size.
    void setBuffering(const StreamBuffering& buffering) { deviceBuffering = buffering; }
    bool IsBufferDone() const;
    // Hands the buffer before the current one back to the device and advances. Requires
    // IsBufferDone(); otherwise it changes nothing and posts the assertion report, which
    // ends the process (AssertionReport.h).
    void NextBuffer();

    // The 16-bit value at `index` (in values; frame n: 2n left/I, 2n+1 right/Q).
    virtual int GetSample(const char* data, int index) const = 0;

    bool isActive() const { return active != 0; }
    int32_t openStatus() const { return status; }
    int32_t currentIndex() const { return ring.current; }
    int32_t framesPerBuffer() const { return ring.frames; }
    int32_t bufferBytes() const { return ring.bufferBytes; }
    int32_t sampleRate() const { return ring.rate; }
    char* currentData() const { return ring.bufferData(ring.current); }
    const WaveHeader& header(int i) const { return ring.headers[i]; }
    const SoundDeviceCaps& deviceCaps() const { return caps; }
    const WaveStream* stream() const { return device.get(); }

private:

    int32_t active = 0;
    std::unique_ptr<WaveStream> device;
    int32_t status = kClosed;
    SoundDeviceCaps caps;
    StreamBuffering deviceBuffering;
    BufferRing ring;
};

class RecorderM16 : public Recorder {
public:
    RecorderM16(int framesPerBuffer, int sampleRate, int channels = 2, int bitsPerSample = 16)
        : Recorder(framesPerBuffer, sampleRate, channels, bitsPerSample) {}
    int GetSample(const char* data, int index) const override;
};

// Destroys the set `set` holds (if any) and puts a new 16-bit stereo set in its place; if
// the construction throws, `set` stays empty and the exception goes on to the caller.
void replaceRecorder(std::unique_ptr<RecorderM16>& set, int framesPerBuffer, int sampleRate);

} // namespace kv
