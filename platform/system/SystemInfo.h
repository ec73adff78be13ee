#pragma once
// What the machine says about itself, for the system information text: host name,
// processor identification, installed memory, the kernel, and the clocks the processor
// clock is measured with. Plain Linux calls (gethostname, /proc/cpuinfo, sysinfo, uname,
// clock_gettime) and the processor's time-stamp counter. Any thread.

#include <cstdint>
#include <string>

namespace kv {

// The host name; empty when it cannot be read.
std::string computerName();

struct ProcessorId {
    std::string vendor;   // "GenuineIntel", "AuthenticAMD", ...; empty where the processor names none
    std::string machine;  // the kernel's machine name: "x86_64", "aarch64", ...
    int family = 0;
    int model = 0;
    int stepping = 0;
};
// From /proc/cpuinfo (first processor) and uname.
ProcessorId processorId();
// Parses the text of /proc/cpuinfo; fields it lacks stay empty or 0.
ProcessorId parseCpuInfo(const std::string& cpuinfo);

// Installed memory in bytes (sysinfo's total RAM); 0 when unknown.
uint64_t totalMemoryBytes();

struct KernelId {
    std::string name;     // "Linux"
    std::string release;  // "6.1.0-18-amd64"
    std::string version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
};
// uname's system name, release and version; empty fields when uname fails.
KernelId kernelId();

// Processor clock cycles since an arbitrary start: the time-stamp counter where the
// processor has one, else the monotonic clock in nanoseconds.
uint64_t cycleCount();
// The high-resolution counter and its rate (counts per second): the monotonic clock in ns.
uint64_t performanceCounter();
inline constexpr uint64_t kPerformanceCounterRate = 1000000000;
// The millisecond timer: the monotonic clock in ms.
uint32_t millisecondTimer();

} // namespace kv
