#pragma once
// A JSON document read into a small tree that keeps what the record readers must check and a generic
// parser hides: duplicate keys in member order, the kind of each number, and which strings held bytes that
// are not UTF-8 (so only strings that are actually used refuse them).

#include <cstddef>
#include <cstdint>
#include <expected>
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

// The whole input as one JSON value followed only by white space (space, tab, line feed, carriage return).
// A leading byte-order mark is refused. The error text carries the line and column where one is known.
std::expected<JsonValue, std::string> parse_json_tree(std::string_view input);

// How a value is named in error texts: "null", "string \"x\"", "integer `5`", "map", ...
std::string describe_json_value(const JsonValue& value);

}  // namespace orvl::catalog
