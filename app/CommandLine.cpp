#include "app/CommandLine.h"

#include <string_view>

namespace kv {

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--data-folder") {
            line.dataFolder = true;
        } else if (argument == "--help" || argument == "-h") {
            line.outcome = CommandLine::Outcome::showHelp;
        } else {
            line.outcome = CommandLine::Outcome::usageError;
            line.offending = argument;
            return line;
        }
    }
    return line;
}

std::string usageLine(const char* programName) {
    std::string_view name = programName && *programName ? programName : "kalvendor";
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return "usage: " + std::string(name) + " [--data-folder] [--help]\n";
}

} // namespace kv
