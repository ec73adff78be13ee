// The README's "where to tune" table, heard as a new user hears it: the receiver where the
// first start leaves it (defaults, sample delay 1, gain and phase correction not yet set),
// each station tuned by typing its frequency on the keypad, the mode's default pass band,
// the receive chain on the simulated receiver. Interference is what the rest of the band
// adds: the same tuning is run once on the whole band and once on the station alone, and
// the difference of the two is what the other stations (and their images) put in.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/ConfigurationDialog.h"
#include "dialogs/FrequencyEntry.h"
#include "dialogs/FrequencyTuning.h"
#include "dsp/Fft.h"
#include "dsp/Modes.h"
#include "link/protocol/LinkQueues.h"
#include "link/protocol/ReceiverCommands.h"
#include "panel/FrontPanel.h"
#include "settings/SettingsRecord.h"
#include "sim/SimulatedQ210.h"
#include "sim/StationTable.h"
#include "tests/dsp/receive/ReceiveFixture.h"

namespace kv {
namespace {

using sim::Content;
using sim::Station;

constexpr double kPi = 3.14159265358979323846;
constexpr int kSettleBuffers = 40;   // AGC, carrier loops and the stereo correction settle
constexpr int kMeasureBuffers = 48;  // about two seconds, several Morse characters
constexpr double kMinimumDb = 30;

// Remembers the oscillator frequency the panel sends.
class OscillatorSent : public ReceiverTuning {
public:
    void tuneReceiver(int32_t loHz, bool) override { loHz_ = loHz; }
    int32_t loHz() const { return loHz_; }
private:
    int32_t loHz_ = 0;
};

// What a listener gets: the filtered baseband the demodulator sees, and both channels.
struct Heard {
    std::vector<ComplexD> baseband;
    std::vector<double> left, right;
};

// The receiver tuned to `loHz` through its control input, as the link sends it, then
// `buffers` captured buffers through a receive chain tuned like `panel`.
Heard listen(std::span<const Station> band, int32_t loHz, const FrontPanel& panel) {
    const int rate = settings.sampleRate;
    sim::SimulatedQ210 rx(rate, band);
    LinkQueues link(rate);
    EXPECT_TRUE(link.queueFrame(bandAndControlsPayload(
        tuningControlNibble(settings.attenuator, settings.extraControlBits, bandOf(loHz)), settings.ifGain,
        settings.bandTable[bandOf(loHz)])));
    EXPECT_TRUE(link.queueFrame(frequencyPayload(tuningWord(loHz))));
    std::array<int16_t, 2 * kLinkBlockFrames> block{};
    for (int i = 0; i < 8; ++i) {
        link.modulateBlock(block, 0);
        rx.play(block.data(), kLinkBlockFrames);
    }
    EXPECT_EQ(rx.state().tuningWord, static_cast<uint64_t>(tuningWord(loHz)));

    test::ReceiveRig rig;
    rig.tune(panel.filter.tunedHz, panel.filter.centerHz);
    Heard heard;
    std::vector<int16_t> frames(2 * test::kFrames);
    for (int i = 0; i < kSettleBuffers + kMeasureBuffers; ++i) {
        rx.capture(frames.data(), test::kFrames);
        rig.process(frames);
        if (i >= kSettleBuffers) heard.baseband.insert(heard.baseband.end(), rig.chain->y, rig.chain->y + kBlockSize);
    }
    const std::size_t from = rig.right.values.size() - std::size_t{kMeasureBuffers} * kBlockSize;
    heard.left.assign(rig.left.values.begin() + from, rig.left.values.end());
    heard.right.assign(rig.right.values.begin() + from, rig.right.values.end());
    return heard;
}

double power(const std::vector<double>& x) {
    double p = 0;
    for (double v : x) p += v * v;
    return p;
}
double power(const std::vector<ComplexD>& x) {
    double p = 0;
    for (const ComplexD& v : x) p += v.re * v.re + v.im * v.im;
    return p;
}

// Signal over interference in dB: the station alone against what the whole band adds.
double sirDb(const std::vector<double>& whole, const std::vector<double>& alone) {
    std::vector<double> added(whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) added[i] = whole[i] - alone[i];
    return 10 * std::log10(power(alone) / std::max(power(added), 1e-30));
}
double sirDb(const std::vector<ComplexD>& whole, const std::vector<ComplexD>& alone) {
    std::vector<ComplexD> added(whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) added[i] = {whole[i].re - alone[i].re, whole[i].im - alone[i].im};
    return 10 * std::log10(power(alone) / std::max(power(added), 1e-30));
}

// Averaged power spectrum of audio in 4096-point Hann windows, bin k at k fs / 4096.
std::vector<double> spectrum(const std::vector<double>& audio) {
    std::vector<double> sum(kFftSize / 2, 0.0);
    std::vector<ComplexD> block(kFftSize);
    for (std::size_t at = 0; at + kFftSize <= audio.size(); at += kFftSize / 2) {
        for (int n = 0; n < kFftSize; ++n)
            block[n] = {audio[at + n] * (1 - std::cos(2 * kPi * n / kFftSize)), 0.0};
        fft(kFftPower, 0, block.data());
        for (int k = 0; k < kFftSize / 2; ++k) sum[k] += block[k].re * block[k].re + block[k].im * block[k].im;
    }
    return sum;
}

// The strongest line above 100 Hz, with its neighbours for a parabolic fit, in Hz.
double dominantHz(const std::vector<double>& s, int rate) {
    const double binHz = static_cast<double>(rate) / kFftSize;
    const int first = static_cast<int>(100 / binHz);
    int best = first;
    for (int k = first; k < static_cast<int>(s.size()) - 1; ++k)
        if (s[k] > s[best]) best = k;
    const double a = std::log(s[best - 1] + 1e-30), b = std::log(s[best] + 1e-30), c = std::log(s[best + 1] + 1e-30);
    return (best + 0.5 * (a - c) / (a - 2 * b + c)) * binHz;
}

// How far (dB) the station's own lines (its tones and their harmonics, +-`widthHz`) stand
// above everything else from 100 Hz to `topHz`: noise, images, other stations, whistles.
double cleanDb(const std::vector<double>& s, int rate, std::vector<double> tonesHz, double widthHz, double topHz) {
    const double binHz = static_cast<double>(rate) / kFftSize;
    double own = 0, rest = 0;
    for (int k = static_cast<int>(100 / binHz); k * binHz < topHz && k < static_cast<int>(s.size()); ++k) {
        bool mine = false;
        for (double t : tonesHz)
            for (int h = 1; h * t < topHz + widthHz; ++h) mine = mine || std::abs(k * binHz - h * t) <= widthHz;
        (mine ? own : rest) += s[k];
    }
    return 10 * std::log10(own / std::max(rest, 1e-30));
}

int modeIndex(const FrontPanel& panel, const std::string& name) {
    for (int m = 0; m < kModeCount; ++m) {
        std::string n = panel.modeNames[m];
        n.erase(n.find_last_not_of(' ') + 1);
        if (n == name) return m;
    }
    ADD_FAILURE() << "no mode " << name;
    return kModeUsb;
}

std::vector<std::string> modesOf(const Station& s) {
    std::vector<std::string> modes;
    std::string all = s.modes;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find(" / ", at);
        if (end == std::string::npos) end = all.size();
        modes.push_back(all.substr(at, end - at));
        at = end + 3;
    }
    return modes;
}

// The receiver right after the first start, OK or Cancel pressed in the configuration
// dialog: the default settings, the sample delay the dialog sets for the receiver, the
// tuning OK stores for the centre shown in the field, re-applied by the audio restart.
class FirstStart : public ::testing::Test {
protected:
    void SetUp() override { setDefaults(settings); }

    Receiver receiver;  // the panels' (it outlives them)
    SoundDeviceChoice devices;

    std::unique_ptr<FrontPanel> start(bool ok) {
        settings.iqSampleDelay = 1;
        devices.soundOutDevices[2] = 3;  // the receiver's control device
        if (ok)
            settings.tunedHz = tunedForCenter(settings.centerHz, settings.inputMode, settings.sampleRate,
                                              settings.tunedHz);
        test::loadFromRecord(receiver);
        auto panel = std::make_unique<FrontPanel>(receiver, nullptr, &sent, nullptr, nullptr);
        panel->devices = &devices;
        // What the first paint copies from the settings.
        panel->inputMode = settings.inputMode;
        panel->displaySpanHz = settings.inputMode == 0 ? settings.sampleRate : settings.sampleRate / 2;
        panel->applySavedTuning();
        return panel;
    }

    // Listens to `station` in `mode` where the panel is tuned and checks what is heard.
    void check(FrontPanel& panel, const Station& station, int mode) {
        const std::string what = std::string(station.name) + " in " + panel.modeNames[mode];
        SCOPED_TRACE(what);
        settings.mode = mode;
        panel.receiver.setMode(mode);
        panel.setModeDefaults();
        const int rate = settings.sampleRate;
        // As the user hears it; then without AGC, whose gain would carry the difference of
        // the two runs' first buffers (the stations switching on) for seconds.
        const Heard heard = listen(sim::stationTable(), sent.loHz(), panel);
        const int agc = settings.agcMode;
        settings.agcMode = -1;
        const Heard whole = listen(sim::stationTable(), sent.loHz(), panel);
        const Heard alone = listen(std::span<const Station>(&station, 1), sent.loHz(), panel);
        settings.agcMode = agc;

        const double basebandDb = sirDb(whole.baseband, alone.baseband);
        EXPECT_GT(basebandDb, kMinimumDb) << "in the pass band";
        char line[200];
        std::snprintf(line, sizeof line, "%-14s %-6s tuned %d LO %d: pass band S/I %.1f dB", station.name,
                      panel.modeNames[mode], panel.filter.tunedHz, sent.loHz(), basebandDb);
        std::string report = line;

        struct Channel {
            const char* name;
            const std::vector<double>* heard;
            const std::vector<double>* whole;
            const std::vector<double>* alone;
            double toneHz;
        };
        std::vector<Channel> channels;
        std::vector<double> ownTones;
        double widthHz = 50;
        switch (station.content) {
        case Content::Carrier: break;  // nothing to hear: the pass band check says it all
        case Content::CquamStereo:
            channels = {{"left", &heard.left, &whole.left, &alone.left, station.toneHz},
                        {"right", &heard.right, &whole.right, &alone.right, station.secondToneHz}};
            ownTones = {station.toneHz, station.secondToneHz};
            break;
        case Content::Morse:
            channels = {{"", &heard.right, &whole.right, &alone.right,
                         static_cast<double>(station.listenHz - station.frequencyHz)}};
            widthHz = 200;  // the keying sidebands
            break;
        case Content::DrmNoise: break;
        default: channels = {{"", &heard.right, &whole.right, &alone.right, station.toneHz}};
        }
        for (const Channel& c : channels) {
            const std::vector<double> s = spectrum(*c.heard);
            const double hz = dominantHz(s, rate);
            const double sir = sirDb(*c.whole, *c.alone);
            const double clean = cleanDb(s, rate, ownTones.empty() ? std::vector<double>{hz} : ownTones,
                                         widthHz, 10000);
            EXPECT_NEAR(hz, c.toneHz, 20) << c.name;
            EXPECT_GT(sir, kMinimumDb) << c.name << " audio";
            EXPECT_GT(clean, kMinimumDb) << c.name << " audio above everything else";
            std::snprintf(line, sizeof line, "; %s%s%.1f Hz, audio S/I %.1f dB, %.1f dB above the rest", c.name,
                          *c.name ? " " : "", hz, sir, clean);
            report += line;
        }
        if (station.content == Content::DrmNoise) {
            // The block comes out as a 12 kHz intermediate frequency: its power lies in
            // 12 kHz +- half its width.
            const std::vector<double> s = spectrum(heard.right);
            const double binHz = static_cast<double>(rate) / kFftSize;
            double inside = 0, outside = 0;
            for (int k = static_cast<int>(100 / binHz); k < static_cast<int>(s.size()); ++k)
                (std::abs(k * binHz - 12000) <= station.widthHz / 2 ? inside : outside) += s[k];
            const double share = 10 * std::log10(inside / std::max(outside, 1e-30));
            EXPECT_GT(share, 20.0) << "the block at 12 kHz";
            std::snprintf(line, sizeof line, "; block at 12 kHz %.1f dB above the rest, audio S/I %.1f dB", share,
                          sirDb(whole.right, alone.right));
            report += line;
        }
        if (station.content == Content::Carrier) {
            // The level the S-meter and panadapter show: the carrier through the filter
            // (pass-band gain 2), against full scale.
            const double rms = std::sqrt(power(heard.baseband) / heard.baseband.size()) / 2;
            const double dbfs = 20 * std::log10(rms / 32767);
            EXPECT_NEAR(dbfs, station.levelDb + 20, 1.0);
            std::snprintf(line, sizeof line, "; carrier %.1f dBFS", dbfs);
            report += line;
        }
        std::printf("%s\n", report.c_str());
    }

    OscillatorSent sent;
};

TEST_F(FirstStart, OkAndCancelBothLandOnAStationThatPlaysAtOnce) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        setDefaults(settings);
        std::unique_ptr<FrontPanel> panel = start(ok);
        const Station* found = nullptr;
        for (const Station& s : sim::stationTable())
            if (s.listenHz == panel->filter.tunedHz) found = &s;
        ASSERT_NE(found, nullptr) << "nothing at " << panel->filter.tunedHz;
        const std::vector<std::string> modes = modesOf(*found);
        ASSERT_NE(std::find(modes.begin(), modes.end(), "USB"), modes.end()) << "the default mode is USB";
        check(*panel, *found, settings.mode);
    }
}

TEST_F(FirstStart, EveryRowOfTheTableIsHeardAsItSays) {
    // The rows one after the other, as a reader of the table tunes them, after OK.
    std::unique_ptr<FrontPanel> panel = start(true);
    for (const Station& s : sim::stationTable()) {
        char kHz[32];
        std::snprintf(kHz, sizeof kHz, "%.3f", s.listenHz / 1000.0);
        ASSERT_TRUE(tuneTo(*panel, kHz));
        ASSERT_EQ(panel->filter.tunedHz, s.listenHz);
        for (const std::string& mode : modesOf(s)) check(*panel, s, modeIndex(*panel, mode));
    }
}

TEST(WhereToTune, TheReadmeTableIsTheStationTable) {
    std::ifstream readme(std::string(KV_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme.good());
    std::string line, table;
    bool inTable = false;
    while (std::getline(readme, line)) {
        if (!inTable && line.rfind("| Station | Frequency |", 0) != 0) continue;
        if (line.empty() || line[0] != '|') break;
        inTable = true;
        table += line + "\n";
    }
    EXPECT_EQ(table, sim::whereToTuneTable()) << "the README's table should read:\n" << sim::whereToTuneTable();
}

} // namespace
} // namespace kv
