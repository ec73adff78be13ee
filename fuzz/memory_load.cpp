// Fuzz target: a memory channel file, as ReadMem. recalls it and as the memory menus label
// it. Any bytes, any length: the live record must stay a valid record whatever the file
// held, and the menu label must be a short text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzSupport.h"
#include "settings/MemoryChannels.h"
#include "settings/SettingsRecord.h"

using kv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = kv::fuzz::scratchFolder("memory", false) + "/radiomem03.ini";
    kv::fuzz::writeInput(path, data, size);

    kv::SettingsRecord live;
    kv::setDefaults(live);
    const kv::MemoryRead read = kv::readMemoryFile(path, live);
    check(live.recordSize == 936 && live.version == 115);
    if (read != kv::MemoryRead::Loaded) {
        kv::SettingsRecord untouched;
        kv::setDefaults(untouched);
        check(std::memcmp(&live, &untouched, sizeof live) == 0);
    }
    if (const auto label = kv::memoryLabelForFile(3, path)) check(label->size() < 64);
    return 0;
}
