#pragma once
// The recorders behind the ports of the receive chain (the I/Q recorder) and of the audio
// output thread (the demodulated output recorder). Audio threads only.

#include "audio/threads/AudioOut.h"
#include "dsp/receive/ReceivePorts.h"
#include "recording/WaveRecorder.h"

namespace kv {

template <class Port>
class RecorderPort final : public Port {
public:
    explicit RecorderPort(WaveRecorder& recorder) : recorder_(recorder) {}
    bool isRecording() const override { return recorder_.isRecording(); }
    void bringToFront() override { recorder_.bringToFront(); }
    void writeFrames(const int16_t* stereo, int frames) override { recorder_.recordBlock(stereo, frames); }

private:
    WaveRecorder& recorder_;
};

inline IqRecordSink& iqRecorderSink() {
    static RecorderPort<IqRecordSink> port(iqRecorder());
    return port;
}

inline OutputRecordSink& outputRecorderSink() {
    static RecorderPort<OutputRecordSink> port(outputRecorder());
    return port;
}

} // namespace kv
