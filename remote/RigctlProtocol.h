#pragma once
// The text protocol of hamlib's network rig daemon (rigctld), as hamlib 4.5's own client
// (`rigctl -m 2`) and the logging, tracking and scanning programs built on it speak it: one
// command per line, short ("f") or long ("\get_freq") names, answered plainly (values one per
// line, or "RPRT n" for a set) or, with a leading '+', ';', '|' or ',', in the extended form
// ("get_freq:<sep>Frequency: 7050000<sep>RPRT 0"). Errors are hamlib's negative error codes.
//
// Plain functions, no sockets and no threads: the server feeds it lines and sends what it
// returns. Everything a client sends is untrusted: lines are length-limited by the server,
// numbers are checked here, and no text of a client is ever used as a format.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote/RigState.h"

namespace kv::rigctl {

// hamlib's error codes (as answered, negated: "RPRT -11").
inline constexpr int kOk = 0;
inline constexpr int kInvalid = 1;         // RIG_EINVAL: a bad or missing argument
inline constexpr int kNotImplemented = 4;  // RIG_ENIMPL: a command we do not know
inline constexpr int kTimeout = 5;         // RIG_ETIMEOUT: the receiver did not answer in time
inline constexpr int kNotAvailable = 11;   // RIG_ENAVAIL: the receiver cannot do it
inline constexpr int kInvalidVfo = 16;     // RIG_EVFO

// The receiver's tuning range.
inline constexpr int64_t kMinFrequencyHz = 9000;
inline constexpr int64_t kMaxFrequencyHz = 30000000;

// Longest line a client may send; a longer one closes the connection.
inline constexpr size_t kMaxLineBytes = 256;

// Protocol mode name of one of our modes (DRM has none: it is reported as "AM").
std::string_view modeName(int mode);
// Our mode for a protocol mode name; nullopt for one we cannot demodulate (DRM cannot be set).
std::optional<int> modeFromName(std::string_view name);

// What to do with one line.
struct Step {
    std::string reply;                   // to send at once (empty while a set is pending)
    std::optional<RigRequest> request;   // a set to carry out first; then call finishSet
    bool close = false;                  // close the connection after sending the reply
    // The line asks for the signal level, and the newest one was measured before the
    // receiver's last change: ask again with a newer state (or once it is overdue).
    bool waitForMeasurement = false;
};

// One parsed line waiting for its set to finish.
struct PendingSet {
    std::string echo;   // the command name and arguments, for the extended reply
    char separator = 0; // 0 for the plain form
};

// Interprets one line (without its newline) against the newest receiver state. When the
// step carries a request, `pending` is filled and the reply comes from finishSet. With
// `measurementOverdue`, a level measured before the last change is answered as it is.
Step interpret(std::string_view line, const RigState& state, PendingSet& pending,
               bool measurementOverdue = false);

// The reply to a set, once the receiver answered with `result` (0 or a negative code).
std::string finishSet(const PendingSet& pending, int result);

} // namespace kv::rigctl
