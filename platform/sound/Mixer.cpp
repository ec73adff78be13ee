#include "platform/sound/Mixer.h"

#include "platform/sound/SoundSystem.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace kv {

namespace {

// The enum's order is also the index into kLineNames and the state's arrays and the base of the
// control ids, so a line added or moved must be changed in all of them together.
int lineIndex(MixerLine line) { return static_cast<int>(line); }

const char* const kLineNames[4] = {"Speakers", "Wave", "SW Synth", "CD Audio"};

// Control ids: two per line, volume first.
int controlId(MixerLine line, bool mute) { return lineIndex(line) * 2 + (mute ? 1 : 0); }

// The in-memory mixer of a virtual device: every line has a volume (0..65535) and a mute
// control, kept with the device's registration so that values persist between opens.
class MemoryMixer : public Mixer {
public:
    MemoryMixer(std::string name, std::shared_ptr<VirtualDeviceState> state)
        : name_(std::move(name)), state_(std::move(state)) {}

    std::string name() const override { return name_; }

    bool findVolume(MixerLine line, MixerControl& control) override {
        control = {kLineNames[lineIndex(line)], std::string(kLineNames[lineIndex(line)]) + " Volume", 0, 65535,
                   controlId(line, false)};
        return true;
    }

    bool findMute(MixerLine line, MixerControl& control) override {
        control = {kLineNames[lineIndex(line)], std::string(kLineNames[lineIndex(line)]) + " Mute", 0, 1,
                   controlId(line, true)};
        return true;
    }

    bool getValue(const MixerControl& control, uint32_t& value) override {
        // Finding the slot only computes an address, so the lock is taken afterwards, for the
        // value itself.
        uint32_t* slot = slotOf(control);
        if (slot == nullptr)
            return false;
        std::lock_guard<std::mutex> hold(state_->lock);
        value = *slot;
        return true;
    }

    bool setValue(const MixerControl& control, uint32_t value) override {
        uint32_t* slot = slotOf(control);
        if (slot == nullptr)
            return false;
        // Values too large are clamped, not refused: 70000 is stored as 65535 for a volume, and
        // any non-zero mute value as 1.
        std::lock_guard<std::mutex> hold(state_->lock);
        *slot = std::min(value, control.id % 2 ? 1u : 65535u);
        return true;
    }

private:
    uint32_t* slotOf(const MixerControl& control) {
        if (control.id < 0 || control.id >= 8)
            return nullptr;
        int line = control.id / 2;
        return control.id % 2 ? &state_->mute[line] : &state_->volume[line];
    }

    std::string name_;
    // Shared ownership keeps the values alive for as long as this mixer is open.
    std::shared_ptr<VirtualDeviceState> state_;
};

// The ALSA simple mixer of a machine device's card. Volumes are shown from 0 to the
// element's range (ALSA's minimum becomes 0), mute is the inverse of the playback switch.
// The mixer of a sound server's device ("pulse") talks to the server, which may hang (a
// server stopped with SIGSTOP): every call goes through boundedSoundCall, and a mixer whose
// call was given up is left open, never touched again.
struct AlsaHandle {
    snd_mixer_t* mixer = nullptr;
};

// The first element of the line's names that has the control asked for.
snd_mixer_elem_t* lineElement(snd_mixer_t* mixer, MixerLine line, bool mute) {
    std::stringstream names(mixerControlName(line));
    std::string elemName;
    while (std::getline(names, elemName, '|')) {
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e) || elemName != snd_mixer_selem_get_name(e))
                continue;
            if (mute ? snd_mixer_selem_has_playback_switch(e) : snd_mixer_selem_has_playback_volume(e))
                return e;
        }
    }
    return nullptr;
}

snd_mixer_elem_t* controlElement(snd_mixer_t* mixer, const MixerControl& control) {
    if (control.id < 0 || control.id >= 8)
        return nullptr;
    return lineElement(mixer, static_cast<MixerLine>(control.id / 2), control.id % 2 != 0);
}

class AlsaMixer : public Mixer {
public:
    AlsaMixer(std::string name, std::shared_ptr<AlsaHandle> handle) : name_(std::move(name)), handle_(std::move(handle)) {}
    ~AlsaMixer() override {
        boundedSoundCall([handle = handle_](PortAudioLock&) { snd_mixer_close(handle->mixer); });
    }

    std::string name() const override { return name_; }

    bool findVolume(MixerLine line, MixerControl& control) override {
        return ask(control, [line](snd_mixer_t* mixer, MixerControl& found) {
            snd_mixer_elem_t* e = lineElement(mixer, line, false);
            if (e == nullptr)
                return false;
            long min = 0, max = 0;
            snd_mixer_selem_get_playback_volume_range(e, &min, &max);
            std::string elem = snd_mixer_selem_get_name(e);
            found = {elem, elem + " Playback Volume", 0, static_cast<uint32_t>(max - min), controlId(line, false)};
            return true;
        });
    }

    bool findMute(MixerLine line, MixerControl& control) override {
        return ask(control, [line](snd_mixer_t* mixer, MixerControl& found) {
            snd_mixer_elem_t* e = lineElement(mixer, line, true);
            if (e == nullptr)
                return false;
            std::string elem = snd_mixer_selem_get_name(e);
            found = {elem, elem + " Playback Switch", 0, 1, controlId(line, true)};
            return true;
        });
    }

    bool getValue(const MixerControl& control, uint32_t& value) override {
        return ask(value, [control](snd_mixer_t* mixer, uint32_t& read) {
            snd_mixer_elem_t* e = controlElement(mixer, control);
            if (e == nullptr)
                return false;
            snd_mixer_handle_events(mixer);
            if (control.id % 2) {
                int on = 1;
                if (snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
                    return false;
                read = on ? 0 : 1;
                return true;
            }
            long min = 0, max = 0, v = 0;
            snd_mixer_selem_get_playback_volume_range(e, &min, &max);
            if (snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0)
                return false;
            read = static_cast<uint32_t>(std::clamp(v, min, max) - min);
            return true;
        });
    }

    bool setValue(const MixerControl& control, uint32_t value) override {
        bool unused = false;
        return ask(unused, [control, value](snd_mixer_t* mixer, bool&) {
            snd_mixer_elem_t* e = controlElement(mixer, control);
            if (e == nullptr)
                return false;
            if (control.id % 2)
                return snd_mixer_selem_set_playback_switch_all(e, value ? 0 : 1) >= 0;
            long min = 0, max = 0;
            snd_mixer_selem_get_playback_volume_range(e, &min, &max);
            long v = min + std::min<long>(value, max - min);
            return snd_mixer_selem_set_playback_volume_all(e, v) >= 0;
        });
    }

private:
    // Runs `call(mixer, answer)` within the bound; its answer reaches `out` only when it
    // returned true in time.
    template <class T, class Call>
    bool ask(T& out, Call call) {
        struct Answer {
            T value{};
            bool ok = false;
        };
        auto answer = std::make_shared<Answer>();
        if (!boundedSoundCall([handle = handle_, answer, call](PortAudioLock&) {
                answer->ok = call(handle->mixer, answer->value);
            }))
            return false;
        if (answer->ok)
            out = answer->value;
        return answer->ok;
    }

    std::string name_;
    std::shared_ptr<AlsaHandle> handle_;
};

// The ALSA control device of a PortAudio device: "hw:N" for a card's device, whose name
// ends in "(hw:N,M)"; otherwise the device's own name ("pulse", "default", ...).
std::string alsaControlName(const std::string& deviceName) {
    // For "Card (hw:1,0)" this finds the last "(hw:", skips the parenthesis and stops before the
    // comma, giving "hw:1". Without a comma the whole name is used.
    size_t at = deviceName.rfind("(hw:");
    if (at != std::string::npos) {
        size_t comma = deviceName.find(',', at);
        if (comma != std::string::npos)
            return deviceName.substr(at + 1, comma - at - 1);
    }
    return deviceName;
}

std::unique_ptr<Mixer> openAlsaMixer(const std::string& deviceName) {
    auto handle = std::make_shared<AlsaHandle>();
    auto opened = std::make_shared<bool>(false);
    const std::string control = alsaControlName(deviceName);
    // Under the library lock: ALSA's chatter is silenced from there on.
    if (!boundedSoundCall([handle, opened, control](PortAudioLock&) {
            if (snd_mixer_open(&handle->mixer, 0) < 0)
                return;
            if (snd_mixer_attach(handle->mixer, control.c_str()) < 0 ||
                snd_mixer_selem_register(handle->mixer, nullptr, nullptr) < 0 || snd_mixer_load(handle->mixer) < 0) {
                snd_mixer_close(handle->mixer);
                return;
            }
            *opened = true;
        }))
        return nullptr;
    if (!*opened)
        return nullptr;
    return std::make_unique<AlsaMixer>(deviceName, handle);
}

} // namespace

const char* mixerControlName(MixerLine line) {
    switch (line) {
    case MixerLine::Speakers: return "Master|Speaker|Headphone";
    case MixerLine::WaveOut: return "PCM";
    case MixerLine::Synthesizer: return "Synth";
    case MixerLine::CdAudio: return "CD";
    }
    // An empty list yields no names to try, so the line counts as not found.
    return "";
}

// Mixer ids are device numbers. Only presence in the list is checked, so openMixer can still fail
// for an id returned here.
int mixerIdOf(int device) {
    ListedDevice listed;
    return listedSoundDevice(device, listed) ? device : -1;
}

std::unique_ptr<Mixer> openMixer(int mixerId) {
    ListedDevice listed;
    if (!listedSoundDevice(mixerId, listed))
        return nullptr;
    // A negative PortAudio index marks a virtual device. The number is looked up afresh, so after
    // the list has changed the same id may mean another device.
    if (listed.portAudioIndex < 0)
        return std::make_unique<MemoryMixer>(listed.name, listed.virtualEntry.state);
    return openAlsaMixer(listed.name);
}

} // namespace kv
