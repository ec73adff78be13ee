#include "platform/sound/StreamBackend.h"

#include "platform/core/BoundedCall.h"

#include <portaudio.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

namespace kv {

namespace {

// A device call that has not returned within kSoundCallLimit is given up and the stream is
// left as it stands to the process end.
constexpr std::chrono::milliseconds kDeviceCallLimit = kSoundCallLimit;

// What the PortAudio stream and its callback share with the backend. It outlives the
// backend whenever a stream is given up: a call still stuck in PortAudio, or a callback
// thread that might yet run, must never find it freed.
struct StreamState {
    StreamState(SoundDirection direction, const WaveFormat& format, AutoResetEvent& bufferDone, std::string name)
        : direction(direction), queue(format.blockAlign(), bufferDone), deviceName(std::move(name)) {}

    // Marks the stream lost and tells the sound layer once.
    void lose() {
        if (!lost.exchange(true))
            reportLostSoundDevice(deviceName);
    }

    SoundDirection direction;
    BufferQueue queue;
    std::string deviceName;
    PaStream* stream = nullptr;
    std::atomic<bool> lost{false};
    std::atomic<bool> halting{false};  // we asked the stream to stop; its end is expected
    std::atomic<int64_t> xruns{0};     // callbacks the device flagged as late (underflow, overflow)
};

class PortAudioBackend : public StreamBackend {
public:
    explicit PortAudioBackend(std::shared_ptr<StreamState> state) : state_(std::move(state)) {}
    // A stream that was given up keeps its state, its PortAudio stream and its place in the
    // count of open streams to the process end; its queue no longer touches the owner's
    // buffers or event, which go away with the owner.
    ~PortAudioBackend() override {
        close();
        if (state_->lost) {
            state_->queue.detach();
            static std::mutex keptLock;
            static auto* kept = new std::vector<std::shared_ptr<StreamState>>;  // never freed
            std::lock_guard<std::mutex> hold(keptLock);
            kept->push_back(state_);
        }
    }

    BufferQueue& queue() override { return state_->queue; }

    int64_t xruns() const override { return state_->xruns.load(std::memory_order_relaxed); }

    double latencySeconds() const override {
        if (state_->stream == nullptr || state_->lost)
            return 0;
        const PaStreamInfo* info = Pa_GetStreamInfo(state_->stream);
        if (info == nullptr)
            return 0;
        return state_->direction == SoundDirection::Input ? info->inputLatency : info->outputLatency;
    }

    SoundResult openOn(int paIndex, const WaveFormat& format, const StreamBuffering& buffering) {
        std::shared_ptr<StreamState> state = state_;
        auto result = std::make_shared<SoundResult>(kSoundBadDevice);
        if (!boundedSoundCall([state, result, paIndex, format, buffering](PortAudioLock& held) {
                PaStreamParameters p{};
                if (!portAudioStreamParameters(paIndex, state->direction, format.channels, p))
                    return;
                if (buffering.latencyFrames > 0)
                    p.suggestedLatency = static_cast<double>(buffering.latencyFrames) / format.sampleRate;
                const unsigned long frames = buffering.framesPerBuffer > 0
                                                 ? static_cast<unsigned long>(buffering.framesPerBuffer)
                                                 : paFramesPerBufferUnspecified;
                const bool input = state->direction == SoundDirection::Input;
                PaStream* stream = nullptr;
                PaError e = Pa_OpenStream(&stream, input ? &p : nullptr, input ? nullptr : &p, format.sampleRate,
                                          frames, paNoFlag, &PortAudioBackend::callback, state.get());
                if (e != paNoError) {
                    *result = translate(e);
                    return;
                }
                state->stream = stream;
                Pa_SetStreamFinishedCallback(stream, &PortAudioBackend::finished);
                portAudioStreamOpened(held);
                *result = kSoundOk;
            })) {
            // Given up: a stream the call may still open is never used.
            state->lose();
            return kSoundDeviceLost;
        }
        return *result;
    }

    // Starting and stopping touch only this stream (the caller, WaveStream, keeps the calls
    // on one stream apart), so they run outside the library lock: a call that never
    // returns then holds up nothing but its own stream.
    SoundResult run() override {
        return boundedStreamCall(false, [](PaStream* s) {
            return Pa_IsStreamActive(s) == 1 ? paNoError : Pa_StartStream(s);
        });
    }

    SoundResult halt() override {
        return boundedStreamCall(true, [](PaStream* s) {
            return Pa_IsStreamStopped(s) == 1 ? paNoError : Pa_AbortStream(s);
        });
    }

    SoundResult close() override {
        // A lost stream is left alone (a call given up may still be inside it or open it).
        if (state_->lost)
            return kSoundDeviceLost;
        if (state_->stream == nullptr)
            return kSoundOk;
        halt();
        std::shared_ptr<StreamState> state = state_;
        if (state->lost)
            return kSoundDeviceLost;
        const bool returned = callWithin(kDeviceCallLimit, [state] {
            auto hold = lockPortAudio();
            if (!hold.owns_lock())
                return;
            Pa_CloseStream(state->stream);
            state->stream = nullptr;
            hold.unlock();
            portAudioStreamClosed();
        });
        if (!returned) {
            portAudioGivenUp();  // the call may hold the library lock for ever
            state->lose();
            return kSoundDeviceLost;
        }
        return kSoundOk;
    }

private:
    // Runs `call` on the stream within the device-call limit; a call that does not return
    // in time loses the stream. `halting`: the call stops the stream, so its end is expected.
    template <class Call>
    SoundResult boundedStreamCall(bool halting, Call call) {
        if (state_->lost)
            return kSoundDeviceLost;
        if (state_->stream == nullptr)
            return kSoundInvalidHandle;
        auto result = std::make_shared<std::atomic<PaError>>(paNoError);
        std::shared_ptr<StreamState> state = state_;
        state->halting = halting;
        if (!callWithin(kDeviceCallLimit, [state, result, call] { result->store(call(state->stream)); })) {
            state->lose();
            return kSoundDeviceLost;
        }
        return result->load() == paNoError ? kSoundOk : translate(result->load());
    }

    static int callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        PaStreamCallbackFlags flags, void* user) {
        auto* state = static_cast<StreamState*>(user);
        if ((flags & (paInputOverflow | paOutputUnderflow)) != 0)
            state->xruns.fetch_add(1, std::memory_order_relaxed);
        if (state->direction == SoundDirection::Input) {
            if (input != nullptr)
                state->queue.capture(static_cast<const char*>(input), static_cast<int>(frames));
        } else {
            // When the host does not tell the times, the queue assumes the stream's latency.
            const double toDevice = time != nullptr && time->currentTime > 0 && time->outputBufferDacTime > 0
                                        ? time->outputBufferDacTime - time->currentTime
                                        : -1;
            state->queue.play(static_cast<char*>(output), static_cast<int>(frames), toDevice);
        }
        return paContinue;
    }

    // The stream has ended. Unless we stopped it, its device went away under it (the
    // callback never asks to stop).
    static void finished(void* user) {
        auto* state = static_cast<StreamState*>(user);
        if (!state->halting)
            state->lose();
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

    std::shared_ptr<StreamState> state_;
};

} // namespace

SoundResult openPortAudioBackend(std::unique_ptr<StreamBackend>& backend, const ListedDevice& device,
                                 SoundDirection direction, const WaveFormat& format, AutoResetEvent& bufferDone,
                                 const StreamBuffering& buffering) {
    auto state = std::make_shared<StreamState>(direction, format, bufferDone, device.name);
    auto pa = std::make_unique<PortAudioBackend>(state);
    SoundResult r = pa->openOn(device.portAudioIndex, format, buffering);
    if (r == kSoundOk)
        backend = std::move(pa);
    return r;
}

} // namespace kv
