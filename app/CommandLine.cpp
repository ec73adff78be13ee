/*
 * Turns the program's arguments into one CommandLine record in a single pass from left to right,
 * and builds the usage text. The first bad argument ends the pass and is kept as the offending
 * one; what was read before it stays in the record. Help only sets the outcome, so a bad argument
 * after it still gives a usage error.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <string_view>

namespace kv {

namespace {

CommandLine usageError(CommandLine line, std::string_view argument) {
    line.outcome = CommandLine::Outcome::usageError;
    line.offending = argument;
    return line;
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--data-folder") {
            line.dataFolder = true;
        } else if (argument == "--remote") {
            line.remote = true;
        } else if (argument.rfind("--remote=", 0) == 0) {
            const std::string_view digits = argument.substr(9);
            int port = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
            // from_chars stops at the first non-digit, so the end check refuses "4532x"; an empty
            // or overflowing number sets ec, and "-1" fails the range.
            if (ec != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535)
                return usageError(line, argument);
            line.remote = true;
            line.remotePort = port;
            line.remotePortGiven = true;
        } else if (argument == "--remote-bind" || argument.rfind("--remote-bind=", 0) == 0) {
            // The option name has 13 characters and `=` is the 14th, so "--remote-bind=" yields an
            // empty address, refused below.
            std::string_view address = argument.size() > 13 ? argument.substr(14) : std::string_view();
            if (argument == "--remote-bind") {
                if (i + 1 >= argc) return usageError(line, argument);
                address = argv[++i];
            }
            if (address.empty()) return usageError(line, argument);
            // An address alone does not switch remote control on.
            line.remoteBind = address;
        } else if (argument == "--help" || argument == "-h") {
            line.outcome = CommandLine::Outcome::showHelp;
        } else {
            return usageError(line, argument);
        }
    }
    return line;
}

std::string usageLine(const char* programName) {
    std::string_view name = programName && *programName ? programName : "kalvendor";
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return "usage: " + std::string(name) + " [--data-folder] [--remote[=PORT]] [--remote-bind ADDRESS] [--help]\n";
}

} // namespace kv
