// The one GUI application of the benchmark process, on Qt's offscreen platform unless a
// platform is chosen; it lives as long as the process.

#include "BenchGui.h"

#include "platform/gui/Application.h"

#include <cstdlib>

namespace kv::bench {

void ensureGuiApplication() {
    static kv::GuiApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "kv_bench";
        static char* argv[] = {name, nullptr};
        return new kv::GuiApplication(argc, argv);
    }();
    (void)application;
}

} // namespace kv::bench
