/*
 * Keeps the names of the chosen sound devices in the extra settings, so that a device is found
 * again when its place in the list has changed. Saving and finding both go through one table of
 * slots, whose pointers lead into a SoundDeviceChoice; a write through a slot therefore changes
 * that record. Finding by name also sets the remembered count, which decides whether
 * chooseSoundDevice chooses anew.
 */
#include "audio/DeviceNames.h"

#include "platform/sound/SoundDevices.h"
#include "settings/ExtraSettings.h"

#include <string>

namespace kv {

namespace {

struct DeviceSlot {
    const char* key;          // in Kalvendor-extra.ini
    const char* role;         // as the configuration dialog names it
    SoundDirection direction;
    int32_t* device;          // the chosen place
    int32_t* rememberedCount; // the automatic choice's count; null: not chosen automatically
};

constexpr int kSlots = 4;

void slots(SoundDeviceChoice& d, DeviceSlot (&out)[kSlots]) {
    // OUT 1 and OUT 2 point to the same count, so the two are judged together when it is updated.
    out[0] = {"sound.in", "Sound in device", SoundDirection::Input, &d.soundInDevice, &d.waveInDeviceCount};
    out[1] = {"sound.out1", "Sound out device OUT 1", SoundDirection::Output, &d.soundOutDevices[0],
              &d.waveOutDeviceCount};
    out[2] = {"sound.out2", "Sound out device OUT2", SoundDirection::Output, &d.soundOutDevices[1],
              &d.waveOutDeviceCount};
    out[3] = {"sound.link", "Sound out control(USB  Q210)", SoundDirection::Output, &d.soundOutDevices[2], nullptr};
}

std::string deviceName(int device, SoundDirection direction) {
    SoundDeviceCaps caps;
    // A place outside the list, such as -1 for no device, gives an empty name.
    if (device < 0 || device >= soundDeviceCount() || soundDeviceCaps(device, direction, caps) != kSoundOk) return {};
    return caps.name;
}

} // namespace

void rememberDeviceNames(const SoundDeviceChoice& devices) {
    // The table needs non-const pointers, so it is built on a copy, which is only read.
    SoundDeviceChoice read = devices;
    DeviceSlot all[kSlots];
    slots(read, all);
    for (const DeviceSlot& slot : all)
        extraSettings.set(slot.key, deviceName(*slot.device, slot.direction));
}

Outcome chooseDevicesByName(SoundDeviceChoice& devices) {
    DeviceSlot all[kSlots];
    slots(devices, all);
    const int count = soundDeviceCount();
    bool missing[2] = {false, false};  // by direction: input, output
    bool found[2] = {false, false};
    std::string gone;
    for (const DeviceSlot& slot : all) {
        const std::string name = extraSettings.get(slot.key);
        if (name.empty()) continue;
        const int d = slot.direction == SoundDirection::Input ? 0 : 1;
        int place = *slot.device;
        // The stored place is tried first, so among devices with equal names the chosen one stays.
        // Otherwise the lowest place with that name wins: a device saved at 2 and now at 0 gives
        // 0.
        if (deviceName(place, slot.direction) != name) {
            place = -1;
            for (int i = 0; i < count && place < 0; ++i)
                if (deviceName(i, slot.direction) == name) place = i;
        }
        if (place < 0) {
            // A missing link device is reported too, but has no count to hold back.
            if (slot.rememberedCount != nullptr) missing[d] = true;
            gone += "\r\n  " + std::string(slot.role) + ": \"" + name + "\"";
            continue;
        }
        *slot.device = place;
        if (slot.rememberedCount != nullptr) found[d] = true;
    }
    // Found by name: the automatic choice keeps what the names chose.
    for (const DeviceSlot& slot : all)
        if (slot.rememberedCount != nullptr) {
            const int d = slot.direction == SoundDirection::Input ? 0 : 1;
            // An equal count makes chooseSoundDevice return at once. If OUT 1 is found but OUT 2
            // is missing, the output count stays as it was.
            if (found[d] && !missing[d]) *slot.rememberedCount = count;
        }
    Outcome outcome;
    if (!gone.empty())
        outcome.tell({"These sound devices of the configuration are not there now; the devices at their "
                      "places in the list are used instead:" + gone, "Sound devices", true, false});
    return outcome;
}

} // namespace kv
