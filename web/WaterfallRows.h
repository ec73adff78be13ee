#pragma once
// The band's spectrum for every listener's waterfall, made once per row for all of them:
// a 4096-point transform of the last two captured buffers (Hann window), in dB below full
// scale, lowest frequency first; then brought to the width each page asks for (each
// pixel the strongest of its bins). The buffers are corrected into I/Q as the receive
// chain corrects them (the receiver's Q comes negated; the I/Q delay, gain and phase; the
// input DC), so the rows show the band the panel shows. A real input (input modes 1 and
// 2) has its band above the centre: the row is the upper half of the transform.

#include <cstdint>
#include <vector>

#include "dsp/BlockSize.h"
#include "dsp/ComplexD.h"
#include "dsp/receive/IqInputCorrection.h"

namespace kv::web {

class WaterfallRows {
public:
    static constexpr int kRowsPerSecond = 10;

    WaterfallRows();
    // One captured buffer; true when a new row is due (at most kRowsPerSecond a second
    // of captured time).
    bool add(const int16_t* stereo, int32_t sampleRate, int32_t inputMode, const IqCorrection& correction);
    // The newest row at `width` pixels, as levels 0..255 (web/WireFormat.h).
    void row(int width, std::vector<uint8_t>& levels) const;
    // The frequency of the row's lowest edge, and its span.
    static double firstHz(int32_t centreHz, int32_t sampleRate, int32_t inputMode);
    static double spanHz(int32_t sampleRate, int32_t inputMode);

private:
    std::vector<ComplexD> earlier_; // the buffer before, corrected
    std::vector<ComplexD> latest_;  // this buffer, corrected
    double previousInput_ = 0.0;    // the I/Q delay's stored value
    double dcI_ = 0.0, dcQ_ = 0.0;  // input DC estimates
    std::vector<ComplexD> block_;
    std::vector<double> window_;
    std::vector<float> db_;         // the newest row, kFftSize bins, lowest first
    int64_t samplesSinceRow_ = 0;
    bool real_ = false;
};

} // namespace kv::web
