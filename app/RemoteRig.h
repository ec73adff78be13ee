#pragma once
// The running program as the network rig-control server sees it (remote/RigctlServer.h).
// The GUI thread publishes the receiver's state after every change and on every timer
// tick; the server thread reads the newest copy to answer a "get". A "set" is posted to
// the GUI thread and carried out there through the same paths as the keypad, the mode
// buttons, the volume slider and the attenuator button, then answered.
//
// Lock: `lock_` guards only the published state, for a copy; it is a leaf (nothing else is
// taken under it, and nobody waits while holding it).

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "remote/RigState.h"

namespace kv {

struct ReceiverState;
class MainController;

// The command line's choice: serve rig control, on which address and port.
struct RemoteOptions {
    bool enabled = false;
    int port = 4532;
    bool portGiven = false;  // false: the port saved as "remote.port" in Kalvendor-extra.ini, else 4532
    std::string bindAddress = "127.0.0.1";
};
// Set by main from the command line before the main window is made.
extern RemoteOptions remoteOptions;

class RemoteRig final : public RigControl {
public:
    explicit RemoteRig(MainController& controller);  // GUI thread

    // GUI thread: the state the server answers from now on.
    void publish(const RigState& state);

    RigState state() const override;
    void apply(const RigRequest& request, std::function<void(int result)> done) override;

private:
    MainController& controller_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // posted sets check it
    mutable std::mutex lock_;
    RigState state_;
};

// The receiver's state as the server reports it, with the level the S-meter shows
// (0 .. 110, S9 at 54).
RigState rigStateOf(const ReceiverState& receiver, int sMeterLevel);

// GUI thread: carries out one set as the panel or keypad does; 0, or a negative
// rig-control error code.
int applyRigRequest(MainController& controller, const RigRequest& request);

} // namespace kv
