// Fuzz target: "Kalvendor-extra.ini", as the program reads it at start and writes it at
// exit. Any bytes, any length: the file read back is the input (up to the size limit); one
// save and load bring it to a text that further saves and loads keep byte for byte, with
// the same values and the same damaged lines; typed reads stay in their ranges; a value
// set survives the round trip.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "settings/ExtraSettings.h"
#include "settings/FileHelpers.h"

using kv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = kv::fuzz::scratchFolder("extra", false) + "/Kalvendor-extra.ini";
    kv::fuzz::writeInput(path, data, size);
    std::string read;
    const kv::SmallFileRead result = kv::readSmallFile(path.c_str(), kv::kExtraSettingsLimit, read);
    if (size > kv::kExtraSettingsLimit) {
        check(result == kv::SmallFileRead::tooLarge && read.empty());
        return 0;
    }
    check(result == kv::SmallFileRead::read && read == std::string(reinterpret_cast<const char*>(data), size));

    kv::ExtraSettings first;
    std::vector<std::string> problems;
    first.parse(read, problems);
    const std::string saved = first.text();
    const size_t damaged = problems.size();

    kv::ExtraSettings second;
    problems.clear();
    second.parse(saved, problems);
    check(second.text() == saved);
    check(problems.size() == damaged);

    // The values the program reads, in their ranges whatever the text held.
    const char* keys[] = {"nr.enabled", "nr.strength", "udp.enabled", "udp.host", "udp.port", "udp.channels", "remote.port"};
    for (const char* key : keys) {
        check(second.get(key) == first.get(key));
        check(second.contains(key) == first.contains(key));
    }
    problems.clear();
    second.getBool("nr.enabled", false, problems);
    const double strength = second.getDouble("nr.strength", 0.5, 0.0, 1.0, problems);
    check(strength >= 0.0 && strength <= 1.0);
    const int64_t port = second.getInt("udp.port", 7355, 1, 65535, problems);
    check(port >= 1 && port <= 65535);

    // A value the program sets comes back from the saved text, and nothing else changes.
    second.setInt("udp.port", 4321);
    second.setDouble("nr.strength", 0.25);
    kv::ExtraSettings third;
    problems.clear();
    third.parse(second.text(), problems);
    check(third.get("udp.port") == "4321" && third.get("nr.strength") == "0.25");
    check(third.get("udp.host") == first.get("udp.host"));
    check(problems.size() == damaged);
    return 0;
}
