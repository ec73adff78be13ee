#pragma once
// Shared by the display tests: reading a level log back.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kv::test {

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

inline int16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

// The samples after the 36-byte header.
inline std::vector<int16_t> logSamples(const std::vector<uint8_t>& b) {
    std::vector<int16_t> samples;
    for (size_t at = 36; at + 1 < b.size(); at += 2) samples.push_back(le16(b, at));
    return samples;
}

} // namespace kv::test
