#pragma once
// The sound devices the user chose, kept by name as well as by their place in the device
// list: the settings record holds only the places, and a list that is shorter or in
// another order at the next start (a sound server that was not running, a card plugged
// in) would open whatever device is then at that place. The names live in
// "Kalvendor-extra.ini" ("sound.in", "sound.out1", "sound.out2", "sound.link"), written
// when the user has chosen the devices (the configuration dialog), read at start.
//
// GUI thread only.

#include "audio/DeviceChoice.h"
#include "platform/core/Outcome.h"

namespace kv {

// The configuration's devices were chosen: the names of the devices at the places of
// `devices` are kept (a place outside the list keeps no name).
void rememberDeviceNames(const SoundDeviceChoice& devices);

// Start: each kept name found in the device list puts its device's place into `devices`
// (the place it had when it still holds that name, else the first device of the name), and
// the automatic choice keeps it. A name not in the list leaves the place as it is (the
// automatic choice works as without names) and is said in one box for this start; the name
// stays kept for a later start where the device is back.
Outcome chooseDevicesByName(SoundDeviceChoice& devices);

} // namespace kv
