#pragma once
// Helpers for the dialogs' controls: reading numbers typed into edits the way the C
// library's "%d" and "%f" read them, showing numbers with printf formats, and drop-down
// lists whose entries stand for integer values. Numbers are read and written with the
// point as decimal separator whatever the user's locale, as the settings texts expect.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class Dialog;

// "%d": leading white space, an optional sign, digits; the rest of the text is ignored.
// Nothing when no digit comes first or the number does not fit 32 bits.
std::optional<int32_t> scanInt(std::string_view text);
// "%f" into single precision: leading white space, a decimal or hexadecimal number, "inf"
// or "nan"; the rest of the text is ignored. Nothing when no number comes first.
std::optional<float> scanFloat(std::string_view text);

// printf formatting of one value, e.g. formatValue(" %1.4f", 1.0) gives " 1.0000".
std::string formatValue(const char* format, int value);
std::string formatValue(const char* format, double value);

// The edit's text read as above into `value`; false (and `value` unchanged) when it does
// not hold a number, for readFloat also when the number is not finite (a typed "nan",
// "inf", or a value beyond single precision such as 1e308).
bool readInt(const Dialog& dialog, int id, int32_t& value);
bool readFloat(const Dialog& dialog, int id, float& value);
// Shows `value` in the control with a printf format.
void showValue(Dialog& dialog, int id, const char* format, int value);
void showValue(Dialog& dialog, int id, const char* format, double value);

// A drop-down list whose entries each stand for an integer value (a port number, a rate).
// It holds at most kMaxValues entries; adding one more reports an assertion failure and
// ends the program.
class ValueList {
public:
    static constexpr int kMaxValues = 31;

    ValueList(Dialog& dialog, int id) : dialog_(dialog), id_(id) {}

    // Adds an entry with `text` standing for `value`.
    void add(std::string_view text, int value);
    int size() const { return count_; }
    // Selects the first entry standing for `value`; false (selection unchanged) if none.
    bool selectValue(int value);
    // The value of the selected entry, or `fallback` when nothing is selected.
    int selectedValue(int fallback) const;
    int valueAt(int index) const { return index >= 0 && index < count_ ? values_[index] : 0; }

private:
    Dialog& dialog_;
    int id_;
    int values_[kMaxValues] = {};
    int count_ = 0;
};

} // namespace kv
