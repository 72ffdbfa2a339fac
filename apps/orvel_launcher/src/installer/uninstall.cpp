#include "installer/uninstall.hpp"

#include <system_error>
#include <vector>

#include "catalog/paths.hpp"
#include "common/records.hpp"
#include "installer/registration.hpp"
#include "installer/windows_registration.hpp"
#include "installer/text.hpp"
#include "installer/tools.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/strings/trim.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

fs::path removing_folder(const fs::path& app_folder) {
  return app_folder.parent_path() / platform::path_from_utf8("." + platform::utf8_from_path(app_folder.filename()) + kRemovingSuffix);
}

std::expected<void, std::string> uninstall_app(const catalog::AppId& app_id) {
  const fs::path folder = catalog::app_dir(app_id);
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  if (!fs::exists(status)) {
    unregister_app(app_id);
    return {};
  }
  // The folder leaves its name in one step, so a removal that stops half-way never leaves half an app
  // under the app's name: either the app is untouched and the error says why, or it is gone and what could
  // not be removed of it yet goes at the next start (sweep_stale_temporaries).
  const fs::path doomed = removing_folder(folder);
  platform::remove_tree(doomed, ec);  // an earlier uninstall's remains would block the rename
  platform::rename_path(folder, doomed, ec);
  if (ec) return std::unexpected("Failed to remove " + platform::utf8_from_path(folder) + ": " + ec.message());
  platform::remove_tree(doomed, ec);
  unregister_app(app_id);
  return {};
}

std::string invalid_app_id_text(std::string_view app_id) {
  return "\"" + platform::lossy_utf8(app_id) + "\" is not a valid app id";
}

const std::string& cleanup_command_text() {
  static const std::string text =
      std::string("ping 127.0.0.1 -n 2 > nul & taskkill /F /IM orvl-launcher.exe > nul 2>&1 & "
                  "taskkill /F /IM orvel_launcher.exe > nul 2>&1 & rmdir /s /q \"%") +
      kCleanupDirVar + "%\"";
  return text;
}

std::optional<platform::Command> cleanup_command(const fs::path& launcher_dir) {
  std::error_code ec;
  fs::path folder = fs::absolute(launcher_dir, ec);
  if (ec) folder = launcher_dir;
  const auto text = path_text(folder);
  if (!text) return std::nullopt;
  // Inside the quotes everything but a quote or a line end is taken as it is; neither can be in a Windows
  // path, and either would let the folder's name end the command early.
  for (const char c : *text) {
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  }
  platform::Command command = tool_command("cmd", {"/C", cleanup_command_text()});
  command.env = {{kCleanupDirVar, *text}};
  return command;
}

void uninstall_from_command_line(std::string_view app_id_text) {
  // An id such as "" or "\" would otherwise name the whole Uninstall key, or a folder above the app's.
  const std::optional<catalog::AppId> app_id = catalog::AppId::from_text(app_id_text);
  if (!app_id) return;
  unregister_app(*app_id);
  if (*app_id != catalog::launcher_app_id()) {
    (void)uninstall_app(*app_id);
    return;
  }
  unregister_launcher_extras();
  if (registration_style() == RegistrationStyle::kWindowsRegistry) {
    if (auto cleanup = cleanup_command(catalog::launcher_dir())) (void)platform::spawn_detached(*cleanup);
    return;
  }
  // Here a running program's file can be removed: the folder goes at once, and launchers still running
  // go on from their open image until they end.
  std::error_code ec;
  fs::remove_all(catalog::launcher_dir(), ec);
}

}  // namespace orvl::installer
