#pragma once
// The GUI application of the benchmark binary: one per process, made by the first
// benchmark that needs a window and never torn down under the runs.

#include <cstdlib>

#include "platform/gui/Application.h"

namespace kv::bench {

inline void ensureGuiApplication() {
    static kv::GuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "kv_bench";
        static char* argv[] = {name, nullptr};
        return new kv::GuiApplication(argc, argv);
    }();
    (void)app;
}

} // namespace kv::bench
