#pragma once
// One running copy per user. The running program holds an advisory lock on a file in the
// user's runtime folder ($XDG_RUNTIME_DIR, or per-uid names in the temp folder when that
// is not set) for its whole life, and owns a local socket endpoint beside it. A second
// start finds the lock held, asks the running copy through the endpoint to come to the
// front and leaves, also when the running copy is too busy to answer. When no copy holds
// the lock, an endpoint left behind by one that crashed is removed and claimed afresh.

#include <memory>
#include <string>

namespace kv {

class Window;

class InstanceEndpoint {
public:
    enum class Claim {
        first,            // this process owns the endpoint now
        anotherRunning,   // a running copy was asked to come to the front
        unavailable,      // no endpoint could be set up; run without one
    };

    // `name` names the endpoint, e.g. the main window class.
    explicit InstanceEndpoint(const std::string& name);
    ~InstanceEndpoint();
    InstanceEndpoint(const InstanceEndpoint&) = delete;
    InstanceEndpoint& operator=(const InstanceEndpoint&) = delete;

    Claim claim();
    // From now on, requests to come to the front go to `window` (one that arrived before
    // is applied now). nullptr detaches.
    void attach(Window* window);
    // Gives the endpoint up (a later start then runs).
    void release();

    const std::string& path() const { return path_; }

private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

// The endpoint path for `name` in the current environment.
std::string instanceEndpointPath(const std::string& name);

} // namespace kv
