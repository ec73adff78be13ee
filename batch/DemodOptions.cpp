/*
 * Turns the command line into a DemodOptions and names the output files. parseArguments walks argv
 * once from left to right, checks each value on its own, and after the loop checks the options
 * against each other. Values left unset stay empty optionals, so later code can tell "not given"
 * from zero and fall back to the recording or the mode. The mode name table serves both the
 * parsing of --mode and the output file names.
 */
#include "batch/DemodOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "KalvendorVersion.h"
#include "dsp/Modes.h"

namespace kv::batch {
namespace {

// The position in this table is the mode index, so the order must match the indices in
// dsp/Modes.h. In lower case the names also become part of output file names.
const char* const kModeNames[kModeCount] = {"FM", "AM", "USB", "LSB", "CW",
                                            "DRM", "C-QAM", "UBs", "LBs", "AMs"};

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 can be where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Takes the whole text or nothing: "7000" passes, "7k" and "1e6" stop at a letter and fail. value
// is left alone on failure.
bool parseInteger(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    value = v;
    return true;
}

bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // isfinite refuses "inf", "nan" and overflowing numbers. NaN has to stop here, since it
    // compares false with both limits and would slip through the callers' range checks.
    if (*end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The options that take a value.
bool takesValue(const std::string& name) {
    // Must agree with the chain of names in parseArguments: an option handled there but absent
    // here is refused as unknown before its value is read.
    for (const char* known : {"--mode", "--tune", "--offset", "--centre", "--center", "--bandwidth", "--low",
                              "--high", "--agc", "--iq-gain", "--iq-phase", "--iq-delay", "-o", "--out",
                              "--out-dir", "-j", "--jobs"})
        if (name == known) return true;
    return false;
}

// The largest frequency an option takes, Hz (the receiver's range with room to spare).
constexpr int64_t kMaxHz = 2000000000;

} // namespace

const char* modeName(int mode) { return mode >= 0 && mode < kModeCount ? kModeNames[mode] : "?"; }

std::optional<int> modeByName(const std::string& name) {
    for (int m = 0; m < kModeCount; ++m)
        if (lower(name) == lower(kModeNames[m])) return m;
    return std::nullopt;
}

std::string usageText() {
    return "Usage: kalvendor-demod [options] IN.wav...\n"
           "Demodulates I/Q recordings (16-bit stereo WAV at 48000, 44100, 22050 or 11025 Hz)\n"
           "through the receive chain, faster than real time, into 16-bit stereo WAV files.\n"
           "\n"
           "  --mode NAME          FM, AM, USB, LSB, CW, DRM, C-QAM, UBs, LBs or AMs (default: the recording's, else USB)\n"
           "  --tune HZ            receive frequency (needs the recording's centre)\n"
           "  --offset HZ          receive frequency relative to the centre (default 0)\n"
           "  --centre HZ          the recording's centre frequency (default: its INFO header; also --center)\n"
           "  --bandwidth HZ       pass-band width above its lower edge\n"
           "  --low HZ             lower pass-band edge from the carrier (default: per mode)\n"
           "  --high HZ            upper pass-band edge from the carrier (default: per mode)\n"
           "  --agc MODE           off, normal, fast or slow (default normal)\n"
           "  --nb                 noise blanker on\n"
           "  --aiqb               automatic I/Q balance on\n"
           "  --iq-delay N         I delay in samples, -1, 0 or 1 (default 0)\n"
           "  --iq-gain G          I gain correction, 0.5 .. 2 (default 1; acts together with a delay only)\n"
           "  --iq-phase DEG       phase correction, -45 .. 45 (default 0; not applied to recordings)\n"
           "  -o, --out OUT.wav    output file (one input only)\n"
           "  --out-dir DIR        folder for the outputs IN.<mode>.wav (default: beside each input)\n"
           "  -j, --jobs N         files processed in parallel (default: one per core)\n"
           "  -q, --quiet          no progress, only failures and warnings\n"
           "  -h, --help           this text\n"
           "  --version            the version\n"
           "\n"
           "Exit status: 0 every file processed, 1 some failed, 2 wrong usage, 130 interrupted.\n";
}

std::string versionText() {
    return std::string("kalvendor-demod (Kalvendor) ") + kProgramVersion +
           "\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Stops at the first error, or at the first -h or --version, without looking at what follows.
// Fields set up to that point keep their values, so the options are complete only when Run is
// returned.
ParseResult parseArguments(int argc, const char* const* argv, DemodOptions& o, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = what;
        return ParseResult::Usage;
    };
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument count as file names, as does everything after "--",
        // which lets a name begin with a dash.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") return ParseResult::Help;
        if (arg == "--version") return ParseResult::Version;
        if (arg == "--nb") { o.noiseBlanker = true; continue; }
        if (arg == "--aiqb") { o.autoIqBalance = true; continue; }
        if (arg == "--quiet" || arg == "-q") { o.quiet = true; continue; }

        // Options with a value: "--opt VALUE" or "--opt=VALUE".
        std::string name = arg, value;
        const auto eq = arg.find('=');
        // Only long options split at "=", and at the first one: "--out=a=b.wav" gives the value
        // "a=b.wav", while "-o=x" stays whole and is unknown.
        const bool attached = eq != std::string::npos && arg.rfind("--", 0) == 0;
        if (attached) name = arg.substr(0, eq);
        if (!takesValue(name)) return fail("unknown option " + name);
        if (attached) {
            value = arg.substr(eq + 1);
        } else {
            if (i + 1 >= argc) return fail(arg + " needs a value");
            // The next argument is taken whatever it looks like, so "--offset -5000" works; ++i
            // keeps it from being read again as an option.
            value = argv[++i];
        }
        int64_t n = 0;
        double x = 0.0;
        if (name == "--mode") {
            o.mode = modeByName(value);
            if (!o.mode) return fail("unknown mode '" + value + "'");
        } else if (name == "--tune" || name == "--offset" || name == "--centre" ||
                   name == "--center") {
            // The limit also bounds the later sum of centre and offset to 4000000000, far inside
            // 64 bits; planFor then checks that it fits 32.
            if (!parseInteger(value, n) || n < -kMaxHz || n > kMaxHz)
                return fail(name + " takes a frequency in Hz, not '" + value + "'");
            if (name == "--tune") {
                if (n < 0) return fail("--tune takes a frequency of 0 Hz or more");
                o.tuneHz = n;
            } else if (name == "--offset") {
                o.offsetHz = n;
            } else {
                if (n < 0) return fail(name + " takes a frequency of 0 Hz or more");
                o.centreHz = n;
            }
        } else if (name == "--bandwidth" || name == "--low" || name == "--high") {
            // Zero is a valid value here and differs from an option not given. The conditional
            // below picks the optional itself, so one assignment serves all three names.
            if (!parseNumber(value, x) || x < 0.0 || x > 100000.0)
                return fail(name + " takes 0 .. 100000 Hz, not '" + value + "'");
            (name == "--bandwidth" ? o.bandwidthHz : name == "--low" ? o.lowHz : o.highHz) = x;
        } else if (name == "--agc") {
            const std::string v = lower(value);
            if (v == "off") o.agcMode = -1;
            else if (v == "normal") o.agcMode = 0;
            else if (v == "fast") o.agcMode = 1;
            else if (v == "slow") o.agcMode = 2;
            else return fail("--agc takes off, normal, fast or slow, not '" + value + "'");
        } else if (name == "--iq-gain") {
            if (!parseNumber(value, x) || x < 0.5 || x > 2.0)
                return fail("--iq-gain takes 0.5 .. 2, not '" + value + "'");
            o.iqGain = x;
        } else if (name == "--iq-phase") {
            if (!parseNumber(value, x) || x < -45.0 || x > 45.0)
                return fail("--iq-phase takes -45 .. 45 degrees, not '" + value + "'");
            o.iqPhaseDeg = x;
        } else if (name == "--iq-delay") {
            if (!parseInteger(value, n) || n < -1 || n > 1)
                return fail("--iq-delay takes -1, 0 or 1, not '" + value + "'");
            o.iqDelay = static_cast<int>(n);
        } else if (name == "-o" || name == "--out") {
            o.outFile = value;
        } else if (name == "--out-dir") {
            o.outDir = value;
        } else if (name == "-j" || name == "--jobs") {
            // 0 cannot be typed, as it is the field's default and means one job per core.
            if (!parseInteger(value, n) || n < 1 || n > 1024)
                return fail("-j takes a number of files, 1 .. 1024, not '" + value + "'");
            o.jobs = static_cast<int>(n);
        } else {
            return fail("unknown option " + name);
        }
    }
    // These checks wait until all arguments are read, so the order of the options does not matter.
    if (o.inputs.empty()) return fail("no input file");
    // planFor would let --tune override the offset without a word.
    if (o.tuneHz && o.offsetHz) return fail("--tune and --offset exclude each other");
    // Both set the upper edge, and in planFor the width would overwrite --high.
    if (o.bandwidthHz && o.highHz) return fail("--bandwidth and --high exclude each other");
    // Compares only when both are given; a single edge is checked in planFor against the mode's
    // own default.
    if (o.lowHz && o.highHz && *o.lowHz >= *o.highHz) return fail("--low must lie below --high");
    if (!o.outFile.empty() && o.inputs.size() != 1) return fail("-o takes one input file only");
    if (!o.outFile.empty() && !o.outDir.empty()) return fail("-o and --out-dir exclude each other");
    return ParseResult::Run;
}

// For "rec/a.WAV" in USB this gives "rec/a.usb.wav", or "out/a.usb.wav" with --out-dir out. Inputs
// of the same name from different folders therefore meet in one --out-dir.
std::string outputPathFor(const DemodOptions& o, const std::string& input, int mode) {
    if (!o.outFile.empty()) return o.outFile;
    const auto slash = input.find_last_of('/');
    // The folder keeps its slash so the name can be appended directly; an input without one gives
    // an empty folder and a path relative to the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    std::string stem = slash == std::string::npos ? input : input.substr(slash + 1);
    // A file called just ".wav" keeps its name, since cutting the ending would leave an empty
    // stem.
    if (stem.size() > 4 && lower(stem.substr(stem.size() - 4)) == ".wav")
        stem.resize(stem.size() - 4);
    const std::string name = stem + "." + lower(modeName(mode)) + ".wav";
    if (!o.outDir.empty()) return o.outDir + (o.outDir.back() == '/' ? "" : "/") + name;
    return folder + name;
}

} // namespace kv::batch
