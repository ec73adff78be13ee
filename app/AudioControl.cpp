/*
 * Sets and reads the volume through the speakers control of the playback set's mixer, and restarts
 * the audio chain. Both volume functions look the control up afresh at each call, so they use the
 * playback set that `out` has at that moment.
 */
#include "app/AudioControl.h"

#include <algorithm>
#include <cmath>

#include "app/MainController.h"
#include "audio/threads/AudioOut.h"
#include "platform/shell/Shell.h"
#include "platform/sound/Mixer.h"
#include "settings/RelaxedAccess.h"
#include "settings/SettingsRecord.h"

namespace kv {

namespace {

Mixer* outputMixer(const AudioOut& out, MixerControl& control) {
    const PlayerM16* set = out.playbackSet();
    Mixer* mixer = set ? set->mixer() : nullptr;
    // A control whose maximum is 0 counts as absent, because getVolume divides by the maximum.
    if (!mixer || !mixer->findVolume(MixerLine::Speakers, control) || control.maximum == 0) return nullptr;
    return mixer;
}

} // namespace

bool setVolume(AudioOut& out, double fraction) {
    out.setVolume(fraction);
    MixerControl control;
    Mixer* mixer = outputMixer(out, control);
    if (!mixer) return false;
    // With a maximum of 65535, 0.5 becomes 32767 (32767.5 truncated), and reading that back gives
    // slightly less than 0.5.
    const double value = std::trunc(std::clamp(fraction, 0.0, 1.0) * control.maximum);
    return mixer->setValue(control, static_cast<uint32_t>(value));
}

double getVolume(const AudioOut& out) {
    MixerControl control;
    Mixer* mixer = outputMixer(out, control);
    uint32_t value = 0;
    if (!mixer || !mixer->getValue(control, value)) return 0.0;
    return static_cast<double>(value) / control.maximum;
}

void restartAudio(MainController& c) {
    c.audioIn.Restart();
    c.audioOut.Restart();
    if (relaxedLoad(settings.soundOutDevices[2]) >= 0) {
        c.link.restartLink();
        c.link.sendStart();
    }
    c.panel.applySavedTuning();
    c.panel.setModeDefaults();
    closeVolumeControl();
}

} // namespace kv
