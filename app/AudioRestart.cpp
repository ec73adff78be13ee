#include "app/AudioRestart.h"

#include "audio/threads/AudioIn.h"
#include "audio/threads/AudioOut.h"
#include "link/USBlink.h"
#include "panel/FrontPanel.h"
#include "panel/ReceiverParamsSource.h"
#include "platform/shell/Shell.h"
#include "settings/RelaxedAccess.h"
#include "settings/SettingsRecord.h"

namespace kv {

namespace {

void publish(AudioIn& audioIn, AudioOut& audioOut, const FrontPanel& panel) {
    const ReceiverParams params = receiverParams(panel);
    audioIn.publishParams(params);
    audioOut.publishParams(params);
}

} // namespace

bool restartAudio(AudioIn& audioIn, AudioOut& audioOut, USBlink& link, FrontPanel& panel,
                  const std::function<void(const Outcome&)>& show) {
    publish(audioIn, audioOut, panel);  // the sets are made for the present sample rate
    bool ok = true;
    auto report = [&](const Outcome& step) {
        ok = ok && step.ok();
        if (show) show(step);
    };
    report(audioIn.Restart());
    report(audioOut.Restart());
    if (relaxedLoad(settings.soundOutDevices[2]) >= 0) {
        report(link.restartLink());
        link.sendStart();
    }
    panel.applySavedTuning();
    panel.setModeDefaults();
    publish(audioIn, audioOut, panel);
    // The recording and the playback page are one program here: the one we started.
    closeVolumeControl();
    return ok;
}

} // namespace kv
