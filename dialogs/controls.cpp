#include "dialogs/controls.h"

#include "platform/dialog/Dialog.h"
#include "platform/gui/MessageBox.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <locale.h>

namespace kv {

namespace {

// Runs `work` with the "C" locale for this thread only, so that the point is the decimal
// separator (the GUI toolkit switches the process to the user's locale at start).
template <class Work>
auto inCLocale(Work work) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = uselocale(cLocale);
    auto result = work();
    uselocale(previous);
    return result;
}

} // namespace

std::optional<int32_t> scanInt(std::string_view text) {
    std::string copy(text);
    return inCLocale([&]() -> std::optional<int32_t> {
        // Read as long long, so that a number too large for 32 bits is known as such instead
        // of being left to the library's undefined overflow.
        long long value = 0;
        errno = 0;
        if (std::sscanf(copy.c_str(), "%lld", &value) != 1 || errno == ERANGE) return std::nullopt;
        if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
        return static_cast<int32_t>(value);
    });
}

std::optional<float> scanFloat(std::string_view text) {
    std::string copy(text);
    return inCLocale([&]() -> std::optional<float> {
        float value = 0.0f;
        if (std::sscanf(copy.c_str(), "%f", &value) != 1) return std::nullopt;
        return value;
    });
}

std::string formatValue(const char* format, int value) {
    return inCLocale([&] {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    });
}

std::string formatValue(const char* format, double value) {
    return inCLocale([&] {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    });
}

bool readInt(const Dialog& dialog, int id, int32_t& value) {
    auto read = scanInt(dialog.text(id));
    if (read) value = *read;
    return read.has_value();
}

bool readFloat(const Dialog& dialog, int id, float& value) {
    auto read = scanFloat(dialog.text(id));
    // "nan", "inf" or a number beyond single precision ("1e308") is no value to keep.
    if (!read || !std::isfinite(*read)) return false;
    value = *read;
    return true;
}

void showValue(Dialog& dialog, int id, const char* format, int value) {
    dialog.setText(id, formatValue(format, value));
}

void showValue(Dialog& dialog, int id, const char* format, double value) {
    dialog.setText(id, formatValue(format, value));
}

void ValueList::add(std::string_view text, int value) {
    // The user sees the assertion as this file's developers wrote it.
    if (!(count_ < kMaxValues)) reportAssertion("_cPos < MAX_POS", "controls", 106);
    dialog_.addString(id_, text);
    values_[count_++] = value;
}

bool ValueList::selectValue(int value) {
    for (int i = 0; i < count_; ++i) {
        if (values_[i] == value) {
            dialog_.select(id_, i);
            return true;
        }
    }
    return false;
}

int ValueList::selectedValue(int fallback) const {
    int index = dialog_.selection(id_);
    return index >= 0 && index < count_ ? values_[index] : fallback;
}

} // namespace kv
