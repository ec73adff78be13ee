#pragma once
// Mixer lines of a sound device: the speakers (master) volume and mute, and the wave-out,
// synthesizer and CD audio sources. On a machine device they are ALSA simple-mixer
// controls of the device's card ("Master", "PCM", "Synth", "CD"; see mixerControlName);
// a virtual device carries an in-memory mixer whose values persist while the program runs.
// A line or control the mixer lacks is "not found" (false).

#include <cstdint>
#include <memory>
#include <string>

namespace kv {

enum class MixerLine { Speakers, WaveOut, Synthesizer, CdAudio };

// A volume or mute control of one line. Volume values run from minimum to maximum in the
// control's own steps; a mute control runs from 0 (sound on) to 1 (muted).
struct MixerControl {
    std::string lineName;     // name of the line, e.g. "Master"
    std::string controlName;  // e.g. "Master Playback Volume"
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    int id = -1;              // for getValue / setValue
};

class Mixer {
public:
    virtual ~Mixer() = default;
    virtual std::string name() const = 0;  // product name of the mixer
    virtual bool findVolume(MixerLine line, MixerControl& control) = 0;
    virtual bool findMute(MixerLine line, MixerControl& control) = 0;
    // One value for all channels of the control. False when the control is gone or the
    // value cannot be read or written; setValue clamps to the control's range.
    virtual bool getValue(const MixerControl& control, uint32_t& value) = 0;
    virtual bool setValue(const MixerControl& control, uint32_t value) = 0;
};

// The mixer that belongs to device `device` of the sound device list (-1 when the device
// cannot have one).
int mixerIdOf(int device);

// Opens mixer `mixerId`; empty when it cannot be opened.
std::unique_ptr<Mixer> openMixer(int mixerId);

// The ALSA simple-mixer element names that serve a line on a machine device, in the order
// they are tried, separated by '|' ("Master|Speaker|Headphone" for the speakers line).
const char* mixerControlName(MixerLine line);

} // namespace kv
