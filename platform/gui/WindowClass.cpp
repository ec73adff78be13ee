/*
 * Keeps the process-wide table of window classes in a mutex-guarded list, where a name occurs at
 * most once and a lookup hands out a pointer to the entry itself.
 */
#include "platform/gui/WindowClass.h"

#include <cerrno>
#include <list>
#include <mutex>

namespace kv {

namespace {

std::mutex classLock;
// A list keeps the address of every registered class stable.
std::list<WindowClass> classes;

} // namespace

bool registerWindowClass(const WindowClass& windowClass) {
    std::lock_guard lock(classLock);
    for (const WindowClass& c : classes) {
        if (c.name == windowClass.name) {
            errno = EEXIST;
            return false;
        }
    }
    classes.push_back(windowClass);
    return true;
}

bool unregisterWindowClass(std::string_view name) {
    std::lock_guard lock(classLock);
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->name == name) {
            classes.erase(it);
            return true;
        }
    }
    errno = ENOENT;
    return false;
}

// The pointer refers to the list's own entry and outlives the lock, so it holds until that name is
// unregistered; changes to other classes leave it valid.
const WindowClass* findWindowClass(std::string_view name) {
    std::lock_guard lock(classLock);
    for (const WindowClass& c : classes)
        if (c.name == name) return &c;
    return nullptr;
}

} // namespace kv
