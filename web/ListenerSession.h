#pragma once
// One listener's side of the conversation: its messages applied to its own receiver
// object, by the receiver's rules, and its page's choices (codec, waterfall width, stereo).
// The first message is the hello; with a listener password set it must carry it. Commands
// that change what everyone shares are passed on only with the operator token, for the
// program's receiver to apply on its own thread. A malformed message, a wrong password or
// anything before the hello ends the connection; a value the receiver refuses is answered
// and the connection stays.
//
// Plain C++; one thread (the web server's) owns a session.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/ListenerProtocol.h"

namespace kv {
class Receiver;
}

namespace kv::web {

struct Access {
    std::string listenerPassword;  // empty: anyone may listen
    std::string operatorToken;     // empty: nobody may change what is shared
};

// True when the two texts are equal, in a time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b);

class ListenerSession {
public:
    ListenerSession(Receiver& receiver, const Access& access);

    struct Outcome {
        enum class Status { Applied, Refused, Close };
        Status status = Status::Applied;
        std::string reply;               // a JSON text for the page (may be empty)
        std::optional<Command> forward;  // a shared change for the program's receiver
    };
    // One text message from the page. `sharedCentreHz` is the centre of the capture the
    // listener hears, which its tuning must stay inside.
    Outcome handle(std::string_view message, int32_t sharedCentreHz);

    bool welcomed() const { return welcomed_; }
    bool isOperator() const { return operator_; }
    Codec codec() const { return codec_; }
    bool stereo() const { return stereo_; }
    int32_t waterfallWidth() const { return waterfallWidth_; }

private:
    Outcome apply(const Command& c, int32_t sharedCentreHz);

    Receiver& receiver_;
    const Access& access_;
    bool welcomed_ = false;
    bool operator_ = false;
    Codec codec_ = Codec::Opus;
    bool stereo_ = false;
    int32_t waterfallWidth_ = 1024;
};

} // namespace kv::web
