// Fuzz target: a memory channel file, as ReadMem. recalls it and as the memory menus label
// it. Any bytes, any length: the live record must stay a valid record whatever the file
// held, and the menu label must be a short text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "settings/MemoryChannels.h"
#include "settings/SettingsRecord.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::string& scratchFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-fuzz-memory-XXXXXX";
        check(::mkdtemp(folder.data()) != nullptr);
        return folder + "/radiomem03.ini";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchFile();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0);
    check(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
    ::close(fd);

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
