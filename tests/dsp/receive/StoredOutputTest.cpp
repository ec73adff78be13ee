// The chain's output on the repository's recordings against a stored run of it, in every
// mode with the automatic I/Q balance off and on (and AM with the noise reduction): a
// rewrite of a DSP kernel may change the rounding, never the result. The run was stored
// from the x86-64-v4 build of the kernels before they moved to one vector layer.
//
// The stored run (data/stored-output.txt) keeps, for every group of 16 output blocks, the
// group's peak, its r.m.s. and four projections of its samples on fixed random +-1
// sequences. A change of e per sample moves a projection by up to e sqrt(L) spread as
// noise and by e where it sits on one sample, so a bound of 1e-9 peak sqrt(L) on every
// projection holds the output to about 1e-9 of the peak. Regenerate the file (only after a
// change that is meant to alter the output) with
//   KV_WRITE_STORED_OUTPUT=tests/dsp/receive/data/stored-output.txt kv_dsp_receive_tests
//     --gtest_filter=StoredOutput.*

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/Modes.h"
#include "tests/dsp/receive/ReceiveFixture.h"
#include "tests/dsp/receive/WavFixture.h"

namespace kv {
namespace {

constexpr int kBlocks = 96;           // 4 s at 48000 Hz
constexpr int kGroup = 16 * 2048;     // samples per stored group
constexpr int kProjections = 4;

struct ChainRun {
    const char* file;
    int mode;
    bool balance;
    bool noiseReduction;
};

std::string nameOf(const ChainRun& r) {
    std::ostringstream s;
    s << r.file << "/mode" << r.mode << (r.balance ? "/aiqb" : "") << (r.noiseReduction ? "/nr" : "");
    return s.str();
}

std::vector<ChainRun> runs() {
    std::vector<ChainRun> all;
    for (const char* file : {"tdoa_dcf77_20200813T065220Z_77500_pa0rdt_48000Hz_iq.wav",
                             "sdrppbrown_dmr_sample_48000Hz_iq.wav"})
        for (int mode = 0; mode < kModeCount; ++mode)
            for (bool balance : {false, true}) all.push_back({file, mode, balance, false});
    all.push_back({"tdoa_dcf77_20200813T065220Z_77500_pa0rdt_48000Hz_iq.wav", kModeAm, false, true});
    return all;
}

// The first kBlocks blocks of the recording through the chain, tuned 1 kHz above its
// centre (the shift and the mask then do work in every mode), AGC off.
std::vector<double> play(const WavData& wav, const ChainRun& r) {
    test::useSettings(wav.rate, r.mode);
    settings.autoIqBalance = r.balance ? 1 : 0;
    test::ReceiveRig rig;
    rig.receiver.setNoiseReduction(r.noiseReduction);
    WavSource source(wav);
    rig.chain->ports().player = &source;
    rig.tune(10001000, 10000000);
    const std::vector<int16_t> silence(2 * test::kFrames, 0);
    for (int b = 0; b < kBlocks && source.isPlaying(); ++b) rig.process(silence);
    return rig.right.values;
}

// Two kinds of mode carry a change of rounding far on these recordings without the I/Q
// balance: FM's discriminator divides by the power of samples near zero, and in AMs the
// sync loop's pass band holds the carrier's uncorrected mirror image as well, which moves
// its phase path with any rounding; C-QUAM's stereo loop wanders off entirely where the
// input is noise (it is chaotic there, balance or not). Our own builds disagree there as
// much as any rewrite: the default build of the kernels, which rounds each product apart,
// against the x86-64-v4 one measured 1.2 and 9.8e4 (in units of 1e-9 of the peak) in FM,
// 2.8e5 and 3.2e6 in AMs and up to 1e9 in C-QUAM, about what each differs from the stored
// run; with the balance on, FM and AMs stay within 0.05, and UBs and LBs (one sideband:
// no image in the loop) within 0.001 either way. Those runs are held to 1; FM and AMs
// without the balance to these looser bounds; C-QUAM only reported.
double boundFor(const ChainRun& r) {
    if (r.mode == kModeCquam) return std::numeric_limits<double>::infinity();
    if (r.balance) return 1.0;
    switch (r.mode) {
    case kModeFm: return 1e6;
    case kModeAmSync: return 5e7;
    default: return 1.0;
    }
}

// A fixed +-1 sequence per projection (a 64-bit LCG's top bit).
double sign(int projection, std::size_t n) {
    uint64_t x = (n + 1) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(projection) * 0xD1B54A32D192ED03ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return (x >> 63) != 0 ? 1.0 : -1.0;
}

struct Group {
    double peak = 0.0, rms = 0.0;
    double projection[kProjections] = {};
};

std::vector<Group> summarise(const std::vector<double>& out) {
    std::vector<Group> groups;
    for (std::size_t at = 0; at + kGroup <= out.size(); at += kGroup) {
        Group g;
        double energy = 0.0;
        for (std::size_t n = at; n < at + kGroup; ++n) {
            g.peak = std::max(g.peak, std::abs(out[n]));
            energy += out[n] * out[n];
            for (int p = 0; p < kProjections; ++p) g.projection[p] += sign(p, n) * out[n];
        }
        g.rms = std::sqrt(energy / kGroup);
        groups.push_back(g);
    }
    return groups;
}

const char* kStoredFile = "/tests/dsp/receive/data/stored-output.txt";

std::map<std::string, std::vector<Group>> readStored() {
    std::map<std::string, std::vector<Group>> stored;
    std::ifstream in(std::string(KV_SOURCE_DIR) + kStoredFile);
    std::string name;
    int count = 0;
    while (in >> name >> count) {
        std::vector<Group>& groups = stored[name];
        for (int i = 0; i < count; ++i) {
            Group g;
            in >> g.peak >> g.rms;
            for (double& p : g.projection) in >> p;
            groups.push_back(g);
        }
    }
    return stored;
}

TEST(StoredOutput, EveryModeMatchesTheStoredRunToRounding) {
    const char* writeTo = std::getenv("KV_WRITE_STORED_OUTPUT");
    std::map<std::string, WavData> recordings;
    std::map<std::string, std::vector<Group>> stored;
    if (writeTo == nullptr) {
        stored = readStored();
        ASSERT_FALSE(stored.empty()) << "the stored run " << kStoredFile << " is missing";
    }
    std::ostringstream written;
    written.precision(17);
    for (const ChainRun& r : runs()) {
        WavData& wav = recordings[r.file];
        if (wav.frames.empty()) wav = loadRecording(r.file);
        ASSERT_FALSE(wav.frames.empty()) << r.file << " is in tests/data/real";
        const std::vector<Group> groups = summarise(play(wav, r));
        const std::string name = nameOf(r);
        if (writeTo != nullptr) {
            written << name << ' ' << groups.size() << '\n';
            for (const Group& g : groups) {
                written << g.peak << ' ' << g.rms;
                for (double p : g.projection) written << ' ' << p;
                written << '\n';
            }
            continue;
        }
        const auto found = stored.find(name);
        ASSERT_NE(found, stored.end()) << name << " is not in the stored run";
        ASSERT_EQ(found->second.size(), groups.size()) << name;
        double worst = 0.0; // the largest difference found, in units of the bound
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const Group& want = found->second[i];
            const Group& got = groups[i];
            const double scale = 1e-9 * std::max(want.peak, 1e-300);
            worst = std::max({worst, std::abs(got.peak - want.peak) / scale,
                              std::abs(got.rms - want.rms) / scale});
            for (int p = 0; p < kProjections; ++p)
                worst = std::max(worst, std::abs(got.projection[p] - want.projection[p]) /
                                            (scale * std::sqrt(double(kGroup))));
        }
        EXPECT_LE(worst, boundFor(r)) << name << ": off the stored run by " << worst << " x 1e-9 of the peak";
        std::printf("%-70s %.3g x 1e-9 of the peak\n", name.c_str(), worst);
    }
    if (writeTo != nullptr) {
        std::ofstream out(writeTo);
        out << written.str();
        ASSERT_TRUE(out.good()) << "cannot write " << writeTo;
    }
}

} // namespace
} // namespace kv
