#include "app/WorkingFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) return account->pw_dir;
    return {};
}

// mkdir -p with mode 0700 for every folder it creates; existing folders are kept as they are.
bool makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

WorkingFolderResult refused(const std::string& folder, const std::string& why) {
    return {false, "Cannot use the data folder " + folder + ": " + why};
}

} // namespace

std::string dataFolderPath() {
    // Relative values of XDG_DATA_HOME are invalid and ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return std::string(data) + "/kalvendor";
    const std::string home = homeFolder();
    if (home.empty()) return {};
    return home + "/.local/share/kalvendor";
}

bool currentFolderIsHome() {
    const std::string home = homeFolder();
    struct stat here {}, there {};
    if (home.empty() || ::stat(".", &here) != 0 || ::stat(home.c_str(), &there) != 0) return false;
    return here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

WorkingFolderResult enterDataFolder() {
    const std::string folder = dataFolderPath();
    if (folder.empty()) return {false, "Cannot find the data folder: neither XDG_DATA_HOME nor HOME is set"};
    if (!makeFolders(folder)) return refused(folder, std::strerror(errno));
    // Opened without following a final symbolic link, then checked and entered through the
    // same descriptor, so nothing can be swapped in between the check and the change.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        struct stat link {};
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return refused(folder, "it is a symbolic link");
        if (openError == ENOTDIR) return refused(folder, "it is not a folder");
        return refused(folder, std::strerror(openError));
    }
    struct stat info {};
    WorkingFolderResult result;
    if (::fstat(fd, &info) != 0) result = refused(folder, std::strerror(errno));
    else if (info.st_uid != ::geteuid()) result = refused(folder, "it belongs to another user");
    else if (::fchdir(fd) != 0) result = refused(folder, std::strerror(errno));
    ::close(fd);
    return result;
}

WorkingFolderResult chooseWorkingFolder(bool dataFolderAsked) {
    if (dataFolderAsked || currentFolderIsHome()) return enterDataFolder();
    return {};
}

} // namespace kv
