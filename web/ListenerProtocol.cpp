/*
 * Turns a listener's text message into a typed command, and supplies names and quoted strings for
 * replies. parseCommand checks the size before any parsing, lets parseFlatObject split the text,
 * finds the command's name in a table and then reads that command's fields through a Fields
 * object. Fields keeps the first fault and returns a default for a bad field, so the switch reads
 * straight through and the error is looked at once, at the end. A Parsed result comes back with
 * either a command or a reason.
 */
#include "web/ListenerProtocol.h"

#include <cmath>

#include "dsp/Modes.h"
#include "web/FlatJson.h"

namespace kv::web {

namespace {

struct Named {
    const char* name;
    Command::Kind kind;
};
// Read in both directions, by parseCommand from name to kind and by commandName from kind to name,
// so a kind needs a row here to be usable from a message.
constexpr Named kCommands[] = {
    {"hello", Command::Kind::Hello},       {"tune", Command::Kind::Tune},
    {"mode", Command::Kind::Mode},         {"passband", Command::Kind::Passband},
    {"agc", Command::Kind::Agc},           {"nr", Command::Kind::NoiseReduction},
    {"step", Command::Kind::Step},         {"waterfall", Command::Kind::Waterfall},
    {"centre", Command::Kind::Centre},     {"antenna", Command::Kind::Antenna},
    {"attenuator", Command::Kind::Attenuator}, {"ifgain", Command::Kind::IfGain},
};

struct NamedMode {
    const char* name;
    ModeChoice choice;
};
// The two C-QAM rows share a mode and differ in the stereo flag, so modeName has to compare both
// members.
constexpr NamedMode kModes[] = {
    {"am", {kModeAm, false}},    {"usb", {kModeUsb, false}},  {"lsb", {kModeLsb, false}},
    {"cw", {kModeCw, false}},    {"fm", {kModeFm, false}},    {"ams", {kModeAmSync, false}},
    {"ubs", {kModeUsbSync, false}}, {"lbs", {kModeLsbSync, false}},
    {"cqam", {kModeCquam, false}}, {"cqam-stereo", {kModeCquam, true}},
};

// Reads the fields of one command; the first fault is kept.
class Fields {
public:
    // Keeps a reference, so the object must outlive the reader; parseCommand holds both in its own
    // scope.
    explicit Fields(const FlatObject& object) : object_(object) {}

    double number(const char* key, double lowest, double highest) {
        const JsonValue* v = object_.find(key);
        const double* n = v ? std::get_if<double>(v) : nullptr;
        // A missing key and a value of another type both give a null pointer here and so the same
        // message. The comma operator records the fault and then yields 0.0.
        if (!n) return fail(std::string("\"") + key + "\" must be a number"), 0.0;
        if (*n < lowest || *n > highest) return fail(std::string("\"") + key + "\" is out of range"), 0.0;
        return *n;
    }
    int64_t integer(const char* key, double lowest, double highest) {
        const double n = number(key, lowest, highest);
        // The range has been checked by number, so the cast below stays within int64_t; 7000000.5
        // passes the range but fails here.
        if (error.empty() && n != std::floor(n)) fail(std::string("\"") + key + "\" must be a whole number");
        return static_cast<int64_t>(n);
    }
    bool flag(const char* key) {
        const JsonValue* v = object_.find(key);
        const bool* b = v ? std::get_if<bool>(v) : nullptr;
        if (!b) return fail(std::string("\"") + key + "\" must be true or false"), false;
        return *b;
    }
    // An optional string (empty when absent).
    std::string text(const char* key) {
        const JsonValue* v = object_.find(key);
        if (!v) return {};
        const std::string* s = std::get_if<std::string>(v);
        if (!s) return fail(std::string("\"") + key + "\" must be a string"), std::string();
        return *s;
    }
    // Every key of the object is one of `known` (plus "cmd").
    void only(std::initializer_list<const char*> known) {
        for (const JsonField& f : object_.fields) {
            bool ok = f.key == "cmd";
            for (const char* k : known) ok = ok || f.key == k;
            if (!ok) fail("unknown key \"" + f.key + "\"");
        }
    }
    void fail(std::string why) {
        // Later faults are dropped, since they may merely follow from the first.
        if (error.empty()) error = std::move(why);
    }
    std::string error;

private:
    const FlatObject& object_;
};

} // namespace

bool isShared(Command::Kind kind) {
    return kind == Command::Kind::Centre || kind == Command::Kind::Antenna || kind == Command::Kind::Attenuator ||
           kind == Command::Kind::IfGain;
}

const char* commandName(Command::Kind kind) {
    for (const Named& n : kCommands)
        if (n.kind == kind) return n.name;
    return "?";
}

std::optional<ModeChoice> modeByName(std::string_view name) {
    for (const NamedMode& m : kModes)
        if (name == m.name) return m.choice;
    return std::nullopt;
}

const char* modeName(ModeChoice choice) {
    for (const NamedMode& m : kModes)
        if (m.choice.mode == choice.mode && m.choice.stereo == choice.stereo) return m.name;
    return "";
}

Parsed parseCommand(std::string_view text) {
    Parsed result;
    if (text.size() > kMaxMessageBytes) {
        result.error = "the message is too long";
        return result;
    }
    FlatParse parsed = parseFlatObject(text);
    if (!parsed.object) {
        result.error = parsed.error;
        return result;
    }
    const FlatObject& object = *parsed.object;
    const JsonValue* name = object.find("cmd");
    const std::string* cmd = name ? std::get_if<std::string>(name) : nullptr;
    if (!cmd) {
        result.error = "a message names its command in \"cmd\"";
        return result;
    }
    Command c;
    bool known = false;
    for (const Named& n : kCommands)
        if (*cmd == n.name) {
            c.kind = n.kind;
            known = true;
        }
    if (!known) {
        result.error = "unknown command \"" + *cmd + "\"";
        return result;
    }

    Fields f(object);
    switch (c.kind) {
    case Command::Kind::Hello: {
        f.only({"codec", "password", "token"});
        const std::string codec = f.text("codec");
        // An absent or empty codec keeps the command's default, Opus.
        if (codec == "pcm") c.codec = Codec::Pcm16;
        else if (codec != "opus" && !codec.empty()) f.fail("the codec is \"opus\" or \"pcm\"");
        c.password = f.text("password");
        c.token = f.text("token");
        break;
    }
    case Command::Kind::Tune:
    case Command::Kind::Centre:
        f.only({"hz"});
        c.hz = f.integer("hz", 0, kHighestListenHz);
        break;
    case Command::Kind::Step:
        f.only({"hz"});
        c.hz = f.integer("hz", 1, 1000000);
        break;
    case Command::Kind::Mode: {
        f.only({"mode"});
        const std::string mode = f.text("mode");
        const std::optional<ModeChoice> choice = modeByName(mode);
        // A missing mode reads as an empty string, which matches no row, so it ends here too; with
        // a mode of 5 the earlier "must be a string" stays as the reason.
        if (!choice) f.fail("unknown mode \"" + mode + "\"");
        else {
            c.value = choice->mode;
            c.on = choice->stereo;
        }
        break;
    }
    case Command::Kind::Passband:
        f.only({"upper", "lower"});
        // The edges are bounded one by one and not compared with each other; the pair is judged
        // later by the receiver's setPassband.
        c.upperHz = f.number("upper", -1e6, 1e6);
        c.lowerHz = f.number("lower", -1e6, 1e6);
        break;
    case Command::Kind::Agc:
        f.only({"agc"});
        c.value = static_cast<int32_t>(f.integer("agc", -1, 2));
        break;
    case Command::Kind::NoiseReduction:
        f.only({"on"});
        c.on = f.flag("on");
        break;
    case Command::Kind::Waterfall:
        f.only({"width"});
        c.value = static_cast<int32_t>(f.integer("width", kMinWaterfallWidth, kMaxWaterfallWidth));
        break;
    case Command::Kind::Antenna:
        f.only({"antenna"});
        // The bounds keep the cast to int32_t in range; which antennas exist is not checked here.
        c.value = static_cast<int32_t>(f.integer("antenna", -1e6, 1e6));
        break;
    case Command::Kind::Attenuator:
    case Command::Kind::IfGain:
        f.only({"index"});
        c.value = static_cast<int32_t>(f.integer("index", -1e6, 1e6));
        break;
    }
    if (!f.error.empty()) {
        result.error = f.error;
        return result;
    }
    result.command = std::move(c);
    return result;
}

std::string jsonQuote(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

} // namespace kv::web
