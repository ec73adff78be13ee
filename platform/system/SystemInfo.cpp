/*
 * Reads the machine's identity and clocks from Linux calls, /proc/cpuinfo and the time-stamp
 * counter. Failed identity queries give empty or zero values instead of errors, and the timers
 * share one monotonic nanosecond reading.
 */
#include "platform/system/SystemInfo.h"

#include <climits>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace kv {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Base 0 lets the prefix choose the radix, so "23" and "0x17" both give 23. Text that is no number
// or does not fit an int gives 0.
int number(const std::string& text) {
    try {
        return std::stoi(text, nullptr, 0);
    } catch (...) {
        return 0;
    }
}

// The monotonic clock does not jump when the wall clock is set, so differences between readings
// stay usable.
uint64_t monotonicNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

} // namespace

std::string computerName() {
    // The last byte is kept out of the call and stays zero, because gethostname need not terminate
    // a name it cuts short.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

ProcessorId parseCpuInfo(const std::string& cpuinfo) {
    ProcessorId id;
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            // A blank line ends the scan only once a vendor was found. Where no vendor is given,
            // the scan runs on and later processors overwrite the numbers of earlier ones.
            if (trimmed(line).empty() && !id.vendor.empty()) break;  // end of the first processor
            continue;
        }
        const std::string key = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        // Keys are compared whole, so "model name" is not taken for "model".
        if (key == "vendor_id") id.vendor = value;
        else if (key == "cpu family") id.family = number(value);
        else if (key == "model") id.model = number(value);
        else if (key == "stepping") id.stepping = number(value);
    }
    return id;
}

ProcessorId processorId() {
    std::ifstream file("/proc/cpuinfo");
    std::ostringstream text;
    text << file.rdbuf();
    ProcessorId id = parseCpuInfo(text.str());
    utsname names{};
    if (::uname(&names) == 0) id.machine = names.machine;
    return id;
}

uint64_t totalMemoryBytes() {
    struct sysinfo info{};
    if (::sysinfo(&info) != 0) return 0;
    // totalram counts units of mem_unit bytes; it is widened first so that the product does not
    // overflow where long has 32 bits.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

KernelId kernelId() {
    utsname names{};
    if (::uname(&names) != 0) return {};
    return {names.sysname, names.release, names.version};
}

uint64_t cycleCount() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return monotonicNs();
#endif
}

uint64_t performanceCounter() { return monotonicNs(); }

// The value wraps to 0 after 2^32 ms, about 49.7 days; an unsigned 32-bit difference of two
// readings stays right across one wrap.
uint32_t millisecondTimer() { return static_cast<uint32_t>(monotonicNs() / 1000000u); }

} // namespace kv
