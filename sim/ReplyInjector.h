#pragma once
// The receiver's UART on its reply path: characters at exactly 4800 bit/s written over
// the I (left) channel of the captured stream at high amplitude. Space (0) is positive,
// mark (1) negative; one start bit, eight data bits least significant first, one stop
// bit, characters back to back. Bit k of a transmission covers the sample instants s with
// k * fs <= s * 4800 < (k + 1) * fs, so the bit clock never drifts from 4800 Hz whatever
// the sample rate (at 44100 Hz a bit is 9.1875 samples).
//
// Each transmission opens with a stretch of mark so that the program's level detector
// settles and its bit decoder is back in its idle state before the first start bit, and
// closes with a short stretch of mark; between transmissions the I channel is untouched.

#include <cstdint>
#include <deque>
#include <vector>

namespace kv::sim {

class ReplyInjector {
public:
    // Line level of a bit; the program's decoder listens above a smoothed level of 30719,
    // which needs |I| above 8192.
    static constexpr int16_t kLevel = 30000;
    static constexpr int kLeadInBits = 20;
    static constexpr int kTrailBits = 4;
    static constexpr int kBitRate = 4800;

    explicit ReplyInjector(int sampleRate);

    // Appends bytes to send; they follow the bytes already waiting without a gap.
    void send(const std::vector<uint8_t>& bytes);
    bool busy() const { return active_; }

    // Overwrites the left channel of `frames` interleaved stereo frames while a
    // transmission is on the line; leaves it alone otherwise.
    void inject(int16_t* stereo, int frames);

private:
    // Line bit for bit number k of the current transmission; false once it has ended.
    bool lineBit(int64_t bit, bool& mark) const;

    int sampleRate_;
    bool active_ = false;
    int64_t elapsed_ = 0;        // samples since the transmission began
    std::deque<uint8_t> line_;   // bytes of the current transmission, sent and unsent
    int64_t firstByteBit_ = 0;   // bit number of the first byte still in line_
};

} // namespace kv::sim
