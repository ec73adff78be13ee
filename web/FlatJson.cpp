/*
 * Parses one flat JSON object in a single pass from left to right. parseFlatObject drives a
 * Reader, whose position only moves forward, and alternates between keys and values until no comma
 * follows. A failing step writes its reason into the result's error string and parsing stops
 * there. The object is handed over only after the whole text has been accepted, so a caller can
 * test the object alone.
 */
#include "web/FlatJson.h"

#include <charconv>
#include <cmath>

namespace kv::web {

const JsonValue* FlatObject::find(std::string_view key) const {
    for (const JsonField& f : fields)
        if (f.key == key) return &f.value;
    return nullptr;
}

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    void skipSpace() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }
    // Skips spaces first and consumes the character only on a match, so a failed take can be
    // followed by a try for another one.
    bool take(char c) {
        skipSpace();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipSpace();
        return at_ == s_.size();
    }
    char peek() {
        skipSpace();
        return at_ < s_.size() ? s_[at_] : '\0';
    }

    // A string after its opening quote; control characters and \u escapes beyond ASCII
    // are refused (no message needs them).
    bool string(std::string& out, std::string& error) {
        if (!take('"')) return fail(error, "a string was expected");
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail(error, "a control character in a string");
            char decoded = c;
            if (c == '\\') {
                // A backslash as the last byte leaves the loop and is reported as a string that is
                // not closed.
                if (at_ >= s_.size()) break;
                switch (s_[at_++]) {
                case '"': decoded = '"'; break;
                case '\\': decoded = '\\'; break;
                case '/': decoded = '/'; break;
                case 'n': decoded = '\n'; break;
                case 't': decoded = '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (at_ + 4 > s_.size()) return fail(error, "a short \\u escape");
                    const auto [end, ec] = std::from_chars(s_.data() + at_, s_.data() + at_ + 4, code, 16);
                    if (ec != std::errc() || end != s_.data() + at_ + 4 || code < 0x20 || code > 0x7e)
                        return fail(error, "only printable ASCII may be escaped");
                    at_ += 4;
                    decoded = static_cast<char>(code);
                    break;
                }
                default: return fail(error, "an unknown escape in a string");
                }
            }
            // Counts decoded bytes before adding one, so 128 are accepted and the next one fails.
            if (out.size() >= kMaxJsonString) return fail(error, "a string is too long");
            out.push_back(decoded);
        }
        return fail(error, "a string is not closed");
    }

    bool value(JsonValue& out, std::string& error) {
        // peek also moves past spaces, which the substr calls and the number parser below rely on,
        // as they start exactly at at_.
        const char c = peek();
        if (c == '"') {
            std::string text;
            if (!string(text, error)) return false;
            out = std::move(text);
            return true;
        }
        if (s_.substr(at_, 4) == "true") {
            at_ += 4;
            out = true;
            return true;
        }
        if (s_.substr(at_, 5) == "false") {
            at_ += 5;
            out = false;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            double number = 0;
            const auto [end, ec] = std::from_chars(s_.data() + at_, s_.data() + s_.size(), number);
            // A leading minus lets from_chars read -inf or -nan as well, so the finite test is
            // needed beside the error code, which catches 1e999.
            if (ec != std::errc() || !std::isfinite(number)) return fail(error, "a number out of range");
            at_ = static_cast<std::size_t>(end - s_.data());
            out = number;
            return true;
        }
        return fail(error, "a value must be a string, a number, true or false");
    }

private:
    static bool fail(std::string& error, const char* why) {
        error = why;
        return false;
    }
    std::string_view s_;
    std::size_t at_ = 0;
};

} // namespace

FlatParse parseFlatObject(std::string_view text) {
    FlatParse result;
    Reader r(text);
    FlatObject object;
    if (!r.take('{')) {
        result.error = "a message is a JSON object";
        return result;
    }
    if (!r.take('}')) {
        do {
            JsonField field;
            if (!r.string(field.key, result.error)) return result;
            if (!r.take(':')) {
                result.error = "a ':' was expected after a key";
                return result;
            }
            if (!r.value(field.value, result.error)) return result;
            // Checked before the field is stored, so the search sees just the earlier keys.
            if (object.find(field.key)) {
                result.error = "a key is given twice";
                return result;
            }
            if (object.fields.size() >= kMaxJsonKeys) {
                result.error = "too many keys";
                return result;
            }
            object.fields.push_back(std::move(field));
        } while (r.take(','));
        // A trailing comma never gets here: after it the loop asks for another key and fails on
        // the brace.
        if (!r.take('}')) {
            result.error = "a ',' or '}' was expected";
            return result;
        }
    }
    if (!r.atEnd()) {
        result.error = "text after the object";
        return result;
    }
    result.object = std::move(object);
    return result;
}

} // namespace kv::web
