/*
 * Picks a sound device by asking each one whether it takes the format, and fits the sound layer's
 * error texts to a fixed length.
 */
#include "audio/DeviceChoice.h"

#include "platform/core/RelaxedAccess.h"

namespace kv {

void chooseSoundDevice(SoundDirection direction, const WaveFormat& format, int32_t& rememberedCount,
                       int32_t& device, SoundDeviceCaps& caps) {
    int count = soundDeviceCount();
    if (count == relaxedLoad(rememberedCount))
        return;
    auto accepts = [&](int i) { return querySoundFormat(i, direction, format) == kSoundOk; };
    int accepting = 0;
    for (int i = 0; i < count; ++i)
        accepting += accepts(i) ? 1 : 0;
    if (accepting >= 2) {
        relaxedStore(rememberedCount, count);
        // Runs downwards so that the last store is the lowest accepting device: if 1 and 3 accept,
        // 3 is stored first and then replaced by 1.
        for (int i = count - 1; i >= 0; --i) {
            soundDeviceCaps(i, direction, caps);
            if (accepts(i))
                relaxedStore(device, i);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            if (accepts(i))
                relaxedStore(device, i);
        }
    }
}

std::string soundErrorMessage(SoundResult result) {
    std::string text = soundErrorText(result);
    if (text.size() > 163)  // 164 characters with the terminating zero
        text.resize(163);
    return text;
}

} // namespace kv
