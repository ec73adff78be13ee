#pragma once
// The volume control of the audio output: the speakers volume of the mixer that belongs to
// the output's playback device, and the same fraction as the output level boost of the
// audio output thread. Main thread only.

namespace kv {

class AudioOut;

// Stores `fraction` (0..1) as the output's volume fraction, then sets the speakers volume
// to fraction x the control's maximum, truncated. False when the output has no mixer (no
// device open) or the mixer has no speakers volume; the fraction is stored all the same.
bool setVolume(AudioOut& audioOut, double fraction);

// The speakers volume as a fraction of the control's maximum; 0.0 when there is no mixer,
// no speakers volume, or its value cannot be read.
double getVolume(AudioOut& audioOut);

} // namespace kv
