/*
 * Turns the names of lost sound devices into failure notices gathered in one Outcome, which stays
 * a success when the list is empty.
 */
#include "audio/DeviceLoss.h"

#include "platform/sound/SoundDevices.h"

namespace kv {

Outcome takeDeviceLosses() {
    Outcome outcome;
    for (const std::string& name : takeLostSoundDevices())
        outcome.fail({"The sound device \"" + name +
                          "\" stopped answering.\nKalvendor goes on without it; restart the audio (Setup) once "
                          "the device is back.",
                      "Sound device", true});
    return outcome;
}

} // namespace kv
