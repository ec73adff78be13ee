#include "audio/Player.h"

#include "audio/DeviceChoice.h"
#include "platform/core/AssertionReport.h"
#include "platform/core/Sleep.h"
#include "settings/TraceFile.h"

#include <algorithm>
#include <cstring>

namespace kv {


namespace {

// OUT 1 or OUT 2; another index still selects one of the two.
int outputSlot(int32_t output) { return std::clamp<int32_t>(output, 0, 1); }

// The volume as a fraction 0..1; a value outside it (or not a number) is held to the
// nearest end (0 for not a number), never converted as it stands.
double volumeFraction(double v) { return v >= 0.0 ? std::min(v, 1.0) : 0.0; }

// The order matters: setUpMixer treats index 0 as the volume slider's line, 1 as the line set to
// full, and 2 and above as lines to silence.
constexpr MixerLine kLines[4] = {MixerLine::Speakers, MixerLine::WaveOut, MixerLine::Synthesizer,
                                 MixerLine::CdAudio};

} // namespace

Player::Player(int framesPerBuffer, int sampleRate, int channels, int bitsPerSample)
    : ring(framesPerBuffer, sampleRate, channels, bitsPerSample) {}

Player::~Player() {
    Close();
    trace(" pl3\n");
}

Outcome Player::Open(AutoResetEvent& event, bool linkDevice, SoundDeviceChoice& devices) {
    if (status == kSoundOk)
        Close();  // a second open would leave the first stream open
    WaveFormat f = ring.format();
    trace(" pl0\n");
    int slot = outputSlot(output_);
    chooseSoundDevice(SoundDirection::Output, f, devices.waveOutDeviceCount, devices.soundOutDevices[slot], caps);
    int chosen = devices.soundOutDevices[linkDevice ? 2 : slot];

    if (querySoundFormat(chosen, SoundDirection::Output, f) != kSoundOk) {
        if (linkDevice)
            return Outcome::failure();
        return Outcome::failure({"Format not supported", "Player"});
    }
    device.reset();
    status = WaveStream::open(device, chosen, SoundDirection::Output, f, event, deviceBuffering);
    if (status != kSoundOk) {
        if (linkDevice)
            return Outcome::failure();
        if (status != kSoundBusy) return Outcome::failure({soundErrorMessage(status), "Sound output"});
        Outcome busy = Outcome::failure({"There is no Audio Card output channel avaiable.\n Another application uses "
                                         "audio or the Audio card is of simplex type.\n NO AUDIO OUTPUT",
                                         "Sound output"});
        busy.setStatus("No audio output channel avaiable.");
        return busy;
    }
    setUpMixer(chosen, linkDevice);
    depth = requestedDepth;
    for (int i = 0; i < depth; ++i) {
        std::memset(ring.bufferData(i), 0, static_cast<size_t>(ring.bufferBytes));
        ring.queue(device.get(), i);
    }
    active = 1;
    ring.current = 0;
    return {};
}

void Player::setUpMixer(int deviceNumber, bool linkDevice) {
    mixerId = mixerIdOf(deviceNumber);
    mixerHandle = mixerId >= 0 ? openMixer(mixerId) : nullptr;
    for (int k = 0; k < kMixerLines; ++k) {
        savedVolumeFound[k] = false;
        savedMuteFound[k] = false;
    }
    if (!mixerHandle)
        return;
    for (int k = 0; k < kMixerLines; ++k) {
        sleepMs(20);  // lets the mixer settle between lines
        MixerControl& volume = volumeControls[k];
        if (mixerHandle->findVolume(kLines[k], volume)) {
            lastVolumeControl = volume;
            savedVolumeFound[k] = mixerHandle->getValue(volume, savedVolume[k]);
            uint32_t level = volume.minimum;
            if (k == 0)
                level = linkDevice ? volume.maximum : static_cast<uint32_t>(volume.maximum * volumeFraction(volume_));
            else if (k == 1)
                level = volume.maximum;
            mixerHandle->setValue(volume, level);
        }
        MixerControl& mute = muteControls[k];
        if (mixerHandle->findMute(kLines[k], mute)) {
            lastMuteControl = mute;
            savedMuteFound[k] = mixerHandle->getValue(mute, savedMute[k]);
            mixerHandle->setValue(mute, k >= 2 ? 1 : 0);  // synthesizer and CD muted
        }
    }
}

void Player::restoreMixer() {
    if (!mixerHandle)
        return;
    for (int k = 0; k < kMixerLines; ++k) {
        if (savedVolumeFound[k])
            mixerHandle->setValue(volumeControls[k], savedVolume[k]);
        if (savedMuteFound[k])
            mixerHandle->setValue(muteControls[k], savedMute[k]);
    }
    // Dropping the handle makes a second call do nothing, so levels the user changes later aren't
    // overwritten.
    mixerHandle.reset();
}

// Clears `active` even when nothing is open. If the stream refuses to close, `status` stays
// kSoundOk, and the next Close or Open tries again.
void Player::Close() {
    active = 0;
    if (status != kSoundOk || !device)
        return;
    device->reset();
    restoreMixer();
    // The closed stream object stays until the next open: during shutdown the worker may
    // still be handing a buffer back to it.
    if (device->close() == kSoundOk)
        status = kClosed;
}

bool Player::IsBufferDone() const {
    return ring.headers[ring.current].isDone();
}

void Player::NextBuffer() {
    // The worker may hold its owner's lock here, which the GUI thread may be waiting
    // for: the report is posted, and the buffer still playing is left alone.
    if (!IsBufferDone()) {
        postAssertion("IsBufferDone ()", "Player", 161);
        return;
    }
    if (device)
        device->unprepare(ring.headers[ring.current]);
    int played = ring.current;
    ring.current = (ring.current + 1) % depth;
    ring.queue(device.get(), played);
}

void Player::setBuffering(int queuedBuffers, const StreamBuffering& buffering) {
    requestedDepth = std::clamp(queuedBuffers, 1, BufferRing::kBuffers);
    deviceBuffering = buffering;
}

// Keeps the low 16 bits and doesn't saturate: 70000 is stored as 4464, -1 stays -1. The offset
// isn't checked, so the caller must keep both bytes inside the buffer.
void PlayerM16::PutSample(char* data, int byteOffset, int value) const {
    auto low = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
    std::memcpy(data + byteOffset, &low, sizeof low);
}

void replacePlayer(std::unique_ptr<PlayerM16>& set, int framesPerBuffer, int sampleRate) {
    // The old set is destroyed first, which closes its stream and restores the mixer before the
    // new set exists. The new set still has to be opened.
    set.reset();
    set = std::make_unique<PlayerM16>(framesPerBuffer, sampleRate, 2, 16);
}

} // namespace kv
