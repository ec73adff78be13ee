/*
 * Interprets command payloads and turns the stored settings into physical values. obeyCommand
 * changes the state and returns a reply for Go and the information request, both with the same
 * identity block; other payloads return an empty reply. Commands too short for their fields leave
 * the state as it was.
 */
#include "sim/ReceiverState.h"

#include <cmath>
#include <string_view>

namespace kv::sim {

namespace {

constexpr double kTwoTo32 = 4294967296.0;
constexpr double kIfGainDb[4] = {-10.0, 0.0, 20.0, 40.0};

std::vector<uint8_t> makeIdentity() {
    std::vector<uint8_t> id = {'Q', '2', '1', '0', 1, 7, 0x00, 0x03, 0x34, 0x51, 'S', 2,
                               0x00, 0x00, 0xBB, 0x80};
    for (const char c : std::string_view("Q210 simulated")) id.push_back(static_cast<uint8_t>(c));
    // The fixed fields take 16 bytes and the text 14, so two zeros follow.
    id.resize(32, 0);
    return id;
}

std::vector<uint8_t> identityReply() {
    std::vector<uint8_t> reply = {0x03, 'A'};
    const std::vector<uint8_t> id = identityBlock();
    reply.insert(reply.end(), id.begin(), id.end());
    return reply;
}

} // namespace

double ReceiverState::nominalLoHz() const {
    return static_cast<double>(tuningWord) * kDdsClockHz / kTwoTo32;
}

double ReceiverState::attenuationDb() const {
    return ((controlNibble & kControlAtt10) ? 10.0 : 0.0) + ((controlNibble & kControlAtt20) ? 20.0 : 0.0);
}

double ReceiverState::ifGainDb() const { return kIfGainDb[ifGainStep & 3]; }

uint64_t tuningWordFor(double loHz) {
    // Truncation puts the LO at or just below the request: 6 MHz gives 357913941.33, stored as
    // 357913941.
    return static_cast<uint64_t>(std::trunc(loHz * kTwoTo32 / kDdsClockHz));
}

std::vector<uint8_t> identityBlock() { return makeIdentity(); }

std::vector<uint8_t> obeyCommand(ReceiverState& state, const std::vector<uint8_t>& payload) {
    const size_t n = payload.size();
    if (n < 2 || payload[0] != ',') return {};
    switch (payload[1]) {
    case 'G':
        // The answer to Go is the identity itself, so that whichever reply a later wait
        // reads first carries the identity block.
        ++state.goCount;
        return identityReply();
    case 'A':
        ++state.infoRequests;
        return identityReply();
    case 'F':
        if (n < 3) return {};
        if (payload[2] == 0x03) {
            state.started = true;
        } else if (payload[2] == 0x02 && n >= 6) {
            // 0xC2 gives nibble 0xC, the band bit with the 10 dB pad, and gain step 2, which is
            // +20 dB. Steps above 3 are held at 3, the last entry of the gain table.
            state.controlNibble = payload[3] >> 4;
            state.ifGainStep = payload[3] & 0x0F;
            if (state.ifGainStep > 3) state.ifGainStep = 3;
            state.bandValue = (payload[4] << 8) | payload[5];
        } else if (payload[2] == 0x01 && n >= 9) {
            uint64_t word = 0;
            // Runs from W5 down to W0, so the byte sent first ends up lowest.
            for (int i = 5; i >= 0; --i) word = (word << 8) | payload[3 + i];
            state.tuningWord = word;
        }
        return {};
    default:
        return {}; // unknown commands are ignored, as the program expects no answer
    }
}

} // namespace kv::sim
