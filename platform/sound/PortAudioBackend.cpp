#include "platform/sound/StreamBackend.h"

#include <portaudio.h>

#include <cerrno>

namespace kv {

namespace {

class PortAudioBackend : public StreamBackend {
public:
    PortAudioBackend(SoundDirection direction, const WaveFormat& format, AutoResetEvent& bufferDone)
        : StreamBackend(format.blockAlign(), bufferDone), direction_(direction) {}
    ~PortAudioBackend() override { close(); }

    SoundResult openOn(int paIndex, const WaveFormat& format) {
        auto hold = lockPortAudio();
        const PaDeviceInfo* info = Pa_GetDeviceInfo(paIndex);
        if (info == nullptr)
            return kSoundBadDevice;
        PaStreamParameters p{};
        p.device = paIndex;
        p.channelCount = format.channels;
        p.sampleFormat = paInt16;
        bool input = direction_ == SoundDirection::Input;
        p.suggestedLatency = input ? info->defaultHighInputLatency : info->defaultHighOutputLatency;
        PaError e = Pa_OpenStream(&stream_, input ? &p : nullptr, input ? nullptr : &p, format.sampleRate,
                                  paFramesPerBufferUnspecified, paNoFlag, &PortAudioBackend::callback, this);
        if (e != paNoError) {
            stream_ = nullptr;
            return translate(e);
        }
        portAudioStreamOpened(hold);
        return kSoundOk;
    }

    SoundResult run() override {
        if (stream_ == nullptr)
            return kSoundInvalidHandle;
        auto hold = lockPortAudio();
        if (Pa_IsStreamActive(stream_) == 1)
            return kSoundOk;
        PaError e = Pa_StartStream(stream_);
        return e == paNoError ? kSoundOk : translate(e);
    }

    SoundResult halt() override {
        if (stream_ == nullptr)
            return kSoundInvalidHandle;
        auto hold = lockPortAudio();
        if (Pa_IsStreamStopped(stream_) == 1)
            return kSoundOk;
        PaError e = Pa_AbortStream(stream_);
        return e == paNoError ? kSoundOk : translate(e);
    }

    SoundResult close() override {
        if (stream_ == nullptr)
            return kSoundOk;
        halt();
        {
            auto hold = lockPortAudio();
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
        portAudioStreamClosed();
        return kSoundOk;
    }

private:
    static int callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* self) {
        auto* backend = static_cast<PortAudioBackend*>(self);
        if (backend->direction_ == SoundDirection::Input) {
            if (input != nullptr)
                backend->queue_.capture(static_cast<const char*>(input), static_cast<int>(frames));
        } else {
            backend->queue_.play(static_cast<char*>(output), static_cast<int>(frames));
        }
        return paContinue;
    }

    // PortAudio's errors as our results: a device in use is "busy", whichever way the host
    // reports it; the others keep PortAudio's number (and text).
    static SoundResult translate(PaError e) {
        if (e == paDeviceUnavailable)
            return kSoundBusy;
        if (e == paUnanticipatedHostError) {
            const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
            if (host != nullptr) {
                if (host->errorCode == -EBUSY || host->errorCode == EBUSY)
                    return kSoundBusy;
                rememberHostErrorText(host->errorText);
            }
        }
        return e;
    }

    SoundDirection direction_;
    PaStream* stream_ = nullptr;
};

} // namespace

SoundResult openPortAudioBackend(std::unique_ptr<StreamBackend>& backend, const ListedDevice& device,
                                 SoundDirection direction, const WaveFormat& format, AutoResetEvent& bufferDone) {
    auto pa = std::make_unique<PortAudioBackend>(direction, format, bufferDone);
    SoundResult r = pa->openOn(device.portAudioIndex, format);
    if (r == kSoundOk)
        backend = std::move(pa);
    return r;
}

} // namespace kv
