#pragma once
// A broken invariant found on any thread, reported without waiting for another thread.
// The box it asks for ("\"%s\" in file %s, line %d", captioned "Assertion Failed") goes
// to the reporter the application installed, which must return at once: the GUI's posts
// it to its own thread, which shows it and ends the process with exit code -1. Without a
// reporter (a program without a GUI) the text goes to standard error and the process ends
// at once with that code. The caller carries on as best it can until the end comes.

#include "platform/core/Outcome.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace kv {

using AssertionReporter = void (*)(const Notice& box);

inline std::atomic<AssertionReporter>& installedAssertionReporter() {
    static std::atomic<AssertionReporter> reporter{nullptr};
    return reporter;
}

// Installs (or, with nullptr, removes) the reporter.
inline void setAssertionReporter(AssertionReporter reporter) { installedAssertionReporter().store(reporter); }

inline Notice assertionNotice(const char* expression, const char* file, int line) {
    char text[1024];
    std::snprintf(text, sizeof text, "\"%s\" in file %s, line %d", expression, file, line);
    return Notice{text, "Assertion Failed", true, true};
}

inline void postAssertion(const char* expression, const char* file, int line) {
    const Notice box = assertionNotice(expression, file, line);
    if (AssertionReporter reporter = installedAssertionReporter().load()) {
        reporter(box);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
    ::_exit(-1);
}

} // namespace kv
