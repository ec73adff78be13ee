#pragma once
// Message boxes answered with OK, their texts written down, for tests that check that a
// run showed none (or which).

#include "platform/gui/MessageBox.h"

#include <string>
#include <vector>

namespace kv::test {

inline void recordMessageBoxTexts(std::vector<std::string>& texts) {
    setMessageBoxResponder([&texts](const MessageBoxRequest& r) {
        texts.push_back(r.text);
        return int(IDOK);
    });
}

} // namespace kv::test
