#pragma once
// The level trace's arithmetic, per block of 2048 sample pairs, apart from its drawing:
// the video-bandwidth averaging of the level word, the log sample, the antenna history
// and the antenna switching on either path (the receiver link, or a COM port's lines).
// GUI thread only.
//
// Level word L: signed 32-bit in 1/10000 dB, larger is weaker; dBr = -7.925 - L/10000.
// Antenna state S: 1 while antenna 1 is connected (per the trace's marks), 0 for antenna 2.

#include <cstdint>

namespace kv {

// The antenna switch on a COM port, as the level trace uses it.
class AntennaLines {
public:
    virtual ~AntennaLines() = default;
    virtual bool inOrder() const = 0;  // the port is open and set up
    virtual void selectInput1() = 0;
    virtual void selectInput2() = 0;
};

// What the block handler reads of the settings, and the one field it writes.
struct LevelTraceInputs {
    int32_t antennaSwitchPort = -1;    // 101: the receiver's own link
    int32_t sampleRate = 48000;
    int32_t videoBandwidthHz = 10;
    int32_t switchRateMs = 1000;
    int32_t* antenna = nullptr;        // 0 antenna 1, 1 antenna 2 (written on the link path)
    AntennaLines* lines = nullptr;     // null: no COM port
};

inline constexpr int32_t kReceiverLinkSwitch = 101;

// The log sample of an averaged level: hundredths of a dB above the scale's top (10 dBr),
// saturated to 16 bits, its lowest bit 0 for antenna 1 and 1 for antenna 2.
int16_t levelLogSample(int32_t averagedLevel, bool antenna1);

class LevelTraceLogic {
public:
    static constexpr int kRing = 100;
    static constexpr int kHistory = 16;

    explicit LevelTraceLogic(int32_t antennaSwitchPort);

    struct Step {
        int32_t averaged;   // L'
        int16_t logSample;  // for this block, with the antenna bit of the previous one
    };
    // Steps 1 to 5 of a block: averaging, log sample, history, first-block set-up, switch.
    Step block(int32_t level, const LevelTraceInputs& in);

    // The sweep started again at the left edge: the switch timer restarts at the link delay.
    void restartSweep(int32_t antennaSwitchPort) { switchTimer_ = delay(antennaSwitchPort); }

    bool markAntenna1() const { return fd_; }  // the marks: delayed for the link path
    bool logAntenna1() const { return fl_; }   // the log bit, ditto
    uint8_t state() const { return s_; }
    double switchPeriod() const { return period_; }

    // Blocks between a switch command and its effect in the signal on the link path.
    static double delay(int32_t antennaSwitchPort) { return antennaSwitchPort == kReceiverLinkSwitch ? 5.5 : 0.0; }

private:
    double period_ = 0;
    double switchTimer_ = 0;
    uint8_t s_ = 0;
    bool fd_ = false;
    bool fl_ = false;
    bool first_ = true;
    int h_ = 0;
    int32_t history_[kHistory] = {};
    int32_t ring_[kRing];
    int ringIndex_ = 0;
};

} // namespace kv
