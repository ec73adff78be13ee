#pragma once
// A listener's messages are small JSON objects of one level: string keys with string,
// number or true/false values. This reads exactly that and nothing more (no nesting, no
// arrays, no null), with limits on the sizes, so a hostile page can make it neither
// allocate much nor recurse.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv::web {

inline constexpr std::size_t kMaxJsonKeys = 8;
inline constexpr std::size_t kMaxJsonString = 128;  // bytes of a key or a string value, decoded

using JsonValue = std::variant<std::string, double, bool>;

struct JsonField {
    std::string key;
    JsonValue value;
};

struct FlatObject {
    std::vector<JsonField> fields;

    const JsonValue* find(std::string_view key) const;
};

// The object `text` holds, or the reason it is not one (first fault found).
struct FlatParse {
    std::optional<FlatObject> object;
    std::string error;
};
FlatParse parseFlatObject(std::string_view text);

} // namespace kv::web
