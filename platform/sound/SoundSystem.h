#pragma once
// The device list as the sound layer sees it, and the guarded use of PortAudio (internal
// to the sound layer).

#include "platform/sound/VirtualDeviceRegistry.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv {

struct ListedDevice {
    std::string name;
    int inputChannels = 0;
    int outputChannels = 0;
    int portAudioIndex = -1;  // machine device: PortAudio's device index; -1 virtual
    VirtualDeviceEntry virtualEntry;  // virtual device: the registered device and its state
};

// The current list, machine devices first.
std::vector<ListedDevice> soundDeviceList();
bool listedSoundDevice(int device, ListedDevice& listed);

// Every PortAudio call that touches the library's global state runs under this lock, with
// the library initialised (and ALSA's and JACK's console chatter silenced).
std::unique_lock<std::mutex> lockPortAudio();

// Counts open PortAudio streams; while any is open the machine's device list is not
// re-read. A stream is counted under the lock it was opened with.
void portAudioStreamOpened(std::unique_lock<std::mutex>& held);
void portAudioStreamClosed();

// Remembers the text of PortAudio's last host error, for soundErrorText.
void rememberHostErrorText(const char* text);

} // namespace kv
