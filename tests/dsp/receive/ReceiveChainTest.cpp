// The receive chain's hand-overs: audio queues, auxiliary-window feeds, panel drawing.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "dsp/Modes.h"
#include "tests/dsp/receive/ReceiveFixture.h"
#include "tests/dsp/receive/WavFixture.h"

namespace kv {
namespace {

using test::ReceiveRig;

// Frame n sits at 2 * n (I) and 2 * n + 1 (Q). `start` is the index of the first frame in the
// running tone, so passing i * 2048 for buffer i keeps the phase continuous across buffers. The
// amplitude must stay within the int16_t range, because the cast does not saturate.
std::vector<int16_t> toneFrames(double hz, double amplitude, int rate, int start) {
    std::vector<int16_t> f(2 * test::kFrames);
    const double w = 2.0 * std::numbers::pi * hz / rate;
    for (int n = 0; n < test::kFrames; ++n) {
        f[2 * n] = static_cast<int16_t>(amplitude * std::cos(w * (start + n)));
        f[2 * n + 1] = static_cast<int16_t>(-amplitude * std::sin(w * (start + n)));  // Q = -R
    }
    return f;
}

// The signal level of a display frame names the parameters' generation its block was made
// under from start to end: after a retune, the first level that names the new generation is
// the new frequency's, not a mix with the old one's (the overlap-add carries half a block).
TEST(ReceiveChainTest, ASignalLevelNamesTheGenerationItWasWhollyMeasuredUnder) {
    test::useSettings(48000, kModeUsb);
    settings.agcMode = 0;  // the gain control measures the level
    ReceiveRig rig;
    int start = 0;
    uint32_t lastFrame = 0;
    // Publishes the panel's parameters as `generation`, processes `blocks` blocks of the
    // tone 1500 Hz above the centre, and gives the output levels shown, by generation.
    auto run = [&](uint32_t generation, int blocks) {
        std::vector<std::pair<uint32_t, double>> shown;
        for (int k = 0; k < blocks; ++k) {
            ReceiverParams p = rig.receiver.params();
            p.generation = generation;
            rig.chain->publishParams(p);
            rig.chain->ProcessBuffer(toneFrames(1500, 8000, 48000, start).data());
            start += test::kFrames;
            // A slot of the mailbox may hold an older output part: only a later frame is new.
            if (!rig.display->take()) continue;
            const auto& output = rig.display->latest().output;
            if (output.frame == 0 || static_cast<int32_t>(output.frame - lastFrame) <= 0) continue;
            lastFrame = output.frame;
            shown.emplace_back(output.levelGeneration, output.signalLevel);
        }
        return shown;
    };
    rig.tune(7000000, 7000000);
    const auto onTone = run(1, 12);
    ASSERT_FALSE(onTone.empty());
    EXPECT_EQ(onTone.back().first, 1u);
    const double toneLevel = onTone.back().second;
    rig.tune(6990000, 7000000);  // nothing there
    const auto retuned = run(2, 12);
    ASSERT_FALSE(retuned.empty());
    EXPECT_LT(retuned.front().first, 2u);  // made (in part) under the old tuning
    const auto firstNew = std::find_if(retuned.begin(), retuned.end(), [](const auto& s) { return s.first == 2u; });
    ASSERT_NE(firstNew, retuned.end());
    const double quietLevel = retuned.back().second;
    EXPECT_LT(quietLevel * 100.0, toneLevel) << "the two tunings must differ for this to show anything";
    EXPECT_LT(firstNew->second, 2.0 * quietLevel + 1e-9) << "the first level of the new generation is a mix";
    for (auto it = retuned.begin(); it != firstNew; ++it) EXPECT_LT(it->first, 2u);

    // After a tuning command the receiver's samples are of the old LO until the command
    // has gone out and the capture buffers recorded before it are through: 18 blocks.
    rig.chain->requestTuningReset();
    const auto afterCommand = run(3, 17);
    for (const auto& shownLevel : afterCommand) EXPECT_LT(shownLevel.first, 3u);
    const auto later = run(3, 3);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back().first, 3u);
}

// The pretended fill is set on the left queue only, yet both queues must take or skip the block
// together, so left and right cannot drift apart. The cases sit on both sides of the limit: with
// 74751 values queued the block still goes in, with 74752 it is dropped whole.
TEST(ReceiveChainTest, QueueRuleDropsWholeBlocksAboveTheHighWater) {
    test::useSettings(48000, kModeUsb);
    struct Case {
        int32_t leftQueued;
        bool queued;
    };
    for (const Case c : {Case{0, true}, Case{74751, true}, Case{74752, false}}) {
        // A fresh rig for each case starts the put counts and the recorded order from zero.
        ReceiveRig rig;
        rig.left.pretendQueued = c.leftQueued;
        rig.process(toneFrames(1000, 1000, 48000, 0));
        EXPECT_EQ(rig.left.puts, c.queued ? 1 : 0) << c.leftQueued;
        EXPECT_EQ(rig.right.puts, c.queued ? 1 : 0) << c.leftQueued;
        if (c.queued) {
            ASSERT_EQ(rig.order.size(), 2u);
            EXPECT_EQ(rig.order[0], &rig.left);  // left first
            EXPECT_EQ(rig.left.values.size(), 2048u);
            EXPECT_EQ(rig.left.values, rig.right.values);  // mono modes: the same block
        }
    }
}

// The chain's `aux` and `out` hold just the newest block, so only the fourth block in the queues,
// from value 3 * 2048 on, can be compared with them: left against `aux`, right against `out`.
TEST(ReceiveChainTest, CquamQueuesLeftAndRightSeparately) {
    test::useSettings(48000, kModeCquam);
    ReceiveRig rig;
    for (int i = 0; i < 4; ++i) rig.process(toneFrames(300, 5000, 48000, i * 2048));
    ASSERT_EQ(rig.left.values.size(), 4 * 2048u);
    for (int n = 0; n < 2048; ++n) {
        ASSERT_DOUBLE_EQ(rig.left.values[3 * 2048 + n], rig.chain->aux[n]);
        ASSERT_DOUBLE_EQ(rig.right.values[3 * 2048 + n], rig.chain->out[n]);
    }
}

TEST(ReceiveChainTest, FeedsHaveTheirSizesAndRates) {
    test::useSettings(48000, kModeAm);
    settings.agcMode = 0;
    settings.bandwidthHz = 3000;  // decimation 48000 / 6000 = 8: 256 values per buffer
    ReceiveRig rig;
    rig.feeds.open = {{FeedKind::Waterfall, true}, {FeedKind::OutputWaterfall, true},
                      {FeedKind::Scope, true}, {FeedKind::LevelTrace, true}};
    const int buffers = 20;
    for (int i = 0; i < buffers; ++i) rig.process(toneFrames(1000, 3000, 48000, i * 2048));

    EXPECT_EQ(rig.feeds.count(FeedKind::Waterfall), buffers);
    EXPECT_EQ(rig.feeds.count(FeedKind::Scope), buffers);
    EXPECT_EQ(rig.feeds.count(FeedKind::LevelTrace), buffers);
    EXPECT_EQ(rig.feeds.count(FeedKind::OutputWaterfall), 1);  // 20 * 256 = 5120 >= 4097
    for (const auto& d : rig.feeds.deliveries) {
        switch (d.kind) {
        case FeedKind::Waterfall: EXPECT_EQ(d.bytes, 66048u); break;
        case FeedKind::OutputWaterfall: EXPECT_EQ(d.bytes, 66048u); break;
        case FeedKind::Scope: EXPECT_EQ(d.bytes, 16512u); break;
        case FeedKind::LevelTrace: EXPECT_EQ(d.bytes, 0u); break;
        }
    }
    // The level word of the last buffer, with the receiver's IF gain reference as offset.
    const auto level = std::find_if(rig.feeds.deliveries.rbegin(), rig.feeds.deliveries.rend(),
                                    [](const auto& d) { return d.kind == FeedKind::LevelTrace; });
    EXPECT_EQ(level->dataValue, rig.chain->gainControl.levelReport(rig.receiver.params().levelOffsetDb));

    // The output waterfall record: 4097 decimated values, then 31 zero entries.
    const auto& ow = *std::find_if(rig.feeds.deliveries.begin(), rig.feeds.deliveries.end(),
                                   [](const auto& d) { return d.kind == FeedKind::OutputWaterfall; });
    const auto* samples = reinterpret_cast<const ComplexD*>(ow.payload.data());
    int nonZero = 0;
    for (int i = 0; i < 4097; ++i) nonZero += samples[i].re != 0.0;
    EXPECT_GT(nonZero, 4000);
    for (int i = 4097; i < 4128; ++i) EXPECT_EQ(samples[i].re, 0.0);
    for (int i = 0; i < 4128; ++i) ASSERT_EQ(samples[i].im, 0.0);

    // The scope record: this block's output, then 16 unused zeros.
    const auto& scope = rig.feeds.deliveries.back();
    ASSERT_EQ(scope.kind, FeedKind::Scope);
    const auto* values = reinterpret_cast<const double*>(scope.payload.data());
    EXPECT_EQ(std::memcmp(values, rig.chain->out, 2048 * sizeof(double)), 0);
    for (int i = 2048; i < 2064; ++i) EXPECT_EQ(values[i], 0.0);

    // The waterfall's extremes of the last even buffer: the tone's peak and trough.
    const auto& wf = rig.feeds.deliveries[rig.feeds.deliveries.size() - 2];
    ASSERT_EQ(wf.kind, FeedKind::Waterfall);
    const auto* record = reinterpret_cast<const SpectrumFeed*>(wf.payload.data());
    EXPECT_GT(record->extremes[5].re, 2500.0);
    EXPECT_LT(record->extremes[5].im, -2500.0);
}

// The level trace is fed on every buffer whatever the AGC mode, with the level measured
// the same way: AGC off (a user comparing antennas) reads what the AGC would have read.
TEST(ReceiveChainTest, LevelIsReportedWhateverTheAgcMode) {
    for (const int mode : {kModeUsb, kModeFm, kModeCquam}) {
        std::vector<std::vector<int32_t>> levels;
        for (const int agcMode : {-1, 0, 1, 2}) {
            test::useSettings(48000, mode);
            settings.agcMode = agcMode;
            ReceiveRig rig;
            rig.feeds.open = {{FeedKind::LevelTrace, true}};
            for (int i = 0; i < 12; ++i) rig.process(toneFrames(1000, 3000, 48000, i * 2048));
            std::vector<int32_t> words;
            for (const auto& d : rig.feeds.deliveries) words.push_back(d.dataValue);
            EXPECT_EQ(words.size(), 12u) << "mode " << mode << " AGC " << agcMode;
            levels.push_back(words);
        }
        for (std::size_t k = 1; k < levels.size(); ++k) EXPECT_EQ(levels[k], levels[0]) << "mode " << mode;
    }
}

// A file plays with the delay its source asks for (none for a recording of ours), not with
// the live input's: the same file sounds the same whatever the receiver's delay.
TEST(ReceiveChainTest, FilePlaysWithItsOwnSampleDelayNotTheLiveOne) {
    WavData wav;
    wav.rate = 48000;
    for (int i = 0; i < 6; ++i) {
        const auto block = toneFrames(1300, 4000, 48000, i * 2048);
        wav.frames.insert(wav.frames.end(), block.begin(), block.end());
    }
    struct DelayedSource : WavSource {
        using WavSource::WavSource;
        int32_t sampleDelay() const override { return delay; }
        int32_t delay = 0;
    };
    auto play = [&](int32_t liveDelay, int32_t fileDelay) {
        test::useSettings(48000, kModeUsb);
        settings.iqSampleDelay = liveDelay;
        ReceiveRig rig;
        DelayedSource source(wav);
        source.delay = fileDelay;
        rig.chain->ports().player = &source;
        const std::vector<int16_t> live(2 * test::kFrames, 700);
        while (source.isPlaying()) rig.process(live);
        return rig.right.values;
    };
    const std::vector<double> plain = play(0, 0);
    EXPECT_EQ(play(1, 0), plain);
    EXPECT_EQ(play(-1, 0), plain);
    EXPECT_NE(play(0, 1), plain);  // the source's delay is the one used
}

TEST(ReceiveChainTest, OutputWaterfallWithoutABandwidthKeepsEverySample) {
    // Parameters without a bandwidth (the receiver never gives them, another publisher
    // might) must not divide by zero: every output value is taken, so 4097 values fill
    // the record within three buffers.
    test::useSettings(48000, kModeAm);
    ReceiveRig rig;
    rig.feeds.open = {{FeedKind::OutputWaterfall, true}};
    ReceiverParams params = rig.receiver.params();
    params.bandwidthHz = 0;
    rig.chain->publishParams(params);
    for (int i = 0; i < 3; ++i) rig.chain->ProcessBuffer(toneFrames(1000, 3000, 48000, i * 2048).data());
    EXPECT_EQ(rig.feeds.count(FeedKind::OutputWaterfall), 1);
}

TEST(ReceiveChainTest, DrawingAlternatesAndDisplaySkipSuppressesIt) {
    test::useSettings(48000, kModeCquam);
    ReceiveRig rig;
    test::CountingDisplays displays;
    rig.panel->liveDisplays = &displays;
    rig.panel->painted = 1;
    // The same frames are sent every time, so the phase jumps between buffers; that is harmless
    // here, as only the draw calls are counted.
    const auto f = toneFrames(1000, 3000, 48000, 0);
    for (int i = 0; i < 4; ++i) rig.process(f);
    EXPECT_EQ(displays.panadapter, 2);       // even buffers
    EXPECT_EQ(displays.outputSpectrum, 2);   // odd buffers
    EXPECT_EQ(displays.polar, 2);            // with the C-QAM display
    rig.chain->setDisplaySkip(true);
    // The counters are not reset, so totals still at 2 mean that these four buffers drew nothing.
    for (int i = 0; i < 4; ++i) rig.process(f);
    EXPECT_EQ(displays.panadapter, 2);
    EXPECT_EQ(displays.outputSpectrum, 2);
}

TEST(ReceiveChainTest, ProcessingOffDrawsAnEmptySpectrumAndQueuesNothing) {
    test::useSettings(48000, kModeUsb);
    ReceiveRig rig;
    test::CountingDisplays displays;
    rig.panel->liveDisplays = &displays;
    rig.panel->painted = 1;
    rig.chain->setProcessingOn(false);
    rig.process(toneFrames(1000, 3000, 48000, 0));
    // With processing off, a single buffer draws both spectra instead of alternating, and the
    // buffer count does not advance.
    EXPECT_EQ(displays.panadapter, 1);
    EXPECT_EQ(displays.outputSpectrum, 1);
    EXPECT_EQ(rig.left.puts, 0);
    EXPECT_EQ(rig.chain->bufferCount, 0u);
}

TEST(ReceiveChainTest, RecorderGetsTheCorrectedInputSaturatedTo16Bits) {
    test::useSettings(48000, kModeUsb);
    settings.iqGain = 2.0;  // drives full-scale input beyond 16 bits
    struct Recorder : IqRecordSink {
        bool isRecording() const override { return true; }
        void bringToFront() override { ++fronts; }
        // Copies the frames and replaces the previous ones, so after the run `data` holds the last
        // buffer only: 2048 frames, 4096 values.
        void writeFrames(const int16_t* s, int frames) override { data.assign(s, s + 2 * frames); }
        std::vector<int16_t> data;
        int fronts = 0;
    } recorder;
    ReceiveRig rig;
    rig.chain->ports().recorder = &recorder;
    std::vector<int16_t> f(2 * test::kFrames);
    for (int n = 0; n < test::kFrames; ++n) {
        f[2 * n] = n % 2 ? 30000 : -30000;
        f[2 * n + 1] = 100;
    }
    for (int i = 0; i < 64; ++i) rig.process(f);
    // Recording is on for all 64 buffers, but the window is brought to the front just once.
    EXPECT_EQ(recorder.fronts, 1);
    ASSERT_EQ(recorder.data.size(), 4096u);
    // I = +-60000 after the gain: saturated, not wrapped; Q = -100 (DC removal long settled
    // the mean, so compare signs and limits only).
    EXPECT_EQ(recorder.data[0], -32768);
    // Even indices are I: frames 0, 1 and 2 alternate in sign as the input does, so a wrapped
    // value would show up as a wrong sign or size.
    EXPECT_EQ(recorder.data[2], 32767);
    EXPECT_EQ(recorder.data[4], -32768);
}

} // namespace
} // namespace kv
