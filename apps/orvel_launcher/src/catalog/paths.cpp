#include "catalog/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/user_folders.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::catalog {
namespace fs = std::filesystem;

namespace {
constexpr const char* kBaseName = "Orvel";
constexpr const char* kFallbackBase = "./installed_apps";
constexpr const char* kFallbackDatabase = "./launcher_db.json";
constexpr const char* kDatabaseName = "launcher_db.json";

// `inner` lies at or below `outer`, judged on the names alone.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  const fs::path a = inner.lexically_normal();
  const fs::path b = outer.lexically_normal();
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}
}  // namespace

fs::path base_dir() {
  if (auto local = local_app_data_dir()) return *local / kBaseName;
  return fs::path(kFallbackBase);
}

std::expected<void, std::string> check_base_dir_owner() {
  const fs::path base = base_dir();
  struct stat st {};
  if (::stat(base.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(base.string() + ": " + std::strerror(errno));
  }
  if (st.st_uid != ::geteuid()) return std::unexpected(base.string() + ": owned by another user");
  return {};
}

namespace {

// A control character (C0, DEL or C1) or a bidirectional override, embedding or isolate at `at` in UTF-8:
// none of them belongs in a name, and the directional ones would make the texts that quote the name show
// other characters than it holds (U+202E turns what follows around).
bool is_invisible_control(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned b0 = byte(at);
  if (b0 < 0x20 || b0 == 0x7f) return true;
  if (b0 == 0xc2) return byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9f;  // U+0080 to U+009F
  if (b0 != 0xe2) return false;
  const unsigned b1 = byte(at + 1), b2 = byte(at + 2);
  if (b1 == 0x80) return b2 == 0x8e || b2 == 0x8f || (b2 >= 0xaa && b2 <= 0xae);  // U+200E, U+200F, U+202A-E
  return b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9;                                 // U+2066 to U+2069
}

}  // namespace

bool is_single_path_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '/' || c == '\\' || c == ':' || is_invisible_control(name, i)) return false;
  }
  return true;
}

std::optional<fs::path> app_dir(std::string_view app_id) {
  if (!is_single_path_component(app_id)) return std::nullopt;
  return base_dir() / "apps" / fs::path(std::string(app_id));
}

std::optional<fs::path> app_media_path(std::string_view app_id, std::string_view kind) {
  if (!is_single_path_component(app_id)) return std::nullopt;
  std::string name(app_id);
  name += '_';
  name += kind;
  name += ".png";
  // The kind is one of our own two words; checking the joined name keeps a stray one from escaping too.
  if (!is_single_path_component(name)) return std::nullopt;
  return base_dir() / "app_media" / name;
}

fs::path device_frame_path(std::string_view frame_id) {
  return base_dir() / "device_frames" / (std::string(frame_id) + ".png");
}

fs::path launcher_dir() { return base_dir() / "Launcher"; }

fs::path launcher_exe_path() { return launcher_dir() / "orvl-launcher.exe"; }

fs::path database_path() {
  if (auto local = local_app_data_dir()) return *local / kBaseName / kDatabaseName;
  return fs::path(kFallbackDatabase);
}

std::expected<void, std::string> create_program_dirs(const fs::path& folder) {
  const fs::path base = base_dir();
  if (lies_within(folder, base)) {
    // A base folder someone else made (in a shared or planted place) could hold their programs and files.
    if (auto own = check_base_dir_owner(); !own) return own;
    if (auto above = platform::create_dirs(base.parent_path()); !above) return above;
    if (auto made = platform::create_dirs(base, 0700); !made) return made;
  }
  return platform::create_dirs(folder);
}

}  // namespace orvl::catalog
