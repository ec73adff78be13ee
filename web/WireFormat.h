#pragma once
// What the server sends a listener's page as WebSocket binary messages, little-endian,
// the first byte naming the kind:
//
//   audio   kind 1 (Opus) or 2 (16-bit PCM), channels u8, 0 u16, sample rate u32,
//           sequence u32, then one Opus packet or the interleaved samples
//   row     kind 3, 0 u8, width u16, sequence u32, first bin's frequency f64 (Hz),
//           bin width f64 (Hz), then `width` levels 0..255 (0 = -130 dBFS, 255 = 0 dBFS)
//   status  kind 4, mode u8, flags u8 (1 stereo, 2 noise reduction, 4 operator),
//           AGC + 1 u8, tuned Hz i32, centre Hz i32, sample rate i32, upper edge f32,
//           lower edge f32, level dBFS f32, rows dropped u32, packets dropped u32, step Hz i32
//
// The page reads them with a DataView (web/page/wire.js).

#include <cstdint>
#include <span>
#include <vector>

namespace kv::web {

enum class Kind : uint8_t { AudioOpus = 1, AudioPcm = 2, Row = 3, Status = 4 };

inline constexpr int kAudioHeaderBytes = 12;
inline constexpr int kRowHeaderBytes = 24;
inline constexpr int kStatusBytes = 40;
inline constexpr double kRowFloorDb = -130.0;  // level 0; 255 is 0 dBFS

struct Status {
    uint8_t mode = 0;
    bool stereo = false;
    bool noiseReduction = false;
    bool isOperator = false;
    int8_t agcMode = 0;
    int32_t tunedHz = 0;
    int32_t centreHz = 0;
    int32_t sampleRate = 0;
    float upperHz = 0;
    float lowerHz = 0;
    float levelDbfs = 0;
    uint32_t rowsDropped = 0;
    uint32_t packetsDropped = 0;
    int32_t stepHz = 0;
};

void appendAudioHeader(std::vector<uint8_t>& out, Kind kind, int channels, uint32_t sampleRate, uint32_t sequence);
void appendRowHeader(std::vector<uint8_t>& out, int width, uint32_t sequence, double firstHz, double binHz);
void appendStatus(std::vector<uint8_t>& out, const Status& s);
// A power in dB below full scale as a row level.
uint8_t rowLevel(double db);

} // namespace kv::web
