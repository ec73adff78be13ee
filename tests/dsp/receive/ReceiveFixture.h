#pragma once
// A receive chain on its own: the live settings at their defaults, a front panel, and
// recording stand-ins for the link, the two audio queues and the feed sink. Before every
// buffer the parameters of the settings and the panel are published, and after it the
// display frame goes to the panel's live displays, as the GUI thread does it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "dsp/receive/DisplayFrame.h"
#include "dsp/receive/ReceiveChain.h"
#include "panel/FrontPanel.h"
#include "tests/support/ReceiverFromRecord.h"
#include "panel/LiveFrame.h"
#include "settings/ExtraSettings.h"
#include "settings/SettingsRecord.h"

namespace kv::test {

class RecordingQueue : public SampleQueue {
public:
    int32_t queuedCount() const override { return pretendQueued; }
    void put(const double* v, int count) override {
        values.insert(values.end(), v, v + count);
        ++puts;
        order.push_back(this);
    }
    std::vector<double> values;
    int puts = 0;
    int32_t pretendQueued = 0;  // fill level the chain sees (an output side keeps it drained)
    std::vector<const RecordingQueue*>& order;
    explicit RecordingQueue(std::vector<const RecordingQueue*>& o) : order(o) {}
};

class RecordingLinkBytes : public ReceivedByteSink {
public:
    void pushReceived(uint8_t byte) override { bytes.push_back(byte); }
    std::vector<uint8_t> bytes;
};

class RecordingFeeds : public FeedSink {
public:
    bool wantsFeed(FeedKind kind) const override { return open.count(kind) != 0; }
    void deliverFeed(FeedKind kind, int32_t dataValue, const void* data, std::size_t bytes) override {
        Delivery d{kind, dataValue, bytes, {}};
        if (data != nullptr && bytes > 0) {
            d.payload.resize(bytes);
            std::memcpy(d.payload.data(), data, bytes);
        }
        deliveries.push_back(std::move(d));
    }
    struct Delivery {
        FeedKind kind;
        int32_t dataValue;
        std::size_t bytes;
        std::vector<uint8_t> payload;
    };
    int count(FeedKind kind) const {
        int n = 0;
        for (const auto& d : deliveries) n += d.kind == kind;
        return n;
    }
    std::map<FeedKind, bool> open;
    std::vector<Delivery> deliveries;
};

class CountingDisplays : public LiveDisplays {
public:
    void drawPanadapter(const ComplexD*, int32_t, int32_t, double) override { ++panadapter; }
    void drawOutputSpectrum(const ComplexD*, double, double) override { ++outputSpectrum; }
    void drawPolarScope(const ComplexD*) override { ++polar; }
    void drawIqDisplay(const ComplexD*) override { ++iq; }
    void drawEnvelope(const ComplexD*) override {}
    int panadapter = 0, outputSpectrum = 0, polar = 0, iq = 0;
};

// Settings: I/Q stereo input at `rate`, `mode`, AGC off, no correction; panel tuned to
// `tunedHz` with the centre at `centerHz`.
inline void useSettings(int rate, int mode) {
    setDefaults(settings);
    settings.sampleRate = rate;
    settings.mode = mode;
    settings.inputMode = 0;
    settings.agcMode = -1;
    settings.iqSampleDelay = 0;
    settings.iqGain = 1.0;
    settings.iqPhaseDeg = 0.0;
    settings.autoIqBalance = 0;
    settings.noiseBlanker = 0;
    settings.txMute = 0;
    settings.referenceTrimHz = 0.0;
}

struct ReceiveRig {
    std::vector<const RecordingQueue*> order;
    RecordingQueue left{order};
    RecordingQueue right{order};
    RecordingLinkBytes link;
    RecordingFeeds feeds;
    Receiver receiver;
    std::unique_ptr<FrontPanel> panel;
    std::unique_ptr<DisplayMailbox> display = std::make_unique<DisplayMailbox>();
    DisplayFrameCursor painted;
    std::unique_ptr<ReceiveChain> chain;

    // Builds receiver, panel and chain from the live settings (call useSettings first);
    // the receiver follows the record's fields at every buffer.
    ReceiveRig() {
        loadFromRecord(receiver);
        panel = std::make_unique<FrontPanel>(receiver, nullptr, nullptr, nullptr, nullptr);
        ReceivePorts ports;
        ports.link = &link;
        ports.leftQueue = &left;
        ports.rightQueue = &right;
        ports.feeds = &feeds;
        ports.display = display.get();
        chain = std::make_unique<ReceiveChain>(ports);
    }
    // Tunes inside the band at the centre given (no link, no plan): tuned and centre
    // frequency in Hz.
    void tune(int32_t tunedHz, int32_t centerHz) {
        followRecord(receiver);
        EXPECT_TRUE(receiver.setFixedBandTuning(tunedHz, centerHz).applied()) << tunedHz << " at " << centerHz;
    }
    void process(const std::vector<int16_t>& frames) {
        followRecord(receiver);
        chain->publishParams(receiver.params());
        chain->ProcessBuffer(frames.data());
        if (display->take()) paintDisplayFrame(*panel, display->latest(), painted);
    }
};

inline constexpr int kFrames = 2048;

} // namespace kv::test
