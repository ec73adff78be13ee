/*
 * Decides what each message from one listener does. handle parses it and insists on the hello
 * first, then apply sets the listener's own receiver, hands a shared command back to the caller,
 * or asks for the connection to be closed. Malformed messages and failed hellos close; a value the
 * receiver turns down is answered with the rule it broke, and the session goes on.
 */
#include "web/ListenerSession.h"

#include "receiver/Receiver.h"

namespace kv::web {

namespace {

using Status = ListenerSession::Outcome::Status;

ListenerSession::Outcome closing(std::string why) {
    return {Status::Close, "{\"type\":\"closed\",\"reason\":" + jsonQuote(why) + "}", std::nullopt};
}

template <class T>
ListenerSession::Outcome answer(const Command& c, const SetResult<T>& r) {
    if (r.applied()) return {Status::Applied, {}, std::nullopt};
    return {Status::Refused,
            "{\"type\":\"refused\",\"cmd\":" + jsonQuote(commandName(c.kind)) + ",\"rule\":" + jsonQuote(r.rule) + "}",
            std::nullopt};
}

} // namespace

bool sameSecret(std::string_view a, std::string_view b) {
    // The loop runs through all of a even after a mismatch, so its length depends on a and not on
    // where the two differ. A difference in size is noted at the start, as "ab" against "abc"
    // would otherwise show none.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    return diff == 0;
}

ListenerSession::ListenerSession(Receiver& receiver, const Access& access) : receiver_(receiver), access_(access) {}

ListenerSession::Outcome ListenerSession::handle(std::string_view message, int32_t sharedCentreHz) {
    const Parsed parsed = parseCommand(message);
    if (!parsed.command) return closing(parsed.error);
    const Command& c = *parsed.command;
    if (!welcomed_ && c.kind != Command::Kind::Hello) return closing("the first message is the hello");
    return apply(c, sharedCentreHz);
}

ListenerSession::Outcome ListenerSession::apply(const Command& c, int32_t sharedCentreHz) {
    if (isShared(c.kind)) {
        if (!operator_)
            return {Status::Refused,
                    "{\"type\":\"refused\",\"cmd\":" + jsonQuote(commandName(c.kind)) +
                        ",\"rule\":\"only the operator changes what every listener shares\"}",
                    std::nullopt};
        // Nothing is changed here: the command itself travels in the outcome for the caller to
        // carry out.
        return {Status::Applied, {}, c};
    }
    switch (c.kind) {
    case Command::Kind::Hello:
        if (welcomed_) return closing("the hello comes once");
        if (!access_.listenerPassword.empty() && !sameSecret(c.password, access_.listenerPassword))
            return closing("wrong password");
        welcomed_ = true;
        // Two empty tokens would compare equal, so both are tested first; with no token configured
        // nobody becomes operator.
        operator_ = !access_.operatorToken.empty() && !c.token.empty() && sameSecret(c.token, access_.operatorToken);
        codec_ = c.codec;
        return {Status::Applied, std::string("{\"type\":\"welcome\",\"operator\":") + (operator_ ? "true" : "false") + "}",
                std::nullopt};
    case Command::Kind::Tune: return answer(c, receiver_.setFixedBandTuning(c.hz, sharedCentreHz));
    case Command::Kind::Mode: {
        const SetResult<int32_t> r = receiver_.setMode(c.value);
        // Set only once the receiver took the mode, so a refused change leaves the stereo choice
        // as it was.
        if (r.applied()) stereo_ = c.on;
        return answer(c, r);
    }
    case Command::Kind::Passband: return answer(c, receiver_.setPassband(c.upperHz, c.lowerHz));
    case Command::Kind::Agc: return answer(c, receiver_.setAgcMode(c.value));
    case Command::Kind::NoiseReduction: return answer(c, receiver_.setNoiseReduction(c.on));
    case Command::Kind::Step: return answer(c, receiver_.setTuningStepHz(static_cast<int32_t>(c.hz)));
    case Command::Kind::Waterfall: waterfallWidth_ = c.value; return {};
    default: return {};
    }
}

} // namespace kv::web
