#include "platform/sound/SoundSystem.h"

#include "platform/sound/SoundDevices.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

namespace kv {

namespace {

// ALSA prints every failed probe of a configuration that has no card; JACK prints that no
// server runs. Neither is news to the user of a receiver program.
void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void silentJackMessage(const char*) {}

void silenceLibraryChatter() {
    snd_lib_error_set_handler(silentAlsaError);
    // libjack comes in with PortAudio when PortAudio was built with JACK; reach its hooks
    // only if it is loaded, so that we do not depend on it. PortAudio installs its own
    // quiet error hook when it initialises JACK; the info hook is ours to quieten.
    using MessageHook = void (*)(void (*)(const char*));
    if (auto setInfo = reinterpret_cast<MessageHook>(dlsym(RTLD_DEFAULT, "jack_set_info_function")))
        setInfo(silentJackMessage);
    if (auto setError = reinterpret_cast<MessageHook>(dlsym(RTLD_DEFAULT, "jack_set_error_function")))
        setError(silentJackMessage);
    // Never start a JACK server just to look at its device list.
    setenv("JACK_NO_START_SERVER", "1", 0);
}

struct PortAudioState {
    PortAudioMutex lock;
    std::atomic<bool> givenUp{false};  // a call under `lock` never returned
    bool initialised = false;
    int openStreams = 0;
    bool refreshPending = false;  // asked for while streams were open
    std::vector<ListedDevice> machineDevices;
    // A copy of machineDevices for readers that must not wait on the library lock. Lock
    // order: `lock`, then `listLock` (held only to copy the list).
    std::mutex listLock;
    std::vector<ListedDevice> listedMachineDevices;
    std::atomic<bool> lookedOnce{false};  // the library was initialised (or given up) once
    std::mutex hostErrorLock;  // apart from `lock`: it is taken while `lock` is held
    std::string lastHostError;
    std::mutex lostLock;       // apart from `lock`: taken by streams that are given up
    std::set<std::string> lostEver;
    std::vector<std::string> lostUntold;
};

// Waits for the library lock for as long as its holder is alive; gives up at once when a
// holder was given up.
PortAudioLock acquire(PortAudioState& pa) {
    if (!pa.lock.lockUnless(&pa.givenUp))
        return PortAudioLock(pa.lock, std::defer_lock);
    return PortAudioLock(pa.lock, std::adopt_lock);
}

// Never destroyed: a call that was given up may still return, and take or release the
// library lock, while the process ends.
PortAudioState& portAudio() {
    static PortAudioState* const state = new PortAudioState;
    return *state;
}

// Lock held. Reads PortAudio's devices of the ALSA host API (the others, OSS and JACK,
// would list the same hardware twice or need a server).
void readMachineDevices(PortAudioState& pa) {
    pa.machineDevices.clear();
    PaHostApiIndex alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr || alsa < 0 || info->hostApi != alsa)
            continue;
        ListedDevice d;
        d.name = info->name ? info->name : "";
        d.inputChannels = info->maxInputChannels;
        d.outputChannels = info->maxOutputChannels;
        d.portAudioIndex = i;
        pa.machineDevices.push_back(std::move(d));
    }
    std::lock_guard<std::mutex> hold(pa.listLock);
    pa.listedMachineDevices = pa.machineDevices;
}

// Some ALSA plugins that PortAudio probes while it lists devices write to stderr directly
// (the JACK plugin warns about long client names), past ALSA's error handler. The
// process's stderr goes to /dev/null for the length of the listing.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

void initialise(PortAudioState& pa) {
    if (pa.initialised)
        return;
    silenceLibraryChatter();
    QuietStderr quiet;
    pa.initialised = Pa_Initialize() == paNoError;
    if (pa.initialised)
        readMachineDevices(pa);
    pa.lookedOnce = true;
}

void reinitialise(PortAudioState& pa) {
    if (pa.initialised) {
        Pa_Terminate();
        pa.initialised = false;
    }
    pa.refreshPending = false;
    initialise(pa);
}

bool nameContains(const std::string& name, const char* fragment) {
    return fragment != nullptr && name.find(fragment) != std::string::npos;
}

} // namespace

PortAudioLock lockPortAudio() {
    PortAudioState& pa = portAudio();
    PortAudioLock hold = acquire(pa);
    if (hold.owns_lock())
        initialise(pa);
    return hold;
}

void portAudioGivenUp() {
    portAudio().givenUp = true;
}

bool soundSystemGivenUp() {
    return portAudio().givenUp.load();
}

bool portAudioStreamParameters(int index, SoundDirection direction, int channels, PaStreamParameters& p) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr)
        return false;
    p = {};
    p.device = index;
    p.channelCount = channels;
    p.sampleFormat = paInt16;
    p.suggestedLatency =
        direction == SoundDirection::Input ? info->defaultHighInputLatency : info->defaultHighOutputLatency;
    return true;
}

void portAudioStreamOpened(PortAudioLock& held) {
    (void)held;  // the stream was opened under this lock: no refresh came in between
    ++portAudio().openStreams;
}

void portAudioStreamClosed() {
    PortAudioState& pa = portAudio();
    PortAudioLock hold = acquire(pa);
    if (!hold.owns_lock())
        return;
    if (--pa.openStreams == 0 && pa.refreshPending)
        reinitialise(pa);
}

void reportLostSoundDevice(const std::string& name) {
    PortAudioState& pa = portAudio();
    std::lock_guard<std::mutex> hold(pa.lostLock);
    if (pa.lostEver.insert(name).second)
        pa.lostUntold.push_back(name);
}

std::vector<std::string> takeLostSoundDevices() {
    PortAudioState& pa = portAudio();
    std::lock_guard<std::mutex> hold(pa.lostLock);
    return std::exchange(pa.lostUntold, {});
}

void rememberHostErrorText(const char* text) {
    std::lock_guard<std::mutex> hold(portAudio().hostErrorLock);
    portAudio().lastHostError = text ? text : "";
}

std::vector<ListedDevice> soundDeviceList() {
    PortAudioState& pa = portAudio();
    if (!pa.lookedOnce)
        boundedSoundCall([](PortAudioLock&) {});  // the library's first look at the devices
    std::vector<ListedDevice> list;
    {
        std::lock_guard<std::mutex> hold(pa.listLock);
        list = pa.listedMachineDevices;
    }
    size_t machineCount = list.size();
    for (const VirtualDeviceEntry& entry : registeredVirtualDevices()) {
        const char* fragment = nullptr;
        if (entry.device->hiddenWhileRealDeviceNamed(fragment)) {
            bool hidden = false;
            for (size_t i = 0; i < machineCount; ++i)
                hidden = hidden || nameContains(list[i].name, fragment);
            if (hidden)
                continue;
        }
        ListedDevice d;
        d.name = entry.device->name();
        d.inputChannels = entry.device->inputChannels();
        d.outputChannels = entry.device->outputChannels();
        d.virtualEntry = entry;
        list.push_back(std::move(d));
    }
    return list;
}

bool listedSoundDevice(int device, ListedDevice& listed) {
    std::vector<ListedDevice> list = soundDeviceList();
    if (device < 0 || device >= static_cast<int>(list.size()))
        return false;
    listed = std::move(list[device]);
    return true;
}

int soundDeviceCount() {
    return static_cast<int>(soundDeviceList().size());
}

SoundResult soundDeviceCaps(int device, SoundDirection direction, SoundDeviceCaps& caps) {
    ListedDevice listed;
    if (!listedSoundDevice(device, listed))
        return kSoundBadDevice;
    int channels = direction == SoundDirection::Input ? listed.inputChannels : listed.outputChannels;
    caps.name = listed.name;
    caps.channels = channels > 2 ? 2 : channels;
    caps.manufacturerId = 0;
    if (listed.portAudioIndex >= 0) {
        int v = Pa_GetVersion();  // 0xMMmmrr
        caps.driverVersion = static_cast<uint32_t>(((v >> 16) & 0xFF) << 8 | ((v >> 8) & 0xFF));
    } else {
        caps.driverVersion = 0x0100;
    }
    return kSoundOk;
}

SoundResult querySoundFormat(int device, SoundDirection direction, const WaveFormat& format) {
    ListedDevice listed;
    if (!listedSoundDevice(device, listed))
        return kSoundBadDevice;
    int channels = direction == SoundDirection::Input ? listed.inputChannels : listed.outputChannels;
    if (format.bitsPerSample != 16 || format.channels < 1 || channels < format.channels)
        return kSoundBadFormat;
    if (listed.portAudioIndex < 0)
        return listed.virtualEntry.device->supportsRate(format.sampleRate) ? kSoundOk : kSoundBadFormat;

    auto supported = std::make_shared<SoundResult>(kSoundBadDevice);
    const int index = listed.portAudioIndex;
    if (!boundedSoundCall([supported, index, direction, format](PortAudioLock&) {
            PaStreamParameters p{};
            if (!portAudioStreamParameters(index, direction, format.channels, p))
                return;
            PaError e = direction == SoundDirection::Input ? Pa_IsFormatSupported(&p, nullptr, format.sampleRate)
                                                           : Pa_IsFormatSupported(nullptr, &p, format.sampleRate);
            *supported = e == paFormatIsSupported ? kSoundOk : kSoundBadFormat;
        }))
        return kSoundDeviceLost;
    return *supported;
}

void refreshSoundDevices() {
    boundedSoundCall([](PortAudioLock&) {
        PortAudioState& pa = portAudio();
        if (pa.openStreams > 0) {
            pa.refreshPending = true;  // re-reading now would end the open streams
            return;
        }
        reinitialise(pa);
    });
}

std::string soundLibraryVersion() {
    return Pa_GetVersionText();
}

SoundLibraryRelease soundLibraryRelease() {
    const unsigned v = static_cast<unsigned>(Pa_GetVersion());  // 0xMMmmrr
    return {"PortAudio", (v >> 16) & 0xFF, (v >> 8) & 0xFF};
}

std::string soundErrorText(SoundResult result) {
    switch (result) {
    case kSoundOk: return "The device is open; no error.";
    case kSoundError: return "Unspecified sound device error.";
    case kSoundBadDevice: return "The device number is out of range, or the device is closed.";
    case kSoundBusy: return "The device is busy: it is already allocated by another stream or program.";
    case kSoundInvalidHandle: return "The stream is not open.";
    case kSoundDeviceLost: return "The device stopped answering and has been given up.";
    case kSoundNoMemory: return "Out of memory for the sound device.";
    case kSoundBadFormat: return "The device does not support the sample format.";
    case kSoundStillPlaying: return "Buffers are still queued on the device.";
    case kSoundUnprepared: return "The buffer has not been prepared.";
    default: break;
    }
    if (result == paUnanticipatedHostError) {
        std::lock_guard<std::mutex> hold(portAudio().hostErrorLock);
        if (!portAudio().lastHostError.empty())
            return std::string(Pa_GetErrorText(result)) + ": " + portAudio().lastHostError;
    }
    if (result < 0)
        return Pa_GetErrorText(result);
    return "Sound device error " + std::to_string(result) + ".";
}

} // namespace kv
