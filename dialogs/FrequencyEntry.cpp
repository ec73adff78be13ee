#include "dialogs/FrequencyEntry.h"
#include "dialogs/FrequencyTuning.h"

#include "platform/dialog/Dialog.h"
#include "platform/dialog/KeyHook.h"
#include "platform/gui/VirtualKeys.h"
#include "platform/gui/Window.h"
#include "resources/dialogs/InputFreq.h"

#include <memory>
#include <string>

namespace kv {

namespace {

class FrequencyEntry final : public Dialog {
public:
    FrequencyEntry(FrontPanel& panel, const Window* owner) : panel_(&panel), owner_(owner) {}
    ~FrequencyEntry() override { destroy(); }

    void setPanel(FrontPanel& panel) { panel_ = &panel; }
    // Characters typed elsewhere (the key that opened the keypad) go into the field.
    void type(std::string_view typed) {
        if (typed.empty()) return;
        setText(kInputFreqEdit, text(kInputFreqEdit) + std::string(typed));
        keepEditFocus();
    }

protected:
    bool onInitDialog() override {
        setFocus(kInputFreqEdit);
        setText(kInputFreqEdit, "");
        selectText(kInputFreqEdit);
        hook_ = installKeyHook([this](int key) { return isActive() && answerKey(handle(), key); });
        placeNearOwnerCorner();
        return true;
    }

    void onDestroy() override {
        removeKeyHook(hook_);
        hook_ = kNoKeyHook;
    }

    void onCommand(int id, int /*code*/) override {
        if (id >= kInputFreqDigit0 && id <= kInputFreqDigit0 + 9) {
            append(static_cast<char>('0' + (id - kInputFreqDigit0)));
        } else if (id == kInputFreqPoint) {
            append('.');
        } else if (id == kInputFreqBack) {
            std::string text = this->text(kInputFreqEdit);
            if (!text.empty()) text.pop_back();
            setText(kInputFreqEdit, text);
        } else if (id == kInputFreqClear) {
            setText(kInputFreqEdit, "");
        } else if (id == kInputFreqTune) {
            tuneTo(*panel_, text(kInputFreqEdit));
        } else if (id == kInputFreqCancel) {
            destroy();
            return;
        } else {
            return;
        }
        keepEditFocus();
    }

    void onMessage(int message, intptr_t key) override {
        if (message != kFrequencyKeyMessage) return;
        if (key == VK_RETURN) tuneTo(*panel_, text(kInputFreqEdit));
        destroy();
    }

private:
    // While the keypad is the active window, Enter and Escape go to it as its private
    // message, Delete as "CE"; the keys are used up here, so that no default button or the
    // edit acts on them a second time. In any other window they do what they do there.
    static bool answerKey(DialogHandle dialog, int key) {
        if (key == VK_RETURN || key == VK_ESCAPE) {
            postDialogMessage(dialog, kFrequencyKeyMessage, key);
            return true;
        }
        if (key == VK_DELETE) {
            postDialogCommand(dialog, kInputFreqClear);
            return true;
        }
        return false;
    }

    // Near the lower right corner of the owner (of the screen when there is none).
    void placeNearOwnerCorner();

    void append(char c) { setText(kInputFreqEdit, text(kInputFreqEdit) + c); }

    void keepEditFocus() {
        setFocus(kInputFreqEdit);
        // The caret goes to the end of the text, after what was just added.
        int length = static_cast<int>(text(kInputFreqEdit).size());
        selectText(kInputFreqEdit, length, length);
    }

    FrontPanel* panel_;
    const Window* owner_;
    KeyHookId hook_ = kNoKeyHook;
};

std::unique_ptr<FrequencyEntry> openEntry;

void FrequencyEntry::placeNearOwnerCorner() {
    Rect area = owner_ ? owner_->windowRect() : screenRect();
    Rect own = windowRect();
    int x = static_cast<int>(area.right - 1.08 * own.width());
    int y = static_cast<int>(area.bottom - 1.2 * own.height());
    moveTo(x, y);
}

} // namespace

Dialog* openFrequencyEntry(GuiApplication* /*instance*/, const DialogTemplate& dialogTemplate,
                           const Window* owner, FrontPanel& panel, std::string_view typed) {
    if (openEntry && !openEntry->exists()) openEntry.reset();
    if (!openEntry) {
        auto entry = std::make_unique<FrequencyEntry>(panel, owner);
        if (!entry->create(dialogTemplate, owner)) return nullptr;
        openEntry = std::move(entry);
    }
    openEntry->setPanel(panel);
    openEntry->bringToFront();
    openEntry->type(typed);
    return openEntry.get();
}

void closeFrequencyEntry() { openEntry.reset(); }

Dialog* frequencyEntryDialog() {
    return openEntry && openEntry->exists() ? openEntry.get() : nullptr;
}

} // namespace kv
