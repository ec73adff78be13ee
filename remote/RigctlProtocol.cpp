/*
 * Turns one line of hamlib's rig-control text protocol into a reply, a request to the receiver, or
 * a wait for a newer level. interpret splits the line, looks the command up in a table and answers
 * a "get" at once from the RigState it is given. A "set" that passes its checks leaves the reply
 * empty and fills the request and the PendingSet; finishSet later turns that PendingSet and the
 * result into the reply. Nothing here keeps state between calls or touches the receiver. The
 * separator character, 0 for the plain form, travels through the reply helpers and decides the
 * layout.
 */
#include "remote/RigctlProtocol.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kv::rigctl {

namespace {

// hamlib's mode bits, for the capability lists of \dump_state.
constexpr uint64_t kBitAm = 0x1, kBitCw = 0x2, kBitUsb = 0x4, kBitLsb = 0x8, kBitFm = 0x20,
                   kBitAms = 0x200, kBitSam = 0x10000, kBitSal = 0x20000, kBitSah = 0x40000;
// Comes to 0x7022f. DRM adds no bit of its own, as it is reported as AM.
constexpr uint64_t kOurModes = kBitAm | kBitCw | kBitUsb | kBitLsb | kBitFm | kBitAms | kBitSam | kBitSal | kBitSah;

// hamlib's level bits.
constexpr uint64_t kLevelAtt = 1u << 1, kLevelAf = 1u << 3, kLevelIf = 1u << 6, kLevelStrength = 1u << 30;

// Our modes 0..9 in the protocol: FM, AM, USB, LSB, CW, DRM (reported as AM), C-QAM (AM
// stereo), UBs (synchronous AM, upper sideband), LBs (lower sideband), AMs (synchronous AM).
constexpr std::string_view kModeNames[] = {"FM", "AM", "USB", "LSB", "CW", "AM", "AMS", "SAH", "SAL", "SAM"};
// Index of the second "AM" in kModeNames, which must stay in step with the order of that table.
constexpr int kModeDrm = 5;

// A name accepted when setting but not reported back: after ECSSUSB sets mode 7, a client reads
// SAH.
struct Alias {
    std::string_view name;
    int mode;
};
// Names a client may set beyond our own: the exalted-carrier sidebands are our synchronous ones.
constexpr Alias kModeAliases[] = {{"ECSSUSB", 7}, {"ECSSLSB", 8}};

// A new command needs a value here, a row in kCommands and a case in interpret.
enum class Cmd {
    GetFreq, SetFreq, GetMode, SetMode, GetLevel, SetLevel, GetVfo, SetVfo, GetPtt, SetPtt,
    GetSplitVfo, SetSplitVfo, GetRit, SetRit, GetVfoInfo, ChkVfo, DumpState, DumpCaps, GetPowerstat,
    SetPowerstat, GetLockMode, Quit,
};

// One spelling of a command. The long name also heads the extended replies, even when the client
// sent the letter.
struct CommandName {
    char shortName;       // 0 when there is only the long name
    std::string_view longName;
    Cmd cmd;
};

// Searched from the top, first match wins. "quit" has two rows so that both q and Q work; the long
// form stops at the first, with the same effect.
constexpr CommandName kCommands[] = {
    {'f', "get_freq", Cmd::GetFreq},          {'F', "set_freq", Cmd::SetFreq},
    {'m', "get_mode", Cmd::GetMode},          {'M', "set_mode", Cmd::SetMode},
    {'l', "get_level", Cmd::GetLevel},        {'L', "set_level", Cmd::SetLevel},
    {'v', "get_vfo", Cmd::GetVfo},            {'V', "set_vfo", Cmd::SetVfo},
    {'t', "get_ptt", Cmd::GetPtt},            {'T', "set_ptt", Cmd::SetPtt},
    {'s', "get_split_vfo", Cmd::GetSplitVfo}, {'S', "set_split_vfo", Cmd::SetSplitVfo},
    {'j', "get_rit", Cmd::GetRit},            {'J', "set_rit", Cmd::SetRit},
    {0, "get_vfo_info", Cmd::GetVfoInfo},     {0, "chk_vfo", Cmd::ChkVfo},
    {0, "dump_state", Cmd::DumpState},        {'1', "dump_caps", Cmd::DumpCaps},
    {0, "get_powerstat", Cmd::GetPowerstat},  {0, "set_powerstat", Cmd::SetPowerstat},
    {0, "get_lock_mode", Cmd::GetLockMode},   {'q', "quit", Cmd::Quit},
    {'Q', "quit", Cmd::Quit},
};

// Splits at runs of blanks, tabs and carriage returns, so a line ending in CR LF leaves no stray
// character on its last word. The words are views into the text and are valid only as long as it
// is.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r') ++end;
        // After trailing blanks both indices stand at the end of the text, and no empty word is
        // added.
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// A whole decimal number (an optional fraction of zeros is accepted: "7050000.000000").
std::optional<int64_t> parseHz(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "7050000x" is refused by the end
    // check. It also accepts "inf" and "nan", which isfinite turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    // Below 2^53 (about 9.007e15) a double holds each whole number exactly, and the range keeps
    // llround within int64_t.
    if (value < -9e15 || value > 9e15) return std::nullopt;
    // A fraction is rounded to the nearest hertz: "7050000.6" gives 7050001.
    return static_cast<int64_t>(std::llround(value));
}

// The same strict parse as parseHz, but the fraction is kept, as the AF level needs it.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The report line carries zero or a negative code whichever sign comes in: 8 and -8 both give
// "RPRT -8".
std::string rprt(int code) { return "RPRT " + std::to_string(code == 0 ? 0 : -std::abs(code)) + "\n"; }

// A "get" answered with named values: plainly one value per line, extended as
// "name:<sep>Label: value<sep>...RPRT 0\n".
struct Field {
    std::string_view label;  // empty: the value stands alone in the extended form too
    std::string value;
};

// The head of an extended reply: "name:", the arguments as given, the separator.
std::string extendedHead(char sep, std::string_view name, std::string_view echo) {
    // For set_freq with the argument 7050000 and the separator ';' this builds "set_freq:
    // 7050000;".
    std::string out(name);
    out += ':';
    if (!echo.empty()) {
        out += ' ';
        out += echo;
    }
    out += sep;
    return out;
}

// Lays out the fields in order; plain clients tell them apart by position alone. At 7050000 Hz,
// "f" gives "7050000" on one line, while ";f" gives "get_freq:;Frequency: 7050000;RPRT 0". The
// plain form has no report line, so a command that needs one adds it itself.
std::string getReply(char sep, std::string_view name, std::string_view echo, const std::vector<Field>& fields) {
    std::string out;
    if (sep == 0) {
        for (const Field& f : fields) out += f.value + "\n";
        return out;
    }
    out = extendedHead(sep, name, echo);
    for (const Field& f : fields) {
        if (!f.label.empty()) out += std::string(f.label) + ": ";
        out += f.value;
        out += sep;
    }
    return out + "RPRT 0\n";
}

// Also serves for success: with code 0 it ends in "RPRT 0", which is how the "set" commands that
// change nothing are acknowledged in the extended form.
std::string errorReply(char sep, std::string_view name, std::string_view echo, int code) {
    if (sep == 0) return rprt(code);
    return extendedHead(sep, name, echo) + rprt(code);
}

// An unknown level is told by the flag, which the caller must check before using the text. AF is
// written with six decimals, so a volume of 0.25 reads "0.250000".
std::string formatLevel(std::string_view level, const RigState& s, bool& known) {
    known = true;
    char text[32];
    if (level == "STRENGTH") return std::to_string(s.strengthDb);
    if (level == "AF") {
        std::snprintf(text, sizeof text, "%f", s.volume);
        return text;
    }
    if (level == "ATT") return std::to_string(s.attenuatorDb);
    if (level == "IF") return std::to_string(s.ifGainDb);
    known = false;
    return {};
}

// The lines before the "name=value" tail carry no labels, so a client reads them by position:
// adding, dropping or moving one shifts the meaning of those after it. The limits and mode bits
// come from the same constants that interpret and the mode list use.
std::string dumpState(const RigState& s) {
    (void)s;
    char line[160];
    std::string out = "1\n2\n0\n";
    // Receive range, then the (empty) transmit range; each list ends with a zero line.
    std::snprintf(line, sizeof line, "%lld.000000 %lld.000000 0x%llx -1 -1 0x1 0x3\n",
                  static_cast<long long>(kMinFrequencyHz), static_cast<long long>(kMaxFrequencyHz),
                  static_cast<unsigned long long>(kOurModes));
    out += line;
    out += "0 0 0 0 0 0 0\n";
    out += "0 0 0 0 0 0 0\n";
    // Tuning steps (the panel's TS menu), then the default filter widths by mode.
    for (int step : {10, 50, 100, 500, 1000, 3000, 5000, 9000, 10000, 100000, 1000000}) {
        std::snprintf(line, sizeof line, "0x%llx %d\n", static_cast<unsigned long long>(kOurModes), step);
        out += line;
    }
    // A zero line ends the tuning steps, and another ends the filter widths below; without it a
    // client would read on into the next list.
    out += "0 0\n";
    // Each row covers the modes that share a width; the two synchronous sidebands get 3900, half
    // of the 7800 of the full AM modes.
    const struct { uint64_t modes; int width; } filters[] = {
        {kBitUsb | kBitLsb, 2400}, {kBitCw, 300}, {kBitAm | kBitAms | kBitSam, 7800},
        {kBitSah | kBitSal, 3900}, {kBitFm, 12500},
    };
    for (const auto& f : filters) {
        std::snprintf(line, sizeof line, "0x%llx %d\n", static_cast<unsigned long long>(f.modes), f.width);
        out += line;
    }
    out += "0 0\n";
    out += "0\n0\n0\n0\n";          // max RIT, max XIT, max IF shift, announces
    out += "\n";                    // no preamplifier
    out += "10 20 \n";              // attenuator steps in dB
    // The level masks are 0x4000004a for reading and 0xa for setting. They must agree with what
    // formatLevel answers and what the SetLevel case accepts, since clients decide from them what
    // to ask.
    std::snprintf(line, sizeof line, "0x0\n0x0\n0x%llx\n0x%llx\n0x0\n0x0\n",
                  static_cast<unsigned long long>(kLevelAtt | kLevelAf | kLevelIf | kLevelStrength),
                  static_cast<unsigned long long>(kLevelAtt | kLevelAf));
    out += line;
    // Frequency and mode are "targetable" (0x3): whichever VFO a client names, they are the
    // one VFO's, so hamlib's client reads them without switching VFOs first (else it sets
    // VFOB on connect, is refused, and goes on believing VFOB is the current one).
    out += "vfo_ops=0x0\nptt_type=0x0\ntargetable_vfo=0x3\nhas_set_vfo=1\nhas_get_vfo=1\n"
           "has_set_freq=1\nhas_get_freq=1\nhas_set_conf=0\nhas_get_conf=0\nhas_power2mW=0\n"
           "has_mW2power=0\ntimeout=0\nrig_model=2\nagc_levels=0=OFF 2=FAST 3=MEDIUM 4=SLOW\ndone\n";
    return out;
}

// A fixed text that already ends in its own report, so interpret sends it as it is, whatever the
// separator. The mode and level lists repeat what the code accepts and have to be changed along
// with it.
std::string dumpCaps() {
    return "Caps dump for model: 2\n"
           "Model name:\tKalvendor\n"
           "Mfg name:\tQ210 receiver front-end\n"
           "Rig type:\tReceiver\n"
           "PTT type:\tNone\n"
           "Port type:\tNetwork link\n"
           "Has targetable VFO: N\n"
           "Attenuator: 10dB 20dB\n"
           "Mode list: FM AM USB LSB CW AMS SAH SAL SAM\n"
           "Get level: ATT AF IF STRENGTH\n"
           "Set level: ATT AF\n"
           "Can set Frequency:\tY\nCan get Frequency:\tY\n"
           "Can set Mode:\tY\nCan get Mode:\tY\n"
           "Can set VFO:\tY\nCan get VFO:\tY\n"
           "Can set PTT:\tN\nCan get PTT:\tY\n"
           "RPRT 0\n";
}

// The names a client may give our one VFO.
bool ourVfo(std::string_view vfo) { return vfo == "VFOA" || vfo == "Main" || vfo == "VFO" || vfo == "currVFO"; }

// A reply that is a block of lines of its own (\dump_state, a "?" list): plainly as it is,
// extended under the command's name and ended with a report.
std::string blockReply(char sep, std::string_view name, std::string_view echo, const std::string& block) {
    if (sep == 0) return block;
    return extendedHead(sep, name, echo) + block + rprt(kOk);
}

// A letter must stand alone as a word, and a long name counts only after a backslash: "f" and
// "\get_freq" are found, "get_freq" is not. Returns null for an unknown word.
const CommandName* findCommand(std::string_view word, bool longForm) {
    for (const CommandName& c : kCommands) {
        if (longForm ? c.longName == word : (word.size() == 1 && c.shortName == word[0])) return &c;
    }
    return nullptr;
}

// Rebuilds the arguments with single blanks, however they were spaced in the line. Starting past
// the last word gives an empty string.
std::string joinWords(const std::vector<std::string_view>& words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); ++i) {
        if (!out.empty()) out += ' ';
        out += words[i];
    }
    return out;
}

} // namespace

// An index outside the table reads as USB, the mode a fresh RigState starts with, so a reply still
// carries a name the client knows.
std::string_view modeName(int mode) {
    if (mode < 0 || mode >= static_cast<int>(std::size(kModeNames))) return "USB";
    return kModeNames[mode];
}

// "AM" gives mode 1 and never DRM, so a client that reads AM while the receiver is in DRM and
// writes it back asks for plain AM. Names are matched with their case.
std::optional<int> modeFromName(std::string_view name) {
    for (int mode = 0; mode < static_cast<int>(std::size(kModeNames)); ++mode)
        if (mode != kModeDrm && kModeNames[mode] == name) return mode;
    for (const Alias& a : kModeAliases)
        if (a.name == name) return a.mode;
    return std::nullopt;
}

// Sets pending only along with a request, and the caller must keep it until finishSet.
// measurementOverdue is the caller's way to end a wait: the level held is then given even if it is
// old.
Step interpret(std::string_view line, const RigState& state, PendingSet& pending, bool measurementOverdue) {
    Step step;
    char sep = 0;
    if (!line.empty() && (line[0] == '+' || line[0] == ';' || line[0] == '|' || line[0] == ',')) {
        // '+' asks for one item per line; the other three prefixes are themselves the separator.
        sep = line[0] == '+' ? '\n' : line[0];
        line.remove_prefix(1);
    }
    const std::vector<std::string_view> words = splitWords(line);
    if (words.empty()) return step;  // an empty line asks nothing

    // A lone backslash is taken as a short name, matches nothing and is refused as not
    // implemented.
    const bool longForm = words[0].size() > 1 && words[0][0] == '\\';
    const std::string_view commandWord = longForm ? words[0].substr(1) : words[0];
    const CommandName* command = findCommand(commandWord, longForm);
    if (command == nullptr) {
        step.reply = rprt(kNotImplemented);
        return step;
    }
    const std::string_view name = command->longName;
    const std::string echo = joinWords(words, 1);
    // A missing argument reads as empty, so the cases below need not check the word count.
    auto arg = [&](size_t i) -> std::string_view { return i < words.size() ? words[i] : std::string_view(); };
    // Copies what the reply will need into pending, because the words are views into a line that
    // may be gone when the result arrives. The reply stays empty until then.
    auto startSet = [&](const RigRequest& request) {
        step.request = request;
        pending.echo = std::string(name) + (echo.empty() ? "" : ": " + echo);
        pending.separator = sep;
    };

    switch (command->cmd) {
    case Cmd::GetFreq:
        step.reply = getReply(sep, name, "", {{"Frequency", std::to_string(state.frequencyHz)}});
        break;
    case Cmd::SetFreq: {
        const std::optional<int64_t> hz = parseHz(arg(1));
        // Both limits are allowed. Text that is no number and a frequency out of range get the
        // same error, and no request is made.
        if (!hz || *hz < kMinFrequencyHz || *hz > kMaxFrequencyHz) {
            step.reply = errorReply(sep, name, echo, kInvalid);
            break;
        }
        RigRequest request;
        request.kind = RigRequest::Kind::Frequency;
        request.frequencyHz = *hz;
        startSet(request);
        break;
    }
    case Cmd::GetMode:
        step.reply = getReply(sep, name, "",
                              {{"Mode", std::string(modeName(state.mode))}, {"Passband", std::to_string(state.passbandHz)}});
        break;
    case Cmd::SetMode: {
        if (arg(1) == "?") {
            const std::string list = "FM AM USB LSB CW AMS SAH SAL SAM ECSSUSB ECSSLSB \n";
            step.reply = sep == 0 ? list + rprt(kOk) : blockReply(sep, name, echo, list);
            break;
        }
        const std::optional<int> mode = modeFromName(arg(1));
        // Without a width the request carries -1, which keeps the current one; an explicit 0 asks
        // for the mode's default.
        std::optional<int64_t> width = arg(2).empty() ? std::optional<int64_t>(-1) : parseHz(arg(2));
        // The order of the checks picks the error. A width out of range is invalid even with an
        // unknown mode, but a width that is no number lets the unknown mode be reported first: "M
        // XYZ 200000" is invalid, "M XYZ abc" not available.
        if (arg(1).empty() || (width && (*width < -1 || *width > 100000))) {
            step.reply = errorReply(sep, name, echo, kInvalid);
            break;
        }
        if (!mode) {
            step.reply = errorReply(sep, name, echo, kNotAvailable);
            break;
        }
        if (!width) {
            step.reply = errorReply(sep, name, echo, kInvalid);
            break;
        }
        RigRequest request;
        request.kind = RigRequest::Kind::Mode;
        request.mode = *mode;
        request.passbandHz = static_cast<int32_t>(*width);
        startSet(request);
        break;
    }
    case Cmd::GetLevel: {
        if (arg(1) == "?") {
            step.reply = "ATT AF IF STRENGTH \n";
            break;
        }
        // A scanner tunes and reads: the level must be of what it tuned to.
        if (arg(1) == "STRENGTH" && state.levelsArriving && state.strengthGeneration < state.paramsGeneration &&
            !measurementOverdue) {
            // No reply is made: the line has to be interpreted again with a newer state. With
            // parameters at generation 5 and the level at 4 it waits; once the level reaches 5 it
            // is answered.
            step.waitForMeasurement = true;
            break;
        }
        bool known = false;
        const std::string value = formatLevel(arg(1), state, known);
        step.reply = known ? getReply(sep, name, echo, {{"", value}}) : errorReply(sep, name, echo, kNotAvailable);
        break;
    }
    case Cmd::SetLevel: {
        if (arg(1) == "?") {
            step.reply = "ATT AF \n" + rprt(kOk);
            break;
        }
        const std::optional<double> value = parseNumber(arg(2));
        RigRequest request;
        // The comparisons also need a value, so a missing or unreadable one falls through to the
        // error branch. 0, 10 and 20 are exact as doubles, so "10.0" passes and "10.5" does not.
        if (arg(1) == "AF" && value && *value >= 0.0 && *value <= 1.0) {
            request.kind = RigRequest::Kind::Volume;
            request.volume = *value;
        } else if (arg(1) == "ATT" && value && (*value == 0 || *value == 10 || *value == 20)) {
            request.kind = RigRequest::Kind::Attenuator;
            request.attenuatorDb = static_cast<int32_t>(*value);
        } else {
            // A level that can be set but got a bad value is invalid; another name, even the
            // readable STRENGTH, is not available.
            const bool ours = arg(1) == "AF" || arg(1) == "ATT";
            step.reply = errorReply(sep, name, echo, ours ? kInvalid : kNotAvailable);
            break;
        }
        startSet(request);
        break;
    }
    case Cmd::GetVfo:
        step.reply = getReply(sep, name, "", {{"VFO", "VFOA"}});
        break;
    case Cmd::SetVfo: {
        // There is one VFO, so selecting it succeeds without a request to the receiver.
        const bool one = ourVfo(arg(1));
        step.reply = sep == 0 ? rprt(one ? kOk : kInvalidVfo) : errorReply(sep, name, echo, one ? kOk : kInvalidVfo);
        break;
    }
    case Cmd::GetPtt:
        step.reply = getReply(sep, name, "", {{"PTT", "0"}});
        break;
    case Cmd::SetPtt: {
        // A receiver: "receive" is all it can do.
        const int code = arg(1) == "0" ? kOk : kNotAvailable;
        step.reply = sep == 0 ? rprt(code) : errorReply(sep, name, echo, code);
        break;
    }
    case Cmd::GetSplitVfo:
        step.reply = getReply(sep, name, "", {{"Split", "0"}, {"TX VFO", "VFOA"}});
        break;
    case Cmd::SetSplitVfo: {
        // No split: "split off" on any VFO is what the receiver does already.
        const bool vfoKnown = ourVfo(arg(2)) || arg(2) == "VFOB" || arg(2) == "Sub";
        // The split flag is judged before the VFO: "S 1 VFOB" is not available, "S 2 VFOA"
        // invalid, "S 0 VFOB" fine, and "S 0" without a VFO names an invalid one.
        const int code = arg(1) != "0" && arg(1) != "1" ? kInvalid
                         : arg(1) == "1"                 ? kNotAvailable
                         : vfoKnown                      ? kOk
                                                         : kInvalidVfo;
        step.reply = sep == 0 ? rprt(code) : errorReply(sep, name, echo, code);
        break;
    }
    case Cmd::GetRit:
        step.reply = getReply(sep, name, "", {{"RIT", "0"}});
        break;
    case Cmd::SetRit: {
        const std::optional<int64_t> hz = parseHz(arg(1));
        // Clearing the offset succeeds, since it is always 0 here; "J 100" is not available and "J
        // x" invalid.
        const int code = !hz ? kInvalid : *hz == 0 ? kOk : kNotAvailable;  // no RIT to offset
        step.reply = sep == 0 ? rprt(code) : errorReply(sep, name, echo, code);
        break;
    }
    case Cmd::GetVfoInfo: {
        // Without an argument the question is about the current VFO, and the extended reply then
        // echoes "currVFO".
        const std::string_view vfo = arg(1).empty() ? std::string_view("currVFO") : arg(1);
        if (!ourVfo(vfo)) {
            step.reply = errorReply(sep, name, vfo, kInvalidVfo);
            break;
        }
        step.reply = getReply(sep, name, vfo,
                              {{"Freq", std::to_string(state.frequencyHz)},
                               {"Mode", std::string(modeName(state.mode))},
                               {"Width", std::to_string(state.passbandHz)},
                               {"Split", "0"},
                               {"SatMode", "0"}});
        break;
    }
    case Cmd::ChkVfo:
        step.reply = sep == 0 ? "0\n" : "ChkVFO: 0\n";
        break;
    case Cmd::DumpState:
        step.reply = blockReply(sep, name, "", dumpState(state));
        break;
    case Cmd::DumpCaps:
        step.reply = dumpCaps();
        break;
    case Cmd::GetPowerstat:
        step.reply = getReply(sep, name, "", {{"Power Status", "1"}});
        break;
    case Cmd::SetPowerstat: {
        const int code = arg(1) == "1" ? kOk : kNotAvailable;  // the receiver cannot be switched off from here
        step.reply = sep == 0 ? rprt(code) : errorReply(sep, name, echo, code);
        break;
    }
    case Cmd::GetLockMode:
        // hamlib's daemon answers this one with the value and a report line.
        step.reply = sep == 0 ? "0\n" + rprt(kOk) : getReply(sep, name, "", {{"Locked", "0"}});
        break;
    case Cmd::Quit:
        step.reply = rprt(kOk);
        // The reply is filled in as well, so the client can get its report before the connection
        // ends.
        step.close = true;
        break;
    }
    return step;
}

// Needs the pending that interpret filled for this very request. For "+F 7050000" and result 0 it
// gives "set_freq: 7050000", a line break and "RPRT 0"; the plain form gives the report alone.
std::string finishSet(const PendingSet& pending, int result) {
    if (pending.separator == 0) return rprt(result);
    std::string out = pending.echo;
    out += pending.separator;
    out += rprt(result);
    return out;
}

} // namespace kv::rigctl
