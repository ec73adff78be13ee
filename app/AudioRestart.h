#pragma once
// The restart of the running audio chain after the devices or the sample rate may have
// changed (the configuration dialog closing, the wave player starting or closing). Main
// thread only.

#include "platform/core/Outcome.h"

#include <functional>

namespace kv {

class AudioIn;
class AudioOut;
class FrontPanel;
class USBlink;
struct SoundDeviceChoice;

// New capture and playback sets at the present sample rate, restarted as they ran; when a
// receiver control device is configured, a new link playback set and the Start message;
// then the panel re-applies the saved tuning and the mode defaults, which re-tunes the
// receiver. Last, the desktop volume control the program started is closed, so that it
// cannot hold on to devices that were just reopened. The outcome of each of the three
// restarts (input, output, link) goes to `show` as soon as that step is done, and the
// restart goes on with the next step. True when all three succeeded. The sets open the
// devices of `devices`.
bool restartAudio(AudioIn& audioIn, AudioOut& audioOut, USBlink& link, FrontPanel& panel,
                  SoundDeviceChoice& devices, const std::function<void(const Outcome&)>& show);

} // namespace kv
