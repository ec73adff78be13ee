#include "displays/LevelTraceLogic.h"

#include <algorithm>
#include <cmath>

#include "platform/core/RelaxedAccess.h"

namespace kv {

int16_t levelLogSample(int32_t averagedLevel, bool antenna1) {
    // (L'/10 + 17925) / 10 in integer steps, as the log format defines it; a level beyond
    // the 16-bit range saturates instead of wrapping.
    const int64_t s = (static_cast<int64_t>(averagedLevel) / 10 + 17925) / 10;
    const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(s, -32768, 32767));
    const int32_t withBit = antenna1 ? (clamped & ~1) : (clamped | 1);
    return static_cast<int16_t>(withBit);
}

LevelTraceLogic::LevelTraceLogic(int32_t antennaSwitchPort) : switchTimer_(delay(antennaSwitchPort)) {
    std::fill(std::begin(ring_), std::end(ring_), 1000000);
}

LevelTraceLogic::Step LevelTraceLogic::block(int32_t level, const LevelTraceInputs& in) {
    const bool link = in.antennaSwitchPort == kReceiverLinkSwitch;
    const double d = delay(in.antennaSwitchPort);
    period_ = static_cast<double>(in.switchRateMs) * in.sampleRate / 1000.0 / 2048.0;

    // 1. Averaging over m blocks, m from the video bandwidth.
    int m = in.videoBandwidthHz > 0 ? in.sampleRate / (in.videoBandwidthHz * 2048) : 0;
    m = std::min(m, kRing);
    int32_t averaged = level;
    if (m > 1) {
        double sum = 0;
        for (int i = 0; i < m; ++i) sum += ring_[i];
        const double mean = sum / m;
        if (++ringIndex_ >= m) ringIndex_ = 0;
        ring_[ringIndex_] = level;
        averaged = static_cast<int32_t>(mean);
    }

    // 2. The log sample carries the antenna of the previous block's history.
    const int16_t sample = levelLogSample(averaged, fl_);

    // 3. History: the marks and the log bit follow S with the delays of the link path.
    switchTimer_ += 1;
    h_ = (h_ + 1) % kHistory;
    history_[h_] = s_;
    fl_ = history_[(h_ + static_cast<int>(1.5 * d)) % kHistory] != 0;
    fd_ = history_[(h_ + static_cast<int>(d)) % kHistory] != 0;

    const int32_t antenna = in.antenna ? relaxedLoad(*in.antenna) : 0;
    auto followManual = [&] {
        s_ = antenna == 0 ? 1 : 0;
        fl_ = fd_ = s_ != 0;
    };
    const bool lines = in.lines != nullptr && in.lines->inOrder();

    // 4. The first block sets up the path.
    if (first_) {
        first_ = false;
        if (link || in.lines == nullptr) followManual();
        else if (lines) {
            if (s_ == 1) in.lines->selectInput1();
            else in.lines->selectInput2();
        }
    }

    // 5. Switching.
    if (d + switchTimer_ > period_) {
        switchTimer_ -= period_;
        if (link) {
            if (in.antenna) relaxedStore(*in.antenna, s_);
            s_ = 1 - s_;
        } else if (lines) {
            s_ = 1 - s_;
            if (s_ == 1) in.lines->selectInput1();
            else in.lines->selectInput2();
        } else {
            followManual();
        }
    }
    return {averaged, sample};
}

} // namespace kv
