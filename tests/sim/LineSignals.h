#pragma once
// The program's side of the two line codings, written here from the wire format so that
// the simulated receiver is checked against the format and not against itself:
//   - the control line the program plays (right channel; mark +16383, space -16384; one
//     start bit, eight data bits, three stop bits, each bit fs / 4800 + 1 samples; every
//     2048-frame block starts a new character slot and a slot is used only while more
//     than 12 * (fs / 4800) samples of the block remain; left channel = antenna level);
//   - the in-band data receiver that reads the replies from the I channel (smoothed level
//     above 30719, a sample counter of fs / 4800, middle-of-bit sampling, negative = 1).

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

// The program's in-band data receiver, fed with I values.
class InBandReceiver {
public:
    explicit InBandReceiver(int fs) : fs_(fs), n_(fs / 4800) {}

    void feed(double i) {
        const int a = std::abs(static_cast<int>(i)) / 4;
        level_ = (level_ + a) - (level_ + a) * 0.0625;
        if (level_ <= 30719) return;
        if (++counter_ < n_) return;
        counter_ = 0;
        if (state_ == 0) {
            if (i <= 0) {
                counter_ = n_ - 1;
            } else {
                state_ = 1;
                counter_ = fs_ / 9600 - 1;
            }
        } else if (state_ == 1) {
            state_ = 2;
        } else if (state_ <= 9) {
            shift_ = static_cast<uint8_t>((shift_ >> 1) | (i < 0 ? 0x80 : 0));
            ++state_;
        } else {
            if (i < 0) bytes.push_back(shift_);
            state_ = 0;
        }
    }

    std::vector<uint8_t> bytes;

private:
    int fs_, n_;
    double level_ = 0;
    int counter_ = 0;
    int state_ = 0;
    uint8_t shift_ = 0;
};

// A UART that samples at the true bit period fs / 4800 (fractional), as the receive chain
// does at every rate once its bit timing follows 4800 bit/s exactly.
class ExactRateReceiver {
public:
    explicit ExactRateReceiver(int fs) : bit_(fs / 4800.0) {}

    void feed(double i) {
        const bool high = std::abs(i) > 8192;
        const bool mark = i < 0;
        if (!inChar_) {
            if (high && !mark && previousMark_) {
                inChar_ = true;
                start_ = sample_; // the edge lies within one sample before this one
                slot_ = 0;
                shift_ = 0;
            }
        }
        if (inChar_ && sample_ >= start_ + static_cast<long>((slot_ + 0.5) * bit_)) {
            if (slot_ >= 1 && slot_ <= 8) shift_ = static_cast<uint8_t>((shift_ >> 1) | (mark ? 0x80 : 0));
            if (slot_ == 9) {
                if (mark) bytes.push_back(shift_);
                inChar_ = false;
            }
            ++slot_;
        }
        previousMark_ = high && mark;
        ++sample_;
    }

    std::vector<uint8_t> bytes;

private:
    double bit_;
    bool inChar_ = false;
    bool previousMark_ = false;
    long sample_ = 0, start_ = 0;
    int slot_ = 0;
    uint8_t shift_ = 0;
};

// Finds the first SYN DLE STX frame in decoded bytes and returns its unstuffed payload
// (empty when there is none or its CRC is wrong).
std::vector<uint8_t> firstFramePayload(const std::vector<uint8_t>& bytes);

} // namespace kv::sim::test
