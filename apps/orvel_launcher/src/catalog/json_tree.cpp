#include "catalog/json_tree.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace orvl::catalog {
namespace {

using Json = nlohmann::json;

// Length of the well-formed UTF-8 sequence at s[i] (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) -> unsigned { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100u; };
  const unsigned b0 = at(i);
  const auto cont = [](unsigned b, unsigned lo = 0x80, unsigned hi = 0xBF) { return b >= lo && b <= hi; };
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(at(i + 1)) ? 2 : 0;
  if (b0 == 0xE0) return cont(at(i + 1), 0xA0) && cont(at(i + 2)) ? 3 : 0;
  if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(at(i + 1)) && cont(at(i + 2)) ? 3 : 0;
  if (b0 == 0xED) return cont(at(i + 1), 0x80, 0x9F) && cont(at(i + 2)) ? 3 : 0;
  if (b0 == 0xF0) return cont(at(i + 1), 0x90) && cont(at(i + 2)) && cont(at(i + 3)) ? 4 : 0;
  if (b0 >= 0xF1 && b0 <= 0xF3) return cont(at(i + 1)) && cont(at(i + 2)) && cont(at(i + 3)) ? 4 : 0;
  if (b0 == 0xF4) return cont(at(i + 1), 0x80, 0x8F) && cont(at(i + 2)) && cont(at(i + 3)) ? 4 : 0;
  return 0;
}

// The generic parser refuses any string with bytes that are not UTF-8, but such a string is only an error
// where it is used (a key or a field's value), not inside a skipped value. So before parsing, such bytes
// inside string literals are replaced by U+FFFD and the ordinals of the affected strings (keys and values,
// in document order, as the parser reports them) are noted.
struct Sanitized {
  std::string text;
  std::vector<std::size_t> bad_strings;  // ascending ordinals
};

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
    const std::size_t len = utf8_sequence_length(input, i);
    if (len > 0) {
      i += len;
      continue;
    }
    if (!out) out.emplace();
    out->text.append(input.substr(copied, i - copied));
    out->text.append("\xEF\xBF\xBD");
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

class TreeBuilder : public nlohmann::json_sax<Json> {
 public:
  TreeBuilder(std::string_view input, const std::vector<std::size_t>* bad) : input_(input), bad_(bad) {}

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
    return scalar(std::move(j));
  }
  bool string(string_t& v) override {
    JsonValue j;
    j.kind = JsonValue::Kind::String;
    j.text = std::move(v);
    j.invalid_utf8 = next_string_is_bad();
    return scalar(std::move(j));
  }
  bool binary(binary_t&) override { return false; }  // never produced by the text parser
  bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
  bool key(string_t& k) override {
    JsonMember m;
    m.key = std::move(k);
    m.key_invalid_utf8 = next_string_is_bad();
    stack_.back()->members.push_back(std::move(m));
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
      error_ = std::string(stack_.empty()                                  ? "EOF while parsing a value"
                           : stack_.back()->kind == JsonValue::Kind::Array ? "EOF while parsing a list"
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
  bool next_string_is_bad() {
    const std::size_t ordinal = strings_++;
    if (!bad_ || next_bad_ >= bad_->size() || (*bad_)[next_bad_] != ordinal) return false;
    ++next_bad_;
    return true;
  }
  // Where the next value goes: the root, the end of the open array, or the open object's last member.
  JsonValue* slot() {
    if (stack_.empty()) return &root_;
    JsonValue* top = stack_.back();
    if (top->kind == JsonValue::Kind::Array) {
      top->items.emplace_back();
      return &top->items.back();
    }
    return &top->members.back().value;
  }
  bool scalar(JsonValue v) {
    *slot() = std::move(v);
    if (stack_.empty()) done_ = true;
    return true;
  }
  bool open(JsonValue::Kind kind) {
    if (stack_.size() >= kMaxJsonDepth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    JsonValue* target = slot();
    target->kind = kind;
    // Pointers on the stack stay valid: only the innermost open container grows.
    stack_.push_back(target);
    return true;
  }
  bool close() {
    stack_.pop_back();
    if (stack_.empty()) done_ = true;
    return true;
  }

  std::string_view input_;
  const std::vector<std::size_t>* bad_;
  std::size_t strings_ = 0;
  std::size_t next_bad_ = 0;
  JsonValue root_;
  std::vector<JsonValue*> stack_;
  bool done_ = false;
  std::string error_;
};

}  // namespace

std::expected<JsonValue, std::string> parse_json_tree(std::string_view input) {
  // The generic parser would skip a byte-order mark; it is not white space here.
  if (input.substr(0, 3) == "\xEF\xBB\xBF") return std::unexpected(std::string("expected value at line 1 column 1"));
  const auto sanitized = sanitize_strings(input);
  const std::string_view text = sanitized ? std::string_view(sanitized->text) : input;
  TreeBuilder builder(text, sanitized ? &sanitized->bad_strings : nullptr);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!ok || !builder.finished()) {
    return std::unexpected(builder.error().empty() ? std::string("EOF while parsing a value") : builder.error());
  }
  return std::move(builder.root());
}

std::string describe_json_value(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::Unsigned: return "integer `" + std::to_string(value.unsigned_value) + "`";
    case JsonValue::Kind::Negative: return "integer `" + std::to_string(value.negative_value) + "`";
    case JsonValue::Kind::Float: return "floating point `" + value.text + "`";
    case JsonValue::Kind::String: return "string " + Json(value.text).dump(-1, ' ', false, Json::error_handler_t::replace);
    case JsonValue::Kind::Array: return "sequence";
    case JsonValue::Kind::Object: return "map";
  }
  return "value";
}

}  // namespace orvl::catalog
