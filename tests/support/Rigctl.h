#pragma once
// hamlib's own rig-control client (`rigctl`, Debian package libhamlib-utils), as logging and
// tracking programs use it, run against a server on the loopback address.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv::test {

inline bool rigctlInstalled() { return std::system("command -v rigctl >/dev/null 2>&1") == 0; }

// What `rigctl -m 2 -r 127.0.0.1:PORT ARGUMENTS` prints, standard error included.
inline std::string rigctl(int port, const std::string& arguments) {
    const std::string command = "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port) + " " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

} // namespace kv::test
