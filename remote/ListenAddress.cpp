/*
 * Sorts listening addresses with inet_pton, which parses numeric literals without any name lookup,
 * and words the warning for a server that listens beyond loopback.
 */
#include "remote/ListenAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace kv {

bool isIpAddress(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, address.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

bool isLoopbackAddress(const std::string& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string beyondLoopbackWarning(const std::string& address, int port) {
    return "warning: the remote control listens on " + address + " port " + std::to_string(port) +
           ", beyond this computer: anyone on the network who can reach that port can tune this "
           "receiver (the protocol has no password)";
}

} // namespace kv
