#include "app/CommandLine.h"

#include <charconv>
#include <string_view>

#include "KalvendorVersion.h"
#include "remote/ListenAddress.h"

namespace kv {

namespace {

CommandLine usageError(CommandLine line, std::string_view argument, std::string message) {
    line.outcome = CommandLine::Outcome::usageError;
    line.offending = argument;
    line.message = std::move(message);
    return line;
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    out.append(text);
    out.push_back('\'');
    return out;
}

// A port 1..65535; otherwise why not, naming the value.
bool parsePort(std::string_view digits, int& port, std::string& why) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || end != digits.data() + digits.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        why = quoted(digits) + " is not a port number (1..65535)";
        return false;
    }
    if (ec == std::errc::result_out_of_range || value < 1 || value > 65535) {
        why = "port " + std::string(digits) + " is outside 1..65535";
        return false;
    }
    port = static_cast<int>(value);
    return true;
}

bool checkAddress(std::string_view address, std::string& why) {
    if (isIpAddress(std::string(address))) return true;
    why = quoted(address) + " is not an IPv4 or IPv6 address (a numeric one, such as 127.0.0.1 or ::1)";
    return false;
}

// The value of --remote=: PORT, ADDRESS:PORT or [IPv6]:PORT.
bool parseRemote(std::string_view value, CommandLine& line, std::string& why) {
    std::string_view address, port = value;
    if (!value.empty() && value.front() == '[') {
        const auto close = value.find("]:");
        if (close == std::string_view::npos) {
            why = quoted(value) + " is not [ADDRESS]:PORT";
            return false;
        }
        address = value.substr(1, close - 1);
        port = value.substr(close + 2);
    } else if (const auto colon = value.find(':'); colon != std::string_view::npos) {
        if (value.find(':', colon + 1) != std::string_view::npos) {
            why = quoted(value) + ": write an IPv6 address in brackets, as in [::1]:4532";
            return false;
        }
        address = value.substr(0, colon);
        port = value.substr(colon + 1);
    }
    if (!address.empty() || port.data() != value.data()) {
        if (!checkAddress(address, why)) return false;
    }
    int number = 0;
    if (!parsePort(port, number, why)) return false;
    if (!address.empty()) line.remoteBind = address;
    line.remote = true;
    line.remotePort = number;
    line.remotePortGiven = true;
    return true;
}

std::string_view baseName(const char* programName) {
    std::string_view name = programName && *programName ? programName : "kalvendor";
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return name;
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::string why;
        if (argument == "--data-folder") {
            line.dataFolder = true;
        } else if (argument == "--remote") {
            line.remote = true;
        } else if (argument.rfind("--remote=", 0) == 0) {
            if (!parseRemote(argument.substr(9), line, why)) return usageError(line, argument, std::string(argument) + ": " + why);
        } else if (argument == "--remote-bind" || argument.rfind("--remote-bind=", 0) == 0) {
            std::string_view address = argument.size() > 13 ? argument.substr(14) : std::string_view();
            if (argument == "--remote-bind") {
                if (i + 1 >= argc) return usageError(line, argument, "--remote-bind needs an address");
                address = argv[++i];
            }
            if (address.empty()) return usageError(line, argument, "--remote-bind needs an address");
            if (!checkAddress(address, why)) return usageError(line, argument, "--remote-bind: " + why);
            line.remoteBind = address;
        } else if (argument == "--web") {
            line.web = true;
        } else if (argument.rfind("--web=", 0) == 0) {
            if (!parsePort(argument.substr(6), line.webPort, why)) return usageError(line, argument, std::string(argument) + ": " + why);
            line.web = true;
        } else if (argument == "--web-bind" || argument.rfind("--web-bind=", 0) == 0) {
            std::string_view address = argument.size() > 10 ? argument.substr(11) : std::string_view();
            if (argument == "--web-bind") {
                if (i + 1 >= argc) return usageError(line, argument, "--web-bind needs an address");
                address = argv[++i];
            }
            if (address.empty()) return usageError(line, argument, "--web-bind needs an address");
            if (!checkAddress(address, why)) return usageError(line, argument, "--web-bind: " + why);
            line.webBind = address;
        } else if (argument == "--headless") {
            line.headless = true;
        } else if (argument == "--help" || argument == "-h") {
            line.outcome = CommandLine::Outcome::showHelp;
        } else if (argument == "--version") {
            line.outcome = CommandLine::Outcome::showVersion;
        } else {
            return usageError(line, argument, "unknown option " + quoted(argument));
        }
    }
    return line;
}

std::string usageLine(const char* programName) {
    return "usage: " + std::string(baseName(programName)) +
           " [--data-folder] [--remote[=PORT|=ADDRESS:PORT]] [--remote-bind ADDRESS] [--web[=PORT]] [--web-bind ADDRESS] [--headless] [--help] [--version]\n";
}

std::string helpText(const char* programName) {
    return usageLine(programName) +
           "The front-end of the Q210 shortwave receiver.\n"
           "\n"
           "  --data-folder            work in the per-user data folder ($XDG_DATA_HOME/kalvendor)\n"
           "  --remote                 serve hamlib's rig-control protocol on the saved port (default 4532)\n"
           "  --remote=PORT            ... on PORT (1..65535)\n"
           "  --remote=ADDRESS:PORT    ... on ADDRESS and PORT ([::1]:PORT for IPv6)\n"
           "  --remote-bind ADDRESS    listen on ADDRESS instead of 127.0.0.1 (anyone who reaches it can tune)\n"
           "  --web[=PORT]             serve the web receiver on 127.0.0.1, port PORT (default 8073)\n"
           "  --web-bind ADDRESS       serve it on ADDRESS instead (anyone who reaches it can listen)\n"
           "  --headless               no window: run from the settings file, for a box without a screen\n"
           "  -h, --help               this text\n"
           "  --version                the version\n";
}

std::string versionText(const char* programName) {
    return std::string(baseName(programName)) + " (Kalvendor) " + kProgramVersion +
           "\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace kv
