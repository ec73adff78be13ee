#pragma once
// The in-band data receiver: decodes the 4800 bit/s serial characters that the receiver
// injects at high amplitude into the I channel of the captured signal (one start bit,
// eight data bits least significant first, one stop bit; positive level = 0, negative
// level = 1) and hands each character with a valid stop bit to the link.
//
// The decoder only counts samples while the smoothed level is above 30719, so ordinary
// signals never reach it. Bit times are kept with fractional precision, so the clock holds
// at every sample rate (4800 bit/s is 4.59 samples per bit at 22050 Hz), and hunting for
// the next start bit begins right after the middle of the stop bit, so characters sent
// back to back are all caught. A start bit is the edge from mark to space: a space that
// stays on after a broken stop bit is not taken for the next character.

#include <cstdint>
#include <functional>

#include "dsp/ComplexD.h"

namespace kv {

class InbandDataReceiver {
public:
    using ByteSink = std::function<void(uint8_t)>;

    // Bit timing for a sample rate in Hz.
    void setSampleRate(int32_t sampleRate);
    // Feeds one corrected I value; calls sink for every decoded character.
    void feed(double i, const ByteSink& sink);
    // Feeds the I values of `count` samples (the real parts of `iq`).
    void feedBlock(const ComplexD* iq, int count, const ByteSink& sink);
    // Forgets the level average (capture start).
    void resetLevel() { level_ = 0.0; }

    double level() const { return level_; }
    int state() const { return state_; }

private:
    // The level update of one sample; true when the gate is open.
    bool gate(double i);
    // The bit clock and the state machine, for a sample that passed the gate.
    void clock(double i, const ByteSink& sink);

    static constexpr double kBitRate = 4800.0;
    static constexpr double kGateLevel = 30719.0;

    double samplesPerBit_ = 10.0;
    int state_ = 0;            // 0 hunting, 1 start bit, 2..9 data bits, 10 stop bit
    double untilSample_ = 0.0; // samples left until the next sampling point
    bool sawMark_ = false;     // a start bit counts only after the line was at mark
    uint8_t shift_ = 0;
    double level_ = 0.0;
};

} // namespace kv
