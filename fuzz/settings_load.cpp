// Fuzz target: loading "Kalvendor.ini". Any bytes, any length, are written as the file and
// loaded; the live record must then be a valid record (size and version right), and saving
// it and loading it again must give the same bytes: whatever the file held, the program
// runs on, and keeps, a record it can use.

#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "settings/SettingsRecord.h"

using kv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::scratchFolder("settings", true);
    kv::fuzz::writeInput("Kalvendor.ini", data, size);
    std::memset(&kv::settings, 0, sizeof kv::settings);
    kv::loadSettings();
    check(kv::settings.recordSize == 936 && kv::settings.version == 115);

    kv::SettingsRecord loaded;
    std::memcpy(&loaded, &kv::settings, sizeof loaded);
    kv::saveSettings();
    std::memset(&kv::settings, 0, sizeof kv::settings);
    check(kv::loadSettings());
    check(std::memcmp(&loaded, &kv::settings, sizeof loaded) == 0);
    return 0;
}
