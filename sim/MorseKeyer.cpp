/*
 * Turns text into a list of key-up and key-down units and sets how many samples each unit lasts.
 * The keyer's next() then steps through that list, going back to its start at the end.
 */
#include "sim/MorseKeyer.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace kv::sim {

namespace {

const char* codeFor(char c) {
    static const char* const kLetters[26] = {
        ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
        ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
        "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
    static const char* const kDigits[10] = {"-----", ".----", "..---", "...--", "....-",
                                            ".....", "-....", "--...", "---..", "----."};
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) return kLetters[std::toupper(u) - 'A'];
    if (std::isdigit(u)) return kDigits[u - '0'];
    if (c == '/') return "-..-.";
    if (c == '?') return "..--..";
    return nullptr;
}

void append(std::vector<uint8_t>& units, uint8_t key, int count) {
    units.insert(units.end(), count, key);
}

} // namespace

std::vector<uint8_t> morseUnits(const std::string& text) {
    std::vector<uint8_t> units;
    bool letterBefore = false;
    for (char c : text) {
        if (c == ' ') {
            // The word gap replaces the letter gap, because clearing letterBefore stops the next
            // letter from adding 3 more. Repeated or leading spaces add nothing.
            if (letterBefore) append(units, 0, 7);
            letterBefore = false;
            continue;
        }
        const char* code = codeFor(c);
        if (!code) continue;
        if (letterBefore) append(units, 0, 3);
        for (size_t i = 0; i < std::strlen(code); ++i) {
            if (i > 0) append(units, 0, 1);
            append(units, 1, code[i] == '-' ? 3 : 1);
        }
        letterBefore = true;
    }
    if (letterBefore) append(units, 0, 7);
    // The list must hold at least one unit, since next() takes the position modulo its size.
    if (units.empty()) units.push_back(0);
    return units;
}

// At 12 words per minute and 48000 Hz a unit is 4800 samples.
MorseKeyer::MorseKeyer(const std::string& text, double wordsPerMinute, int sampleRate)
    : units_(morseUnits(text)),
      unitSamples_(static_cast<int64_t>(std::lround(1.2 / wordsPerMinute * sampleRate))),
      smoothing_(1.0 - std::exp(-1.0 / (0.002 * sampleRate))) {
    // next() divides by this length, so it must not be zero.
    if (unitSamples_ < 1) unitSamples_ = 1;
}

} // namespace kv::sim
