#pragma once
// The device list as the sound layer sees it, and the guarded use of PortAudio (internal
// to the sound layer).

#include "platform/core/BoundedCall.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/VirtualDeviceRegistry.h"

#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

// The current list, machine devices first. Never waits on the sound system beyond the
// first look at it (bounded); once the library was given up the machine devices of the
// last look stay listed (and fail to open), so that device numbers keep their meaning.
std::vector<ListedDevice> soundDeviceList();
bool listedSoundDevice(int device, ListedDevice& listed);

// Every PortAudio call that touches the library's global state runs under this lock, with
// the library initialised (and ALSA's and JACK's console chatter silenced). The lock is
// not owned (owns_lock() false) once a call under it has been given up for a device that
// went away: the library is then not used any more, where waiting would hang.
//
// The lock is a flag under a plain mutex and a condition, so that a waiter can look up
// from its wait (a timed mutex would do, but ThreadSanitizer does not follow its timed
// lock calls).
class PortAudioMutex {
public:
    void lock() { lockUnless(nullptr); }
    bool try_lock() {
        std::lock_guard<std::mutex> hold(state_);
        if (held_)
            return false;
        held_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> hold(state_);
            held_ = false;
        }
        released_.notify_one();
    }
    // Waits for the lock, looking up every 100 ms; false (not taken) once `givenUp` is set.
    bool lockUnless(const std::atomic<bool>* givenUp) {
        std::unique_lock<std::mutex> hold(state_);
        while (held_) {
            if (givenUp != nullptr && givenUp->load())
                return false;
            released_.wait_for(hold, std::chrono::milliseconds(100));
        }
        held_ = true;
        return true;
    }

private:
    std::mutex state_;
    std::condition_variable released_;
    bool held_ = false;
};
using PortAudioLock = std::unique_lock<PortAudioMutex>;
PortAudioLock lockPortAudio();
// Says that a call under the library lock was given up and may hold it for ever.
void portAudioGivenUp();
bool soundSystemGivenUp();

// A call into the sound system (PortAudio, the ALSA mixer) that has not returned after this
// long is taken for a device or sound server that has gone away or hangs (a server stopped
// with SIGSTOP never answers; a killed one can leave Pa_StartStream waiting for ever).
inline constexpr std::chrono::milliseconds kSoundCallLimit{2000};

// Runs `call(held)` with the library lock held, on a thread of its own, and waits at most
// kSoundCallLimit for it, holding no lock meanwhile. True when it ran and returned. False
// at once, without running it, once the library was given up; false when it did not
// return in time: the library is then given up (the call may hold the lock for ever), so
// every later call fails at once instead of waiting again. `call` must own (or share)
// everything it touches, since it may outlive the caller; what it stores for the caller
// is safe to read after a true return.
template <class Call>
bool boundedSoundCall(Call call) {
    if (soundSystemGivenUp())
        return false;
    auto ran = std::make_shared<std::atomic<bool>>(false);
    const bool returned = callWithin(kSoundCallLimit, [ran, call = std::move(call)]() mutable {
        PortAudioLock held = lockPortAudio();
        if (!held.owns_lock())
            return;
        call(held);
        ran->store(true);
    });
    if (!returned) {
        portAudioGivenUp();
        return false;
    }
    return ran->load();
}

// Lock held. The parameters of a 16-bit stream of `channels` on PortAudio device `index`
// in `direction`, at the device's high latency; false when PortAudio knows no such device.
bool portAudioStreamParameters(int index, SoundDirection direction, int channels, PaStreamParameters& parameters);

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
