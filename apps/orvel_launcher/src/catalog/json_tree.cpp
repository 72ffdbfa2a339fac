#include "catalog/json_tree.hpp"

#include <nlohmann/json.hpp>

#include <bitset>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <optional>

#include "orvl/platform/strings/utf8.hpp"

namespace orvl::catalog {
namespace {

using Json = nlohmann::json;

// The generic parser refuses any string with bytes that are not UTF-8, but such a string is only an error
// where it is used (a key or a field's value), not inside a skipped value. So before parsing, such bytes
// inside string literals are replaced by U+FFFD and the ordinals of the affected strings (keys and values,
// in document order, as the parser reports them) are noted.
//
// Likewise a number too large for a double (1e400) is valid JSON that the generic parser refuses as a
// whole: it is written as the marker below, padded with blanks to its own length so that positions in
// error texts stay right, and the parser's report of each marker takes the number's own text back.
struct Sanitized {
  std::string text;
  std::vector<std::size_t> bad_strings;  // ascending ordinals
  // For each marker in the text, in document order: the number as written (the marker itself where the
  // input spelled it so).
  std::deque<std::string> marked_numbers;
};

constexpr std::string_view kHugeMarker = "1E308";
constexpr std::string_view kNegativeHugeMarker = "-1E308";

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A number token that no double holds. Only tokens of five characters or more can overflow ("1e309").
bool overflows_double(std::string_view token) {
  if (token.size() < 5) return false;
  const std::string copy(token);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && std::isinf(value);
}

std::optional<Sanitized> sanitize_strings(std::string_view input) {
  std::optional<Sanitized> out;
  std::size_t ordinal = 0;
  bool in_string = false;
  bool this_bad = false;
  std::size_t copied = 0;  // input[0, copied) is already in out->text
  for (std::size_t i = 0; i < input.size();) {
    const char c = input[i];
    if (!in_string) {
      if (c == '"') {
        in_string = true;
        this_bad = false;
      } else if (is_number_char(c)) {
        std::size_t end = i;
        while (end < input.size() && is_number_char(input[end])) ++end;
        const std::string_view token = input.substr(i, end - i);
        const std::string_view marker = token.starts_with('-') ? kNegativeHugeMarker : kHugeMarker;
        if (token == marker) {
          if (!out) out.emplace();
          out->marked_numbers.emplace_back(token);
        } else if (overflows_double(token)) {
          if (!out) out.emplace();
          out->text.append(input.substr(copied, i - copied));
          out->text.append(marker);
          out->text.append(token.size() - marker.size(), ' ');
          copied = end;
          out->marked_numbers.emplace_back(token);
        }
        i = end;
        continue;
      }
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      ++ordinal;
      ++i;
      continue;
    }
    if (c == '\\') {
      i += 2;
      continue;
    }
    // Each byte of an ill-formed sequence becomes a U+FFFD of its own.
    if (const platform::Utf8Char ch = platform::decode_utf8(input, i); ch.valid) {
      i += ch.length;
      continue;
    }
    if (!out) out.emplace();
    out->text.append(input.substr(copied, i - copied));
    out->text.append(platform::kReplacementUtf8);
    copied = i + 1;
    if (!this_bad) out->bad_strings.push_back(ordinal);
    this_bad = true;
    ++i;
  }
  if (out) out->text.append(input.substr(copied));
  return out;
}

std::string line_column(std::string_view input, std::size_t position) {
  if (position > input.size()) position = input.size();
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < position; ++i) {
    if (input[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Builds the tree from the parser's events. With a shape it keeps only what the shape asks for (see
// JsonShape); without one it keeps everything.
class TreeBuilder : public nlohmann::json_sax<Json> {
 public:
  TreeBuilder(std::string_view input, const std::vector<std::size_t>* bad, std::deque<std::string>* marked,
              const JsonShape* shape, const JsonItemSink* sink)
      : input_(input), bad_(bad), marked_(marked), root_shape_(shape), sink_(sink) {}

  bool null() override { return scalar(JsonValue{}); }
  bool boolean(bool v) override {
    JsonValue j;
    j.kind = JsonValue::Kind::Bool;
    j.boolean = v;
    return scalar(std::move(j));
  }
  bool number_integer(number_integer_t v) override {
    JsonValue j;
    j.kind = JsonValue::Kind::Negative;
    j.negative_value = v;
    return scalar(std::move(j));
  }
  bool number_unsigned(number_unsigned_t v) override {
    JsonValue j;
    j.kind = JsonValue::Kind::Unsigned;
    j.unsigned_value = v;
    return scalar(std::move(j));
  }
  bool number_float(number_float_t v, const string_t& s) override {
    JsonValue j;
    j.kind = JsonValue::Kind::Float;
    j.float_value = v;
    j.text = s;
    if (marked_ && !marked_->empty() && (s == kHugeMarker || s == kNegativeHugeMarker)) {
      j.text = std::move(marked_->front());
      marked_->pop_front();
      if (j.text != s) j.float_value = std::copysign(HUGE_VAL, v);
    }
    return scalar(std::move(j));
  }
  bool string(string_t& v) override {
    JsonValue j;
    j.kind = JsonValue::Kind::String;
    j.invalid_utf8 = next_string_is_bad();
    // Moved only where it is kept: a dropped string is left to the parser.
    if (Place p = place(); p.target && !p.kind_only) j.text = std::move(v);
    return scalar(std::move(j));
  }
  bool binary(binary_t&) override { return false; }  // never produced by the text parser
  bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
  bool key(string_t& k) override {
    const bool bad = next_string_is_bad();
    Frame& f = stack_.back();
    f.pending = nullptr;
    f.pending_shape = nullptr;
    f.pending_kind_only = false;
    if (stopped_ || !f.node || f.closed_to_more) return true;
    if (!root_shape_) {
      f.pending = &add_member(f, std::move(k), bad);
      return true;
    }
    // A key that is not UTF-8 fails the record where it stands; nothing after it is looked at.
    if (bad) {
      f.pending = &add_member(f, std::move(k), bad);
      f.pending_kind_only = true;
      f.closed_to_more = true;
      return true;
    }
    const auto fields = f.shape->fields;
    std::size_t index = 0;
    while (index < fields.size() && fields[index].key != k) ++index;
    if (index == fields.size()) return true;  // unknown key: dropped unread
    f.pending = &add_member(f, std::move(k), false);
    if (f.seen[index]) {
      // A repeated key fails the record here; only its kind is kept and nothing after it.
      f.pending_kind_only = true;
      f.closed_to_more = true;
      return true;
    }
    f.seen[index] = true;
    f.pending_shape = fields[index].shape;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& ex) override {
    if (done_) {
      error_ = "trailing characters" + line_column(input_, position);
      return false;
    }
    std::string what = ex.what();
    if (what.find("unexpected end of input") != std::string::npos) {
      error_ = std::string(stack_.empty()                                      ? "EOF while parsing a value"
                           : stack_.back().kind == JsonValue::Kind::Array ? "EOF while parsing a list"
                                                                              : "EOF while parsing an object") +
               line_column(input_, position);
      return false;
    }
    // "[1,]" and "{"a":1,}": the closing bracket stands where a value or key was expected after a comma.
    if ((what.find("unexpected ']'") != std::string::npos || what.find("unexpected '}'") != std::string::npos) &&
        position >= 1 && position <= input_.size()) {
      std::size_t k = position - 1;
      while (k > 0 && is_json_space(input_[k - 1])) --k;
      if (k > 0 && input_[k - 1] == ',') {
        error_ = "trailing comma" + line_column(input_, position);
        return false;
      }
    }
    if (const auto colon = what.find(": "); colon != std::string::npos && what.rfind("[json.exception", 0) == 0) {
      what = what.substr(colon + 2);
    }
    error_ = what + line_column(input_, position);
    return false;
  }

  bool finished() const { return done_; }
  JsonValue& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // One open array or object.
  struct Frame {
    JsonValue::Kind kind = JsonValue::Kind::Array;
    JsonValue* node = nullptr;         // where its content goes; none: nothing of it is kept
    const JsonShape* shape = nullptr;  // what is kept of it (unused without a root shape)
    bool stream_item = false;          // an item of a streamed list: handed on when it closes
    bool closed_to_more = false;       // an object past a key that fails its record: later members dropped
    std::bitset<64> seen;              // Struct object: the fields met so far
    std::size_t count = 0;             // array: the items met so far
    JsonValue* pending = nullptr;      // object: where the value of the last key goes (none: dropped)
    const JsonShape* pending_shape = nullptr;
    bool pending_kind_only = false;
  };

  // Where the next value goes and what of it is kept.
  struct Place {
    JsonValue* target = nullptr;  // none: the value is dropped
    const JsonShape* shape = nullptr;
    bool kind_only = false;
    bool stream_item = false;
  };

  bool next_string_is_bad() {
    const std::size_t ordinal = strings_++;
    if (!bad_ || next_bad_ >= bad_->size() || (*bad_)[next_bad_] != ordinal) return false;
    ++next_bad_;
    return true;
  }

  static JsonValue& add_member(Frame& f, std::string key, bool bad) {
    JsonMember m;
    m.key = std::move(key);
    m.key_invalid_utf8 = bad;
    f.node->members.push_back(std::move(m));
    return f.node->members.back().value;
  }

  // Decides the next value's place; for an array this counts the item, so it is asked once per value
  // (string() asks first and scalar() takes the answer it left).
  Place place() {
    if (placed_) return *placed_;
    Place p = decide();
    placed_ = p;
    return p;
  }
  Place decide() {
    if (stopped_) return {};
    if (stack_.empty()) return {&root_, root_shape_};
    Frame& f = stack_.back();
    if (!f.node) return {};
    if (f.kind == JsonValue::Kind::Object) return {f.pending, f.pending_shape, f.pending_kind_only};
    const std::size_t index = f.count++;
    if (!root_shape_) return {&f.node->items.emplace_back()};
    if (f.shape->form == JsonShape::Form::List) {
      if (f.shape->streamed) {
        item_ = JsonValue{};
        return {&item_, f.shape->item, false, true};
      }
      return {&f.node->items.emplace_back(), f.shape->item};
    }
    // The array form of a record: its fields in order, then one marker for whatever follows.
    if (index < f.shape->fields.size()) return {&f.node->items.emplace_back(), f.shape->fields[index].shape};
    if (index == f.shape->fields.size()) return {&f.node->items.emplace_back(), nullptr, true};
    return {};
  }

  void deliver() {
    if (!stopped_ && sink_ && *sink_ && !(*sink_)(std::move(item_))) stopped_ = true;
    item_ = JsonValue{};
  }

  bool scalar(JsonValue v) {
    const Place p = place();
    placed_.reset();
    if (p.target) {
      if (p.kind_only) {
        JsonValue kind_only;
        kind_only.kind = v.kind;
        *p.target = std::move(kind_only);
      } else {
        *p.target = std::move(v);
      }
      if (p.stream_item) deliver();
    }
    if (stack_.empty()) done_ = true;
    return true;
  }
  bool open(JsonValue::Kind kind) {
    if (stack_.size() >= kMaxJsonDepth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    const Place p = place();
    placed_.reset();
    Frame f;
    f.kind = kind;
    f.stream_item = p.stream_item;
    if (p.target) {
      p.target->kind = kind;
      // Children are kept without a shape, and where the shape expects this kind of container.
      const bool wanted = !root_shape_ || (p.shape && !(p.shape->form == JsonShape::Form::List &&
                                                        kind == JsonValue::Kind::Object));
      if (wanted && !p.kind_only) {
        f.node = p.target;
        f.shape = p.shape;
      }
    }
    // Pointers on the stack stay valid: only the innermost open container grows.
    stack_.push_back(f);
    return true;
  }
  bool close() {
    const bool stream_item = stack_.back().stream_item;
    stack_.pop_back();
    if (stream_item) deliver();
    if (stack_.empty()) done_ = true;
    return true;
  }

  std::string_view input_;
  const std::vector<std::size_t>* bad_;
  std::deque<std::string>* marked_;
  const JsonShape* root_shape_;  // none: everything is kept
  const JsonItemSink* sink_;
  std::size_t strings_ = 0;
  std::size_t next_bad_ = 0;
  JsonValue root_;
  JsonValue item_;  // the streamed list's item being read
  std::vector<Frame> stack_;
  std::optional<Place> placed_;
  bool stopped_ = false;  // the sink refused an item: nothing more is kept
  bool done_ = false;
  std::string error_;
};

std::expected<JsonValue, std::string> parse_with(std::string_view input, const JsonShape* shape,
                                                 const JsonItemSink* sink) {
  // The generic parser would skip a byte-order mark; it is not white space here.
  if (input.substr(0, 3) == "\xEF\xBB\xBF") return std::unexpected(std::string("expected value at line 1 column 1"));
  auto sanitized = sanitize_strings(input);
  const std::string_view text = sanitized ? std::string_view(sanitized->text) : input;
  TreeBuilder builder(text, sanitized ? &sanitized->bad_strings : nullptr,
                      sanitized ? &sanitized->marked_numbers : nullptr, shape, sink);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!ok || !builder.finished()) {
    return std::unexpected(builder.error().empty() ? std::string("EOF while parsing a value") : builder.error());
  }
  return std::move(builder.root());
}

}  // namespace

std::expected<JsonValue, std::string> parse_json_tree(std::string_view input) {
  return parse_with(input, nullptr, nullptr);
}

std::expected<JsonValue, std::string> parse_json_tree(std::string_view input, const JsonShape& shape,
                                                      const JsonItemSink& sink) {
  return parse_with(input, &shape, &sink);
}

std::string json_excerpt(std::string_view text) {
  if (text.size() <= kMaxQuotedBytes) return std::string(text);
  return std::string(text.substr(0, platform::utf8_char_start(text, kMaxQuotedBytes))) + "...";
}

std::string describe_json_value(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::Unsigned: return "integer `" + std::to_string(value.unsigned_value) + "`";
    case JsonValue::Kind::Negative: return "integer `" + std::to_string(value.negative_value) + "`";
    case JsonValue::Kind::Float: return "floating point `" + json_excerpt(value.text) + "`";
    case JsonValue::Kind::String:
      return "string " + Json(json_excerpt(value.text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    case JsonValue::Kind::Array: return "sequence";
    case JsonValue::Kind::Object: return "map";
  }
  return "value";
}

}  // namespace orvl::catalog
