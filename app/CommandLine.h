#pragma once
// The program's command line: the options it knows, read in one place.

#include <string>

namespace kv {

struct CommandLine {
    enum class Outcome { run, showHelp, usageError };
    Outcome outcome = Outcome::run;
    bool dataFolder = false;   // --data-folder: work in the per-user data folder
    bool remote = false;       // --remote[=PORT]: serve rig control over the network
    int remotePort = 4532;
    bool remotePortGiven = false;          // --remote=PORT rather than the saved or default port
    std::string remoteBind = "127.0.0.1";  // --remote-bind ADDRESS (or =ADDRESS)
    std::string offending;     // the argument that made it a usage error
};

// Reads argv[1..argc-1]. Any argument that is not a known option is a usage error.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The one-line usage text, ending in a line feed.
std::string usageLine(const char* programName);

} // namespace kv
