#pragma once
// The program's command line: the options it knows, read in one place.

#include <string>

namespace kv {

struct CommandLine {
    enum class Outcome { run, showHelp, showVersion, usageError };
    Outcome outcome = Outcome::run;
    bool dataFolder = false;   // --data-folder: work in the per-user data folder
    bool remote = false;       // --remote[=PORT | =ADDRESS:PORT]: serve rig control over the network
    int remotePort = 4532;
    bool remotePortGiven = false;          // a port on the command line rather than the saved or default one
    std::string remoteBind = "127.0.0.1";  // --remote-bind ADDRESS (or =ADDRESS), or --remote=ADDRESS:PORT
    bool web = false;          // --web[=PORT]: serve the web receiver
    int webPort = 8073;
    std::string webBind = "127.0.0.1";     // --web-bind ADDRESS (or =ADDRESS)
    bool headless = false;     // --headless: no window on any screen, no display server needed
    std::string offending;     // the argument that made it a usage error
    std::string message;       // what is wrong with it ("unknown option '--bogus'")
};

// Reads argv[1..argc-1]. Any argument that is not a known option is a usage error; a known
// option with a value it cannot take is one too, with a message naming the value.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The one-line usage text, ending in a line feed.
std::string usageLine(const char* programName);
// --help: the usage line, then every option on a line of its own.
std::string helpText(const char* programName);
// --version: the program, its version and its licence, GNU style.
std::string versionText(const char* programName);

} // namespace kv
