#pragma once
// What the fuzz targets share: a check that ends the run (so that libFuzzer keeps the input),
// a private scratch folder made once per process, and writing an input as a file there.

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kv::fuzz {

inline void check(bool condition) {
    if (!condition) std::abort();
}

// A fresh folder under $TMPDIR (or /tmp) named after `name`, made on the first call; the
// process works in it from then on when `enter` is set.
inline const std::string& scratchFolder(const char* name, bool enter) {
    static const std::string folder = [&] {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-fuzz-" + name + "-XXXXXX";
        check(::mkdtemp(path.data()) != nullptr);
        if (enter) check(::chdir(path.c_str()) == 0);
        return path;
    }();
    return folder;
}

// Writes the input as the file `path`, replacing what was there.
inline void writeInput(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0);
    check(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
    ::close(fd);
}

} // namespace kv::fuzz
