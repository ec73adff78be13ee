#include "app/AudioRestart.h"

#include "audio/threads/AudioIn.h"
#include "audio/threads/AudioOut.h"
#include "link/USBlink.h"
#include "panel/FrontPanel.h"
#include "platform/shell/Shell.h"

namespace kv {

bool restartAudio(AudioIn& audioIn, AudioOut& audioOut, USBlink& link, FrontPanel& panel,
                  SoundDeviceChoice& devices, const std::function<void(const Outcome&)>& show) {
    // The sets are made for the present sample rate: the receiver's parameters, which the
    // threads' hand-over holds since the receiver changed.
    bool ok = true;
    auto report = [&](const Outcome& step) {
        ok = ok && step.ok();
        if (show) show(step);
    };
    report(audioIn.Restart(devices));
    report(audioOut.Restart(devices));
    if (devices.soundOutDevices[2] >= 0) {
        report(link.restartLink(panel.receiver.state().sampleRate, devices));
        link.sendStart();
    }
    panel.applySavedTuning();
    panel.setModeDefaults();
    // The recording and the playback page are one program here: the one we started.
    closeVolumeControl();
    return ok;
}

} // namespace kv
