#pragma once
// What a setter of the receiver object did with a value: applied it as asked, applied it
// adjusted to the receiver's rule (a tuned frequency beyond 30 MHz is tuned to 30 MHz), or
// refused it and kept what it had. `value` is what the receiver holds after the call;
// `rule` names the rule that adjusted or refused the value, as a user reads it.

#include <string>

namespace kv {

enum class SetStatus { Applied, Adjusted, Refused };

template <class T>
struct SetResult {
    SetStatus status = SetStatus::Applied;
    T value{};
    std::string rule;

    bool applied() const { return status != SetStatus::Refused; }
};

} // namespace kv
