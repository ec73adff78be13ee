#pragma once
// What the simulated Q210 remembers from the commands it obeys, and the command
// interpreter that changes it. Commands are the payloads of the frames the program sends:
//   ',' 'G'                          Go: the program announces itself
//   ',' 'F' 03 00 00                 Start
//   ',' 'A'                          information request
//   ',' 'F' 02 C V1 V0 00 00 00 00   band and controls (C = control nibble << 4 | IF gain)
//   ',' 'F' 01 W0 .. W5 00           LO tuning word, least significant byte first

#include <cstdint>
#include <vector>

namespace kv::sim {

// The DDS that makes the LO runs from 72 MHz, itself derived from a 48 MHz reference.
inline constexpr double kDdsClockHz = 72000000.0;
inline constexpr double kReferenceHz = 48000000.0;

// Control nibble bits (the high nibble of the control byte).
inline constexpr int kControlAtt10 = 0x4; // 10 dB pad
inline constexpr int kControlAtt20 = 0x2; // 20 dB pad
inline constexpr int kControlBand = 0x8;  // set for every band above 1 MHz

struct ReceiverState {
    uint64_t tuningWord = 0;  // LO = word * 72 MHz / 2^32
    int controlNibble = kControlBand;
    int ifGainStep = 2;       // 0 .. 3: -10, 0, +20, +40 dB
    int bandValue = 54;       // preselector value of the band last sent (6 MHz band at power-on)
    int antenna = 0;          // 0 ANT 1, 1 ANT 2 (from the control line's left level)
    bool started = false;     // Start received
    int goCount = 0;          // Go commands received
    int infoRequests = 0;     // information requests received

    // The LO frequency the tuning word asks for, with an exact reference.
    double nominalLoHz() const;
    // Attenuation of the two pads in dB (0, 10, 20, or 30 with both).
    double attenuationDb() const;
    // IF amplifier gain in dB.
    double ifGainDb() const;
};

// The tuning word the program sends for an LO frequency (truncated).
uint64_t tuningWordFor(double loHz);

// The receiver's identity block, sent after 03 'A' in the reply to the information
// request (and to Go), 32 bytes:
//   0..3    model "Q210"
//   4..5    firmware version 1.07 (major, minor)
//   6..9    serial number 210001, big-endian (00 03 34 51)
//   10      hardware kind 'S' (0x53, the software receiver)
//   11      number of antenna inputs, 2
//   12..15  reference frequency in kHz, 48000, big-endian (00 00 BB 80)
//   16..31  "Q210 simulated", NUL-padded
// The configuration dialog shows the first 16 bytes: 5132313001070003345153020000BB80.
std::vector<uint8_t> identityBlock();

// Obeys one command payload; returns the reply payload, empty when the command has none.
std::vector<uint8_t> obeyCommand(ReceiverState& state, const std::vector<uint8_t>& payload);

} // namespace kv::sim
