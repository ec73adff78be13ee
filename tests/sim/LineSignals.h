#pragma once
// The program's side of the two line codings, written here from the wire format so that
// the simulated receiver is checked against the format and not against itself:
//   - the control line the program plays (right channel; mark +16383, space -16384; one
//     start bit, eight data bits, three stop bits, each bit fs / 4800 + 1 samples; every
//     2048-frame block starts a new character slot and a slot is used only while more
//     than 12 * (fs / 4800) samples of the block remain; left channel = antenna level);
//   - the in-band data receiver that reads the replies from the I channel.

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

namespace kv::sim::test {

inline constexpr int kRates[] = {11025, 22050, 44100, 48000};
inline constexpr int kBlock = 2048;

// Interleaved stereo blocks of the control line carrying `bytes`, then `idleBlocks` more.
inline std::vector<int16_t> controlLine(const std::vector<uint8_t>& bytes, int fs, int antenna = 0,
                                        int idleBlocks = 1) {
    const int spb = fs / 4800;
    const int bitLen = spb + 1;
    const int16_t left = antenna == 0 ? int16_t{32682} : int16_t{-32683};
    std::deque<uint8_t> pending(bytes.begin(), bytes.end());
    std::vector<int16_t> out;
    int idle = 0;
    while (!pending.empty() || idle < idleBlocks) {
        if (pending.empty()) ++idle;
        std::vector<int16_t> right(kBlock, 16383);
        for (int s = 0; s < kBlock; s += 12 * bitLen) {
            if (pending.empty() || kBlock - s <= 12 * spb) continue;
            const uint8_t b = pending.front();
            pending.pop_front();
            for (int bit = 0; bit < 12; ++bit) {
                const bool mark = bit == 0 ? false : bit <= 8 ? ((b >> (bit - 1)) & 1) != 0 : true;
                for (int k = 0; k < bitLen && s + bit * bitLen + k < kBlock; ++k)
                    right[s + bit * bitLen + k] = mark ? int16_t{16383} : int16_t{-16384};
            }
        }
        for (int i = 0; i < kBlock; ++i) {
            out.push_back(left);
            out.push_back(right[i]);
        }
    }
    return out;
}

// The program's in-band data receiver, fed with I values: a smoothed level of |I| / 4
// (coefficient 1/16) gates it above 30719, positive I is space and opens a character,
// negative I is 1. Bits are read at their middles on the true 4800 bit/s clock, counted
// from the start edge, and the start of the next character is looked for on every sample
// after a stop bit, so that back-to-back characters are read at all four rates.
class InBandReceiver {
public:
    explicit InBandReceiver(int fs) : bit_(fs / 4800.0) {}

    void feed(double i) {
        const int a = std::abs(static_cast<int>(i)) / 4;
        level_ = (level_ + a) - (level_ + a) * 0.0625;
        const long now = sample_++;
        if (level_ <= 30719) return;
        if (!inChar_) {
            if (i > 0) {
                inChar_ = true;
                edge_ = now - 0.5; // the edge lies between the last mark sample and this one
                slot_ = 0;
                shift_ = 0;
            }
            return;
        }
        // The sample nearest to the middle of the bit.
        if (now < edge_ + (slot_ + 0.5) * bit_ - 0.5) return;
        if (slot_ == 0 && i <= 0) inChar_ = false; // no start bit after all
        if (slot_ >= 1 && slot_ <= 8) shift_ = static_cast<uint8_t>((shift_ >> 1) | (i < 0 ? 0x80 : 0));
        if (slot_ == 9) {
            if (i < 0) bytes.push_back(shift_);
            inChar_ = false;
        }
        ++slot_;
    }

    std::vector<uint8_t> bytes;

private:
    double bit_;
    double level_ = 0;
    long sample_ = 0;
    double edge_ = 0;
    bool inChar_ = false;
    int slot_ = 0;
    uint8_t shift_ = 0;
};

// Finds the first SYN DLE STX frame in decoded bytes and returns its unstuffed payload
// (empty when there is none or its CRC is wrong).
std::vector<uint8_t> firstFramePayload(const std::vector<uint8_t>& bytes);

} // namespace kv::sim::test
