#pragma once
// The one GUI application of the benchmark process (BenchGui.cpp).

namespace kv::bench {

void ensureGuiApplication();

} // namespace kv::bench
