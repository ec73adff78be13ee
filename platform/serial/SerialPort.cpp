/*
 * Chooses the backend that serial calls go to and builds the list of serial devices from a device
 * folder and the tty class folder. For each name prefix in turn the numbered entries are gathered
 * and sorted, then consoles and built-in ports without a UART are dropped. The order matters,
 * since COM numbers are positions in this list.
 */
#include "platform/serial/SerialPort.h"

#include "platform/serial/TermiosSerialBackend.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <utility>

namespace kv {

namespace {

// Null stands for the machine's ports. Only the pointer is held, so an installed backend must
// outlive its use.
std::atomic<SerialBackend*> installedBackend{nullptr};

// A file that is missing, unreadable or empty gives an empty string.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Numbers n of the entries "<prefix><n>" in `dir`, ascending.
std::vector<int> numberedEntries(const std::string& dir, const std::string& prefix) {
    std::vector<int> numbers;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string digits = name.substr(prefix.size());
            // The limit of six digits keeps std::stoi within int. With prefix "ttyS", an entry
            // "ttySAC0" leaves "AC0" and is skipped.
            if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
                continue;
            numbers.push_back(std::stoi(digits));
        }
        closedir(d);
    }
    // readdir promises no order. Sorting numbers rather than names puts 2 before 10.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

SerialBackend& serialBackend() {
    static TermiosSerialBackend machinePorts;
    SerialBackend* installed = installedBackend.load();
    return installed ? *installed : machinePorts;
}

void setSerialBackend(SerialBackend* backend) { installedBackend.store(backend); }

std::vector<std::string> serialDeviceList() { return serialDeviceList("/dev", "/sys/class/tty"); }

std::vector<std::string> serialDeviceList(const std::string& devDir, const std::string& sysTtyDir) {
    std::vector<std::string> consoles;
    // The file may name several consoles separated by spaces: "tty0 ttyS0" keeps ttyS0 out of the
    // list.
    std::istringstream active(firstLine(sysTtyDir + "/console/active"));
    for (std::string name; active >> name;) consoles.push_back(name);
    auto isConsole = [&](const std::string& name) {
        return std::find(consoles.begin(), consoles.end(), name) != consoles.end();
    };

    std::vector<std::string> list;
    for (const auto& [prefix, builtIn] : {std::pair{"ttyS", true}, std::pair{"ttyUSB", false}, std::pair{"ttyACM", false}}) {
        for (int n : numberedEntries(devDir, prefix)) {
            const std::string name = prefix + std::to_string(n);
            if (isConsole(name)) continue;
            if (builtIn) {
                // Kernels create ttyS entries for ports that may not exist; type 0 (or no
                // type at all) means no UART answered there.
                const std::string type = firstLine(sysTtyDir + "/" + name + "/type");
                if (type.empty() || type == "0") continue;
            }
            list.push_back(devDir + "/" + name);
        }
    }
    return list;
}

} // namespace kv
