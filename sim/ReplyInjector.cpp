#include "sim/ReplyInjector.h"

namespace kv::sim {

ReplyInjector::ReplyInjector(int sampleRate) : sampleRate_(sampleRate) {}

void ReplyInjector::send(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    if (!active_) {
        active_ = true;
        elapsed_ = 0;
        firstByteBit_ = kLeadInBits;
        line_.clear();
    } else if (line_.empty()) {
        // The trail is on the line: start after the bit now in progress, so that no
        // start bit is cut short.
        const int64_t nextBit = elapsed_ * kBitRate / sampleRate_ + 1;
        if (nextBit > firstByteBit_) firstByteBit_ = nextBit;
    }
    line_.insert(line_.end(), bytes.begin(), bytes.end());
}

bool ReplyInjector::lineBit(int64_t bit, bool& mark) const {
    if (bit < firstByteBit_) {
        mark = true; // lead-in
        return true;
    }
    const int64_t character = (bit - firstByteBit_) / 10;
    const int slot = static_cast<int>((bit - firstByteBit_) % 10);
    if (character < static_cast<int64_t>(line_.size())) {
        if (slot == 0) mark = false;                 // start bit
        else if (slot == 9) mark = true;             // stop bit
        else mark = (line_[character] >> (slot - 1)) & 1;
        return true;
    }
    mark = true; // trail
    return bit - firstByteBit_ - 10 * static_cast<int64_t>(line_.size()) < kTrailBits;
}

void ReplyInjector::inject(int16_t* stereo, int frames) {
    for (int i = 0; i < frames && active_; ++i) {
        const int64_t bit = elapsed_ * kBitRate / sampleRate_;
        // Bytes whose ten bits are over leave the line (keeps line_ short).
        while (!line_.empty() && bit >= firstByteBit_ + 10) {
            line_.pop_front();
            firstByteBit_ += 10;
        }
        bool mark = true;
        if (!lineBit(bit, mark)) {
            active_ = false;
            line_.clear();
            break;
        }
        stereo[2 * i] = mark ? static_cast<int16_t>(-kLevel) : kLevel;
        ++elapsed_;
    }
}

} // namespace kv::sim
