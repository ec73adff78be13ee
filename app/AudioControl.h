#pragma once
// The output volume on the mixer of the playback device, and the restart of the whole
// audio chain after the devices or the sample rate may have changed.

namespace kv {

class AudioOut;
class MainController;

// Stores the fraction (0..1) as the output level of `out`, then sets the speakers volume
// of the output mixer to fraction x the control's maximum (truncated). False when there is
// no mixer, or it has no speakers volume.
bool setVolume(AudioOut& out, double fraction);

// The speakers volume of the output mixer as a fraction of the control's maximum; 0.0
// when there is no mixer, no speakers volume, or it cannot be read.
double getVolume(const AudioOut& out);

// New capture and playback sets for the present sample rate (each keeps running if it
// ran), the receiver link's playback renewed and announced again, the saved tuning and the
// mode defaults re-applied (which retunes the receiver), and the volume control we started
// closed so that it cannot hold on to the devices being reopened.
void restartAudio(MainController& controller);

} // namespace kv
