#pragma once
// What a listener's page says to the server: one small JSON object per WebSocket text
// message, {"cmd": NAME, ...}. The parser checks the message's size, its form and the type
// and rough range of every value; the listener's receiver object then applies the value by
// its own rules (ListenerSession).
//
//   {"cmd":"hello","codec":"opus"|"pcm","password":"...","token":"..."}  first message
//   {"cmd":"tune","hz":7000000}
//   {"cmd":"mode","mode":"usb"}       am usb lsb cw fm ams ubs lbs cqam cqam-stereo
//   {"cmd":"passband","upper":2700,"lower":300}     Hz from the carrier
//   {"cmd":"agc","agc":0}             -1 off, 0 normal, 1 fast, 2 slow
//   {"cmd":"nr","on":true}            noise reduction
//   {"cmd":"step","hz":1000}          the arrow keys' tuning step
//   {"cmd":"waterfall","width":1024}  bins per waterfall row
// and, with the operator token only (they change what every listener shares):
//   {"cmd":"centre","hz":7000000} {"cmd":"antenna","antenna":1}
//   {"cmd":"attenuator","index":2} {"cmd":"ifgain","index":3}

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::web {

inline constexpr std::size_t kMaxMessageBytes = 512;
inline constexpr int32_t kMinWaterfallWidth = 64;
inline constexpr int32_t kMaxWaterfallWidth = 4096;
inline constexpr int64_t kHighestListenHz = 2000000000;  // a frequency beyond is not a frequency

enum class Codec { Opus, Pcm16 };

struct Command {
    enum class Kind { Hello, Tune, Mode, Passband, Agc, NoiseReduction, Step, Waterfall, Centre, Antenna, Attenuator, IfGain };
    Kind kind = Kind::Hello;
    int64_t hz = 0;         // tune, centre, step
    int32_t value = 0;      // mode index, AGC mode, waterfall width, antenna, attenuator, IF gain
    bool on = false;        // noise reduction; with a mode: stereo audio
    double upperHz = 0.0;   // pass band
    double lowerHz = 0.0;
    Codec codec = Codec::Opus;
    std::string password;
    std::string token;
};

// A command that changes what every listener and the operator share.
bool isShared(Command::Kind kind);
const char* commandName(Command::Kind kind);

struct Parsed {
    std::optional<Command> command;
    std::string error;  // why the message is malformed
};
Parsed parseCommand(std::string_view text);

// The page's mode names: a demodulation mode (dsp/Modes.h) and whether its audio is stereo.
struct ModeChoice {
    int32_t mode = 0;
    bool stereo = false;
};
std::optional<ModeChoice> modeByName(std::string_view name);
const char* modeName(ModeChoice choice);

// `text` as a JSON string, quotes included.
std::string jsonQuote(std::string_view text);

} // namespace kv::web
