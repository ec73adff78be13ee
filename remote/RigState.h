#pragma once
// What the network rig-control server knows of the receiver, and what it may ask of it.
// Plain data: the GUI thread publishes a RigState whenever the receiver changes; the server
// thread reads the newest copy to answer every "get" without waiting on the GUI thread, and
// hands every "set" to the GUI thread as a RigRequest.

#include <cstdint>
#include <functional>

namespace kv {

// The receiver's demodulation mode indices (the settings field `mode`).
struct RigState {
    int64_t frequencyHz = 0;     // the tuned (listening) frequency
    int32_t mode = 2;            // 0 FM ... 9 AMs
    int32_t passbandHz = 0;      // width of the pass band
    int32_t strengthDb = -54;    // the S-meter's level relative to S9 (S9 = 0 dB)
    double volume = 0.0;         // AF level 0 .. 1
    int32_t attenuatorDb = 0;    // 0, 10 or 20
    int32_t ifGainDb = 0;        // the receiver's IF gain setting
    // The generation of the receiver parameters in use, and the one `strengthDb` was
    // measured under: while the second is older, the level is that of what was received
    // before the last change.
    uint32_t paramsGeneration = 0;
    uint32_t strengthGeneration = 0;
    bool levelsArriving = false; // new levels keep coming (the capture runs): worth waiting for
};

// One change the server asks of the receiver.
struct RigRequest {
    enum class Kind { Frequency, Mode, Volume, Attenuator };
    Kind kind = Kind::Frequency;
    int64_t frequencyHz = 0;     // Frequency
    int32_t mode = 0;            // Mode: our mode index
    int32_t passbandHz = 0;      // Mode: 0 keeps the mode's default, -1 keeps the current width
    double volume = 0.0;         // Volume: 0 .. 1
    int32_t attenuatorDb = 0;    // Attenuator: 0, 10 or 20
};

// The receiver as the server sees it. `state` is called from the server thread and must
// not wait on another thread for long (a short copy under a lock is fine). `apply` is
// called from the server thread; it posts the request to the thread that owns the receiver
// and returns at once; `done` is called later, from any thread, with 0 or a negative
// rig-control error code. `done` may be called after the server gave up waiting.
class RigControl {
public:
    virtual ~RigControl() = default;
    virtual RigState state() const = 0;
    virtual void apply(const RigRequest& request, std::function<void(int result)> done) = 0;
};

} // namespace kv
