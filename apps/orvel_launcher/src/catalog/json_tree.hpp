#pragma once
// A JSON document read into a small tree that keeps what the record readers must check and a generic
// parser hides: duplicate keys in member order, the kind of each number, and which strings held bytes that
// are not UTF-8 (so only strings that are actually used refuse them).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvl::catalog {

struct JsonMember;

struct JsonValue {
  enum class Kind : uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;             // Bool
  uint64_t unsigned_value = 0;      // Unsigned: an integer without sign, fraction or exponent, up to 2^64-1
  int64_t negative_value = 0;       // Negative: an integer written with a minus sign
  double float_value = 0;           // Float: a fraction, an exponent, or an integer beyond the u64 range
  std::string text;                 // String (escapes decoded); Float: the number as written
  bool invalid_utf8 = false;        // String: the raw bytes were not UTF-8 (text holds U+FFFD for them)
  std::vector<JsonValue> items;     // Array
  std::vector<JsonMember> members;  // Object, in document order, duplicates kept
};

struct JsonMember {
  std::string key;
  bool key_invalid_utf8 = false;
  JsonValue value;
};

// Arrays and objects nest at most this deep; one level more is an error.
inline constexpr std::size_t kMaxJsonDepth = 127;

struct JsonShape;

// One field of a record: its key (and position in the array form), whether it must be present, and the
// shape of its value (none: a scalar).
struct JsonField {
  std::string_view key;
  bool required = false;
  const JsonShape* shape = nullptr;
};

// What a reader looks at in a value, so the tree keeps only that and a hostile document cannot make it
// large. Under a Struct, members with other keys are dropped unread (a key that is not UTF-8 stays, its
// value null), and after a key met twice nothing more of the object is kept; in the array form the values
// past the last field are kept as one marker without content. Where a scalar is expected, an array or
// object keeps only its kind. A streamed List hands each finished item to the caller instead of keeping it.
struct JsonShape {
  enum class Form : uint8_t { Struct, List };
  Form form = Form::Struct;
  std::span<const JsonField> fields;  // Struct
  const JsonShape* item = nullptr;    // List: the shape of every item (none: scalars)
  bool streamed = false;              // List
};

// Receives each item of a streamed list as soon as it is complete; false stops the keeping of anything
// more (the rest of the document is still checked for syntax).
using JsonItemSink = std::function<bool(JsonValue&& item)>;

// The whole input as one JSON value followed only by white space (space, tab, line feed, carriage return).
// A leading byte-order mark is refused. The error text carries the line and column where one is known.
[[nodiscard]] std::expected<JsonValue, std::string> parse_json_tree(std::string_view input);

// The same, keeping only what `shape` asks for; the items of a streamed list go to `sink`.
[[nodiscard]]
std::expected<JsonValue, std::string> parse_json_tree(std::string_view input, const JsonShape& shape,
                                                      const JsonItemSink& sink = {});

// How a value is named in error texts: "null", "string \"x\"", "integer `5`", "map", ... A long text is
// quoted by its first kMaxQuotedBytes bytes and "...": an error text never carries megabytes of input.
std::string describe_json_value(const JsonValue& value);

inline constexpr std::size_t kMaxQuotedBytes = 64;

// `text` itself when short, else its first kMaxQuotedBytes bytes (never cutting a UTF-8 sequence) and "...".
std::string json_excerpt(std::string_view text);

}  // namespace orvl::catalog
