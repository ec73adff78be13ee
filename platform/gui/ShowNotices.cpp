/*
 * Turns an outcome's notices into OK boxes, in order, each answered before the next opens.
 */
#include "platform/gui/ShowNotices.h"

#include "platform/gui/MessageBox.h"

namespace kv {

void showNotices(const Window* owner, const Outcome& outcome) {
    for (const Notice& n : outcome.notices())
        messageBox(n.ownerless ? nullptr : owner, n.text, n.caption, MB_OK | (n.warning ? MB_ICONWARNING : 0u));
}

} // namespace kv
