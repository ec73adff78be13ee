/*
 * Packs the binary messages for the page: each function appends its fields to the given bytes, in
 * a fixed order and without gaps, starting with the kind. A change of order or size here changes
 * what the page must read.
 */
#include "web/WireFormat.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kv::web {

namespace {

template <class T>
void put(std::vector<uint8_t>& out, T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the machines we build for are little-endian
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

} // namespace

// put() copies a value's bytes as they lie in memory, so another byte order must stop the build.
static_assert(std::endian::native == std::endian::little);

void appendAudioHeader(std::vector<uint8_t>& out, Kind kind, int channels, uint32_t sampleRate, uint32_t sequence) {
    put<uint8_t>(out, static_cast<uint8_t>(kind));
    put<uint8_t>(out, static_cast<uint8_t>(channels));
    // Fills the header up so that the 32-bit fields start at byte 4; the whole is 12 bytes.
    put<uint16_t>(out, 0);
    put<uint32_t>(out, sampleRate);
    put<uint32_t>(out, sequence);
}

void appendRowHeader(std::vector<uint8_t>& out, int width, uint32_t sequence, double firstHz, double binHz) {
    put<uint8_t>(out, static_cast<uint8_t>(Kind::Row));
    put<uint8_t>(out, 0);
    put<uint16_t>(out, static_cast<uint16_t>(width));
    put<uint32_t>(out, sequence);
    // Starts at byte 8, and the row's levels follow at byte 24.
    put<double>(out, firstHz);
    put<double>(out, binHz);
}

void appendStatus(std::vector<uint8_t>& out, const Status& s) {
    put<uint8_t>(out, static_cast<uint8_t>(Kind::Status));
    put<uint8_t>(out, s.mode);
    // Stereo and operator without noise reduction give 1 + 4 = 5.
    put<uint8_t>(out, static_cast<uint8_t>((s.stereo ? 1 : 0) | (s.noiseReduction ? 2 : 0) | (s.isOperator ? 4 : 0)));
    // Shifted by one so that a mode of -1 travels as 0 in an unsigned byte.
    put<uint8_t>(out, static_cast<uint8_t>(s.agcMode + 1));
    put<int32_t>(out, s.tunedHz);
    put<int32_t>(out, s.centreHz);
    put<int32_t>(out, s.sampleRate);
    put<float>(out, s.upperHz);
    put<float>(out, s.lowerHz);
    put<float>(out, s.levelDbfs);
    put<uint32_t>(out, s.rowsDropped);
    put<uint32_t>(out, s.packetsDropped);
    put<int32_t>(out, s.stepHz);
}

uint8_t rowLevel(double db) {
    // Written as a negation so that a NaN also gives 0.
    if (!(db > kRowFloorDb)) return 0;
    if (db >= 0) return 255;
    // Linear in dB: a quarter of the way from the floor to 0 dB is 63.75, sent as 64.
    return static_cast<uint8_t>(std::lround((db - kRowFloorDb) * 255.0 / -kRowFloorDb));
}

} // namespace kv::web
