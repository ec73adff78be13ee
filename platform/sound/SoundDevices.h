#pragma once
// The one list of sound devices, for capture and playback alike: the machine's devices
// (PortAudio, ALSA host API) followed by the virtual devices. A device number means the
// same device in both directions; a device without channels for a direction refuses the
// format query for it. The list is read once and kept until refreshSoundDevices().

#include "platform/sound/SoundResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

enum class SoundDirection { Input, Output };

// PCM sample format of a stream.
struct WaveFormat {
    int sampleRate = 48000;   // frames per second
    int channels = 2;
    int bitsPerSample = 16;
    int blockAlign() const { return channels * bitsPerSample / 8; }         // bytes per frame
    int bytesPerSecond() const { return sampleRate * blockAlign(); }
};

// How much a stream buffers on the device side: the frames the device hands over per
// callback and the latency it is asked to aim for. Zero leaves each to the device.
struct StreamBuffering {
    int framesPerBuffer = 0;     // frames per device callback; 0: the device's own choice
    int latencyFrames = 0;       // suggested device latency; 0: the device's safe (high) latency
};

// What a device offers for one direction.
struct SoundDeviceCaps {
    std::string name;             // product name
    int channels = 0;             // 0 (none), 1 (mono) or 2 (stereo or more)
    uint16_t manufacturerId = 0;  // 0: unknown manufacturer
    uint32_t driverVersion = 0;   // version of the library behind the device, major << 8 | minor
};

// Number of devices in the list (the same for both directions).
int soundDeviceCount();

// Capabilities of device `device` for `direction`; kSoundBadDevice for a number outside the list.
SoundResult soundDeviceCaps(int device, SoundDirection direction, SoundDeviceCaps& caps);

// Asks whether the device would open with `format` for `direction`, without opening it
// for real: kSoundOk or kSoundBadFormat (kSoundBadDevice for a number outside the list).
SoundResult querySoundFormat(int device, SoundDirection direction, const WaveFormat& format);

// Reads the machine's devices again (devices plugged in or out since the last reading).
// While a stream on a machine device is open the machine's part of the list stays as it is
// (re-reading would end the stream) and is read again as soon as the last one closes.
// Virtual devices, and the rule that hides one while a real device of a given name is
// present, are applied afresh at every look at the list.
void refreshSoundDevices();

// The devices that stopped answering since the last call (a sound server that went away
// under an open stream, a device call that never returned): each device once per run. The
// streams on them were given up; the program goes on with the others.
std::vector<std::string> takeLostSoundDevices();

// Name and version of the sound library, for the system information text.
std::string soundLibraryVersion();

// The sound library's name and its major and minor version numbers ("PortAudio", 19, 7).
struct SoundLibraryRelease {
    std::string name;
    unsigned major = 0;
    unsigned minor = 0;
};
SoundLibraryRelease soundLibraryRelease();

} // namespace kv
