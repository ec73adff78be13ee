#include "sim/SimulatedQ210.h"

#include <algorithm>
#include <cmath>

namespace kv::sim {

namespace {

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

int16_t toSample(double x) {
    const double r = std::nearbyint(x);
    return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

} // namespace

double actualLoHz(uint64_t tuningWord) {
    ReceiverState s;
    s.tuningWord = tuningWord;
    return s.nominalLoHz() * (kReferenceHz + kReferenceErrorHz) / kReferenceHz;
}

SimulatedQ210::SimulatedQ210(int sampleRate, std::span<const Station> stations)
    : sampleRate_(sampleRate),
      line_(sampleRate),
      replies_(sampleRate),
      band_(sampleRate, stations) {
    state_.tuningWord = tuningWordFor(kPowerOnLoHz);
}

void SimulatedQ210::play(const int16_t* stereo, int frames) {
    if (frames <= 0) return;
    // Antenna: the left channel holds a constant level, about +32682 for ANT 1 and
    // -32683 for ANT 2; silence (no link running) leaves the choice as it is.
    long long sum = 0;
    for (int i = 0; i < frames; ++i) sum += stereo[2 * i];
    const long long mean = sum / frames;
    if (mean > 16384) state_.antenna = 0;
    else if (mean < -16384) state_.antenna = 1;

    bytes_.clear();
    line_.feed(stereo, frames, bytes_);
    for (uint8_t b : bytes_)
        if (parser_.push(b, payload_)) obey(payload_);
}

void SimulatedQ210::obey(const std::vector<uint8_t>& payload) {
    const std::vector<uint8_t> reply = obeyCommand(state_, payload);
    if (!reply.empty()) replies_.send(buildFrame(reply));
}

void SimulatedQ210::capture(int16_t* stereo, int frames) {
    if (frames <= 0) return;
    if (iq_.size() < static_cast<size_t>(frames)) iq_.resize(static_cast<size_t>(frames));
    std::fill(iq_.begin(), iq_.begin() + frames, std::complex<double>(0.0, 0.0));

    const double gain = dbToGain(kAntennaGainDb[state_.antenna & 1] - state_.attenuationDb() + state_.ifGainDb());
    const double loHz = actualLoHz(state_.tuningWord);
    band_.render(loHz, gain, iq_.data(), frames);

    // The converter: I is 2 % low; Q leaks sin(phi) of I and keeps cos(phi) of itself;
    // the Q sample leaves one frame after the I sample it belongs with.
    const double noiseRms = 32767.0 * dbToGain(kBandNoiseDb) * gain;
    const double phi = kIqPhaseCorrectionDeg * kPhaseUnitRad;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    for (int i = 0; i < frames; ++i) {
        const std::complex<double> x = iq_[i] + noiseRms * std::complex<double>(noise_.next(), noise_.next());
        const double left = x.real() / kIqGainCorrection;
        const double right = -(cosPhi * previous_.imag() + sinPhi * previous_.real());
        previous_ = x;
        stereo[2 * i] = toSample(left + kConverterNoiseLsb * noise_.next());
        stereo[2 * i + 1] = toSample(right + kConverterNoiseLsb * noise_.next());
    }
    replies_.inject(stereo, frames);
}

} // namespace kv::sim
