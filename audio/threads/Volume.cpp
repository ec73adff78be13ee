#include "audio/threads/Volume.h"

#include "audio/Player.h"
#include "audio/threads/AudioOut.h"
#include "platform/sound/Mixer.h"

#include <cmath>

namespace kv {

namespace {

// Looks up the speakers line's volume control in the set's mixer and keeps it as the
// set's last control. Null when there is no set, no mixer or no such control.
Mixer* speakersVolume(PlayerM16* set) {
    if (set == nullptr) return nullptr;
    Mixer* mixer = set->mixer();
    if (mixer == nullptr) return nullptr;
    MixerControl control;
    if (!mixer->findVolume(MixerLine::Speakers, control)) return nullptr;
    set->lastVolumeControl = control;
    return mixer;
}

} // namespace

bool setVolume(AudioOut& audioOut, double fraction) {
    audioOut.setVolume(fraction);
    PlayerM16* set = audioOut.playbackSet();
    Mixer* mixer = speakersVolume(set);
    if (mixer == nullptr) return false;
    const MixerControl& control = set->lastVolumeControl;
    // The minimum is not used: 0 is silence. A fraction outside 0..1 stays within the range.
    const double level = std::trunc(fraction * control.maximum);
    const uint32_t value = level > 0 ? (level < control.maximum ? static_cast<uint32_t>(level) : control.maximum) : 0;
    return mixer->setValue(control, value);
}

double getVolume(AudioOut& audioOut) {
    PlayerM16* set = audioOut.playbackSet();
    Mixer* mixer = speakersVolume(set);
    if (mixer == nullptr) return 0.0;
    const MixerControl& control = set->lastVolumeControl;
    uint32_t value = 0;
    if (control.maximum == 0 || !mixer->getValue(control, value)) return 0.0;
    return static_cast<double>(value) / control.maximum;
}

} // namespace kv
