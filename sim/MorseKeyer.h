#pragma once
// Keys a carrier with a Morse text at a given speed, repeating it after a word space.
// The key is smoothed by a one-pole filter (time constant 2 ms) so that the keying has
// no clicks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::sim {

// The text as dot units: 1 key down, 0 key up (dot 1, dash 3, gaps 1, 3 and 7 units),
// ending with a word space. Characters without a Morse code are skipped.
std::vector<uint8_t> morseUnits(const std::string& text);

class MorseKeyer {
public:
    MorseKeyer(const std::string& text, double wordsPerMinute, int sampleRate);

    // Envelope 0 .. 1 of the next sample.
    double next() {
        const size_t unit = static_cast<size_t>((sample_++ / unitSamples_) % units_.size());
        envelope_ += (units_[unit] - envelope_) * smoothing_;
        return envelope_;
    }
    // Advances without computing (while the station is outside the received band).
    void skip(int samples) { sample_ += samples; }

private:
    std::vector<uint8_t> units_;
    int64_t unitSamples_;  // one dot: 1.2 s / words per minute (PARIS timing)
    double smoothing_;
    int64_t sample_ = 0;
    double envelope_ = 0;
};

} // namespace kv::sim
