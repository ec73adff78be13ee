// Fuzz target: loading "Kalvendor.ini". Any bytes, any length, are written as the file and
// loaded; the live record must then be a valid record (size and version right), and saving
// it and loading it again must give the same bytes: whatever the file held, the program
// runs on, and keeps, a record it can use.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "settings/SettingsRecord.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Runs in a private temporary folder, made once per process.
void enterScratchFolder() {
    static bool entered = false;
    if (entered) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-fuzz-settings-XXXXXX";
    check(::mkdtemp(folder.data()) != nullptr);
    check(::chdir(folder.c_str()) == 0);
    entered = true;
}

void writeFile(const uint8_t* data, size_t size) {
    const int fd = ::open("Kalvendor.ini", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0);
    check(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterScratchFolder();
    writeFile(data, size);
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
