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
// the library initialised (and ALSA's and JACK's console chatter silenced). The lock is
// not owned (owns_lock() false) once a call under it has been given up for a device that
// went away: the library is then not used any more, where waiting would hang.
using PortAudioLock = std::unique_lock<std::timed_mutex>;
PortAudioLock lockPortAudio();
// Says that a call under the library lock was given up and may hold it for ever.
void portAudioGivenUp();

// Counts open PortAudio streams; while any is open the machine's device list is not
// re-read. A stream is counted under the lock it was opened with. A stream that was given
// up stays counted.
void portAudioStreamOpened(PortAudioLock& held);
void portAudioStreamClosed();

// Notes that the device `name` stopped answering (each name once per run), for
// takeLostSoundDevices().
void reportLostSoundDevice(const std::string& name);

// Remembers the text of PortAudio's last host error, for soundErrorText.
void rememberHostErrorText(const char* text);

} // namespace kv
