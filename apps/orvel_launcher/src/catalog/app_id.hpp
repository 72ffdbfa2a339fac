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

// True when the text can name one entry of a folder and nothing else: not empty, not "." or "..", and
// free of "/", "\", ":", NUL and the other C0 control characters. The executable names in installed.json
// must pass too.
constexpr bool is_single_path_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':';
  });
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
