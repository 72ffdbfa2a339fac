#pragma once
// An app id that can name the app's folder and media files. Ids arrive as text (catalog records, links,
// the uninstall switch, installed.json) and keep that text where they are carried or written back; the
// AppId is made once where an id is about to name a file, and everything that builds such a path takes one.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvl::catalog {

// A control character (C0, DEL or C1) or a mark, override, embedding or isolate of text direction at
// `at` in UTF-8: none of them belongs in a name, and the directional ones would make the texts that quote
// the name show other characters than it holds (U+202E turns what follows around).
constexpr bool is_invisible_control_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) -> unsigned {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const unsigned b0 = byte(at);
  if (b0 < 0x20 || b0 == 0x7f) return true;
  if (b0 == 0xc2) return byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9f;  // U+0080 to U+009F
  if (b0 != 0xe2) return false;
  const unsigned b1 = byte(at + 1), b2 = byte(at + 2);
  if (b1 == 0x80) return b2 == 0x8e || b2 == 0x8f || (b2 >= 0xaa && b2 <= 0xae);  // U+200E, U+200F, U+202A-E
  return b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9;                                 // U+2066 to U+2069
}

// True when the text can name one entry of a folder and nothing else: not empty, not "." or "..", and
// free of "/", "\", ":", control characters (C0 with NUL, DEL, C1) and the marks, overrides, embeddings
// and isolates that turn text direction (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). The
// executable names in installed.json must pass too.
constexpr bool is_single_path_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '/' || c == '\\' || c == ':' || is_invisible_control_at(name, i)) return false;
  }
  return true;
}

// The one rule an app id must pass to become an AppId.
constexpr bool is_valid_app_id(std::string_view text) { return is_single_path_component(text); }

class AppId {
 public:
  // None for a text that fails is_valid_app_id.
  static std::optional<AppId> from_text(std::string_view text) {
    if (!is_valid_app_id(text)) return std::nullopt;
    return AppId(std::string(text));
  }

  const std::string& text() const { return text_; }

  bool operator==(const AppId&) const = default;
  friend bool operator==(const AppId& id, std::string_view text) { return id.text_ == text; }

 private:
  explicit AppId(std::string text) : text_(std::move(text)) {}
  template <std::size_t N>
  friend struct AppIdLiteral;

  std::string text_;
};

// The text of an app id written in the program, checked while compiling: "dev.orvl.launcher"_app_id.
template <std::size_t N>
struct AppIdLiteral {
  char text[N] = {};
  consteval AppIdLiteral(const char (&literal)[N]) {  // NOLINT: a literal converts implicitly by design
    std::copy_n(literal, N, text);
    if (!is_valid_app_id(std::string_view(text, N - 1))) throw "not a valid app id";  // stops the compile
  }
  AppId make() const { return AppId(std::string(text, N - 1)); }
};

inline namespace app_id_literals {
template <AppIdLiteral literal>
AppId operator""_app_id() {
  return literal.make();
}
}  // namespace app_id_literals

// The launcher's own id, "dev.orvl.launcher".
inline const AppId& launcher_app_id() {
  static const AppId id = "dev.orvl.launcher"_app_id;
  return id;
}

}  // namespace orvl::catalog
