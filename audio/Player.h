#pragma once
// The playback buffer set: a playback stream on the chosen sound output device with a ring
// of eight buffers, all queued at any time (or the fewer that setBuffering asks for: the
// ring then turns over those alone). Open() queues them silent; each completed buffer is
// filled through a BufferCursor and then re-queued by NextBuffer() (never the other way
// round: the device may read a queued buffer at once), so new samples are in place behind
// the other queued buffers.
//
// While open, the set also holds the mixer of its device: Open() saves and sets the
// speakers, wave-out, synthesizer and CD lines, Close() writes the saved values back.
//
// No lock of its own; see Recorder.h for who calls what.

#include "audio/BufferRing.h"
#include "audio/DeviceChoice.h"
#include "platform/core/AutoResetEvent.h"
#include "platform/core/Outcome.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/WaveStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kv {

class Player {
public:
    static constexpr int32_t kClosed = 2;  // open status while no device is open

    Player(int framesPerBuffer, int sampleRate, int channels, int bitsPerSample);
    virtual ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Chooses and opens the playback device at the set's sample rate: OUT 1 or OUT 2 as
    // setOutput says, or with `linkDevice` the receiver's own device. Sets up the mixer
    // (the speakers at the volume given, the link device's at full) and queues eight silent
    // buffers. A failure carries the message box the user is to see (none for the link
    // device).
    // `devices` holds the choice (the automatic choice may update it).
    Outcome Open(AutoResetEvent& event, bool linkDevice, SoundDeviceChoice& devices);
    // From the next Open on: the sample rate; OUT 1 (0) or OUT 2 (1), and the volume 0..1
    // (an output outside the two selects one of them, a volume outside 0..1 the nearer end).
    void setSampleRate(int32_t hz) { ring.rate = hz; }
    void setOutput(int32_t output, double volume) {
        output_ = output;
        volume_ = volume;
    }
    void Close();
    // From the next Open on: `queuedBuffers` (1..8) of the ring in the device's queue, and
    // what the device side is asked to buffer.
    void setBuffering(int queuedBuffers, const StreamBuffering& buffering);
    int32_t queuedBuffers() const { return depth; }
    bool IsBufferDone() const;
    // Re-queues the current buffer and advances. Requires IsBufferDone(); otherwise it changes
    // nothing and posts the assertion report, which ends the process (AssertionReport.h).
    void NextBuffer();

    // Stores the low 16 bits of `value` at `byteOffset` of `data`.
    virtual void PutSample(char* data, int byteOffset, int value) const = 0;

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
    WaveStream* stream() { return device.get(); }

    // The mixer of the open device (null when none could be opened), and the controls of
    // the line last looked up in it; the volume control of the audio output uses both.
    Mixer* mixer() const { return mixerHandle.get(); }
    MixerControl lastVolumeControl;
    MixerControl lastMuteControl;

private:
    static constexpr int kMixerLines = 4;

    void setUpMixer(int deviceNumber, bool linkDevice);
    void restoreMixer();

    int32_t active = 0;
    std::unique_ptr<WaveStream> device;
    int32_t status = kClosed;
    SoundDeviceCaps caps;
    int32_t mixerId = -1;
    std::unique_ptr<Mixer> mixerHandle;
    // Values found on the four lines before Open changed them; `saved...Found` says which
    // controls exist, so that Close writes back only what was read.
    uint32_t savedVolume[kMixerLines] = {};
    uint32_t savedMute[kMixerLines] = {};
    bool savedVolumeFound[kMixerLines] = {};
    bool savedMuteFound[kMixerLines] = {};
    MixerControl volumeControls[kMixerLines];
    MixerControl muteControls[kMixerLines];
    int32_t depth = BufferRing::kBuffers;   // buffers of the ring in use, all of them queued
    int32_t output_ = 0;                    // OUT 1
    double volume_ = 0.5;
    int32_t requestedDepth = BufferRing::kBuffers;  // the depth of the next Open
    StreamBuffering deviceBuffering;
    BufferRing ring;
};

class PlayerM16 : public Player {
public:
    PlayerM16(int framesPerBuffer, int sampleRate, int channels = 2, int bitsPerSample = 16)
        : Player(framesPerBuffer, sampleRate, channels, bitsPerSample) {}
    void PutSample(char* data, int byteOffset, int value) const override;
};

// Destroys the set `set` holds (if any) and puts a new 16-bit stereo set in its place; if
// the construction throws, `set` stays empty and the exception goes on to the caller.
void replacePlayer(std::unique_ptr<PlayerM16>& set, int framesPerBuffer, int sampleRate);

} // namespace kv
