/*
 * Finds a local source workspace and installs an app from it. A root is the current folder if it
 * qualifies, else the nearest qualifying folder found by walking up from the running executable.
 * Built executables and APKs are looked for under target/release before target/debug.
 * install_from_workspace checks the crate name, runs cargo build in the root, copies the output
 * into the app's folder as "<id>.exe" and saves its metadata, reporting progress at 15, 80 and
 * 100. Every lookup checks the crate name itself, so an unchecked name never reaches a path.
 */
#include "installer/workspace.hpp"

#include <chrono>
#include <system_error>
#include <vector>

#include "catalog/installed.hpp"
#include "catalog/paths.hpp"
#include "installer/files.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/process.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

namespace {

// The error code swallows failures, so an entry that cannot be checked counts as absent.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Both entries are required, so a folder holding a Cargo.toml alone is passed over and the search
// goes on upward.
bool is_root(const fs::path& folder) {
  return entry_exists(folder / "Cargo.toml") && entry_exists(folder / "crates");
}

// None when the current folder cannot be read, so the search falls back to the executable's
// folders.
std::optional<fs::path> current_folder() {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  if (ec) return std::nullopt;
  return here;
}

}  // namespace

bool is_valid_crate_name(std::string_view crate) {
  // A leading "-" is refused because "cargo build -p -x" would read the name as an option. For
  // example, "my_app-2" passes, while "-v" and "a/b" fail.
  if (crate.empty() || crate.front() == '-') return false;
  for (const char c : crate) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<fs::path> find_workspace_root_from(const std::optional<fs::path>& current_dir,
                                                 const std::optional<fs::path>& running_exe) {
  if (current_dir && is_root(*current_dir)) return *current_dir;
  if (!running_exe) return std::nullopt;
  // For an executable at /w/target/debug/app, this tries /w/target/debug, then /w/target, then /w.
  for (fs::path folder = running_exe->parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (is_root(folder)) return folder;
    // Without this stop, a root folder's parent_path returns itself and the loop would never end.
    if (folder == folder.parent_path()) break;  // the root folder is its own parent
  }
  return std::nullopt;
}

std::optional<fs::path> find_workspace_root() {
  return find_workspace_root_from(current_folder(), platform::current_exe_path());
}

std::optional<fs::path> find_workspace_exe_in(const fs::path& root, std::string_view crate) {
  if (!is_valid_crate_name(crate)) return std::nullopt;
  const std::string file = std::string(crate) + std::string(kHostExeSuffix);
  // A release build is taken whenever one exists, even if a debug build also exists.
  for (const char* profile : {"release", "debug"}) {
    fs::path candidate = root / "target" / profile / file;
    if (entry_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> find_workspace_exe(std::string_view crate) {
  if (!is_valid_crate_name(crate)) return std::nullopt;
  auto root = find_workspace_root();
  if (!root) return std::nullopt;
  return find_workspace_exe_in(*root, crate);
}

std::optional<fs::path> find_workspace_apk_in(const fs::path& root, std::string_view crate) {
  if (!is_valid_crate_name(crate)) return std::nullopt;
  std::string hyphenated(crate);
  for (char& c : hyphenated) {
    if (c == '_') c = '-';
  }
  // For the crate "my_app", this tries my_app.apk, my-app.apk and orvl_mirel.apk. The profile is
  // the outer loop, so a release orvl_mirel.apk is found before a debug my_app.apk.
  const std::vector<std::string> names = {std::string(crate), hyphenated, "orvl_mirel"};
  for (const char* profile : {"release", "debug"}) {
    for (const std::string& name : names) {
      fs::path candidate = root / "target" / profile / "apk" / platform::path_from_utf8(name + ".apk");
      if (entry_exists(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_workspace_apk(std::string_view crate) {
  if (!is_valid_crate_name(crate)) return std::nullopt;
  auto root = find_workspace_root();
  if (!root) return std::nullopt;
  return find_workspace_apk_in(*root, crate);
}

std::string save_metadata_error_text(std::string_view cause) { return "Failed to save metadata: " + std::string(cause); }
std::string copy_error_text(std::string_view cause) { return "Failed to copy binary: " + std::string(cause); }

std::string last_stderr_line(std::string_view stderr_bytes) {
  const std::string text = platform::lossy_utf8(stderr_bytes);
  std::string_view rest(text);
  if (rest.empty()) return "Cargo build failed";
  // For "a\nb\n" the result is "b"; without this strip, rfind would land on the final line end and
  // return an empty line.
  if (rest.back() == '\n') rest.remove_suffix(1);  // a final line end closes the last line
  const auto start = rest.rfind('\n');
  std::string_view line = start == std::string_view::npos ? rest : rest.substr(start + 1);
  // Drops the carriage return of a Windows line end.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

void report_workspace_installed(const ProgressReporter& progress) { progress.report("Installed from workspace", 100); }

std::string workspace_folder_error_text(std::string_view app_id) {
  return "Failed to create app dir: app id \"" + platform::lossy_utf8(app_id) + "\" cannot name a folder";
}

std::expected<void, std::string> install_from_workspace(const catalog::AppId& app_id, std::string_view crate,
                                                        std::string_view version, ProgressReporter progress) {
  // Checked before the workspace search, so the error names the bad crate rather than a missing
  // workspace.
  if (!is_valid_crate_name(crate)) {
    return std::unexpected("Invalid workspace crate name \"" + platform::lossy_utf8(crate) +
                           "\": only ASCII letters, digits, \"-\" and \"_\" are allowed, not starting with \"-\"");
  }
  const auto root = find_workspace_root();
  if (!root) return std::unexpected("Local orvel_engine workspace not found");
  const std::string name(crate);
  progress.report("Compiling " + name + " via Cargo...", 15);

  platform::Command cargo;
  cargo.program = "cargo";
  cargo.args = {"build", "-p", name};
  cargo.working_dir = *root;
  cargo.capture_output = true;
  // Blocks until cargo ends; stderr is captured only so a failed build can report its last line.
  auto built = platform::run(cargo);
  if (!built) return std::unexpected("Failed to invoke cargo build: " + built.error());
  if (!built->status.success()) return std::unexpected("Build failed: " + last_stderr_line(built->err));

  progress.report("Copying binary to Orvel apps directory...", 80);
  // Looked up in the same root that was just built.
  const auto exe = find_workspace_exe_in(*root, crate);
  if (!exe) return std::unexpected("Compiled binary for " + name + " not found in target/");

  const fs::path folder = catalog::app_dir(app_id);
  if (auto made = catalog::create_program_dirs(folder); !made) {
    return std::unexpected("Failed to create app dir: " + made.error());
  }
  // Always ".exe" whatever kHostExeSuffix is, matching the installed-app naming rule.
  const std::string exe_name = app_id.text() + ".exe";
  if (auto copied = copy_file_atomic(*exe, folder / platform::path_from_utf8(exe_name)); !copied) {
    return std::unexpected(copy_error_text(copied.error()));
  }

  InstalledMetadata metadata;
  metadata.app_id = app_id.text();
  metadata.version = std::string(version);
  metadata.executable_name = exe_name;
  metadata.installed_at = unix_seconds_now();
  metadata.source = "Local Workspace (" + name + ")";
  // Metadata is written only after the executable has been copied into place.
  if (auto saved = catalog::save_installed_metadata(app_id, metadata); !saved) {
    return std::unexpected(save_metadata_error_text(saved.error()));
  }
  report_workspace_installed(progress);
  return {};
}

}  // namespace orvl::installer
