#pragma once
// What an operation of a lower layer has to tell the user: whether it succeeded, the
// message boxes it asks for (text and caption exactly as the user sees them), in the order
// they arose, and the status line the front panel shows from then on (empty: unchanged). Devices, threads and the link return these; the application shows them.

#include "platform/core/WinException.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// One message box with an OK button.
struct Notice {
    std::string text;
    std::string caption;
    bool warning = false;    // with the warning icon
    bool ownerless = false;  // a box of its own rather than one owned by the main window

    bool operator==(const Notice&) const = default;
};

class Outcome {
public:
    Outcome() = default;  // success, nothing to tell
    static Outcome failure() { return Outcome(false, {}); }
    static Outcome failure(Notice notice) { return Outcome(false, {std::move(notice)}); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::vector<Notice>& notices() const { return notices_; }
    const std::string& status() const { return status_; }

    // The panel's status line from now on.
    Outcome& setStatus(std::string text) {
        status_ = std::move(text);
        return *this;
    }

    // Marks the operation failed and adds `notice`.
    Outcome& fail(Notice notice) {
        ok_ = false;
        notices_.push_back(std::move(notice));
        return *this;
    }
    // Adds `notice` without marking the operation failed (it went on another way).
    Outcome& tell(Notice notice) {
        notices_.push_back(std::move(notice));
        return *this;
    }
    // Takes in what a step reported: its notices after ours, its failure as ours.
    Outcome& merge(const Outcome& step) {
        ok_ = ok_ && step.ok_;
        notices_.insert(notices_.end(), step.notices_.begin(), step.notices_.end());
        if (!step.status_.empty()) status_ = step.status_;
        return *this;
    }

private:
    Outcome(bool ok, std::vector<Notice> notices) : ok_(ok), notices_(std::move(notices)) {}
    bool ok_ = true;
    std::vector<Notice> notices_;
    std::string status_;
};

// The box of a creation that failed: "%s, Error %d" with the exception's text and code
// (or "Unknown" for an exception of another kind, `e` null), captioned "Exception", with
// the warning icon and no owner.
inline Notice exceptionNotice(const WinException* e) {
    Notice n;
    n.caption = "Exception";
    n.warning = true;
    n.ownerless = true;
    if (e == nullptr) {
        n.text = "Unknown";
        return n;
    }
    char text[300];
    std::snprintf(text, sizeof text, "%s, Error %d", e->message ? e->message : "", static_cast<int>(e->code));
    n.text = text;
    return n;
}

} // namespace kv
