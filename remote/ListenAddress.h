#pragma once
// The addresses the rig-control server may listen on: numeric IPv4 and IPv6 literals only
// (no host names, so nothing is looked up), and which of them stay on this computer.

#include <string>

namespace kv {

// True for an IPv4 ("0.0.0.0", "127.0.0.1") or IPv6 ("::", "::1") literal.
bool isIpAddress(const std::string& address);
// True for the loopback addresses: 127.0.0.0/8, ::1 and IPv4-mapped 127.x.
bool isLoopbackAddress(const std::string& address);

// The line standard error gets when the server listens beyond this computer.
std::string beyondLoopbackWarning(const std::string& address, int port);

} // namespace kv
