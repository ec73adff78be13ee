#include "audio/Recorder.h"

#include "audio/DeviceChoice.h"
#include "platform/core/AssertionReport.h"

#include <cstdio>
#include <cstring>

namespace kv {

Recorder::Recorder(int framesPerBuffer, int sampleRate, int channels, int bitsPerSample)
    : ring(framesPerBuffer, sampleRate, channels, bitsPerSample) {}

Recorder::~Recorder() {
    Stop();
}

Outcome Recorder::Start(AutoResetEvent& event, SoundDeviceChoice& devices) {
    if (status == kSoundOk)
        Stop();  // a second start would leave the first stream open
    WaveFormat f = ring.format();
    chooseSoundDevice(SoundDirection::Input, f, devices.waveInDeviceCount, devices.soundInDevice, caps);
    int chosen = devices.soundInDevice;

    if (querySoundFormat(chosen, SoundDirection::Input, f) != kSoundOk)
        return Outcome::failure({"Format not supported", "Recorder"});
    device.reset();
    status = WaveStream::open(device, chosen, SoundDirection::Input, f, event, deviceBuffering);
    if (status != kSoundOk) {
        std::string text;
        if (status == kSoundBusy) {
            char busy[256];
            std::snprintf(busy, sizeof busy,
                          "There is no Audio Card input channel avaiable.\nAnother application may be running "
                          "that uses audio or Audio Card in not 16bit/ %d KHz type",
                          ring.rate);
            text = busy;
        } else {
            text = soundErrorMessage(status);
        }
        return Outcome::failure({text, "Sound input device error"});
    }
    for (int i = 0; i < BufferRing::kBuffers - 1; ++i)  // seven of the eight
        ring.queue(device.get(), i);
    active = 1;
    ring.current = 0;
    device->start();
    return {};
}

void Recorder::Stop() {
    // Cleared before the early return, so isActive() is false even when no stream was open. If the
    // close below fails, `status` stays kSoundOk and another Stop() tries again.
    active = 0;
    if (status != kSoundOk || !device)
        return;
    device->reset();
    // The closed stream object stays until the next start: during shutdown the worker may
    // still be handing a buffer back to it.
    if (device->close() == kSoundOk)
        status = kClosed;
}

bool Recorder::IsBufferDone() const {
    return ring.headers[ring.current].isDone();
}

void Recorder::NextBuffer() {
    // The worker may hold its owner's lock here, which the GUI thread may be waiting
    // for: the report is posted, and the buffer still recording is left alone.
    if (!IsBufferDone()) {
        postAssertion("IsBufferDone ()", "Recorder", 126);
        return;
    }
    if (device)
        device->unprepare(ring.headers[ring.current]);
    int previous = ring.current == 0 ? BufferRing::kBuffers - 1 : ring.current - 1;
    ring.current = (ring.current + 1) % BufferRing::kBuffers;
    ring.queue(device.get(), previous);
}

int RecorderM16::GetSample(const char* data, int index) const {
    int16_t value;
    // Index 3 reads bytes 6 and 7; the copy works at any alignment of `data`.
    std::memcpy(&value, data + 2 * static_cast<size_t>(index), sizeof value);
    return value;
}

void replaceRecorder(std::unique_ptr<RecorderM16>& set, int framesPerBuffer, int sampleRate) {
    set.reset();
    set = std::make_unique<RecorderM16>(framesPerBuffer, sampleRate, 2, 16);
}

} // namespace kv
