/*
 * Turns worker jobs, the wizard state and toasts into single strings, so table-driven tests
 * compare whole outcomes with EXPECT_EQ and a failure prints what was sent. A visitor gives each
 * WorkerJob kind a fixed field order. Optional texts print as "-" and flags as "1" or "0", so
 * every field stays present and in place.
 */
#pragma once
// One-line texts of jobs, wizards and toasts, so the tables compare whole outcomes and a failure shows
// what was actually sent.

#include <string>
#include <variant>
#include <vector>

#include "common/protocol.hpp"
#include "launcher/state.hpp"

namespace orvl::launcher::testing {

inline std::string opt(const std::optional<std::string>& text) { return text ? *text : "-"; }
inline std::string flag(bool on) { return on ? "1" : "0"; }

inline std::string describe(const WorkerJob& job) {
  // std::visit needs an overload for every WorkerJob alternative, so a new job kind without one
  // here fails to compile.
  struct Visit {
    std::string operator()(const job::SyncCatalog& j) const { return "SyncCatalog " + j.url; }
    std::string operator()(const job::InstallPc& j) const {
      // The shortcut flags are joined with no space, e.g. "11". " first" is added only when
      // running_copy_fallback is set.
      return "InstallPc " + j.app_id + " " + j.name + " " + j.url + " " + j.version + " " + opt(j.workspace_crate) +
             " " + flag(j.desktop_shortcut) + flag(j.start_menu_shortcut) + " " + opt(j.sha256) +
             (j.running_copy_fallback ? " first" : "");
    }
    std::string operator()(const job::InstallPhone& j) const {
      return "InstallPhone " + j.app_id + " " + j.apk_url + " " + j.package + " " + j.serial + " " +
             opt(j.workspace_crate) + " " + opt(j.sha256);
    }
    std::string operator()(const job::LaunchPc& j) const { return "LaunchPc " + j.app_id + " " + opt(j.workspace_crate); }
    std::string operator()(const job::LaunchPhone& j) const { return "LaunchPhone " + j.serial + " " + j.package; }
    std::string operator()(const job::KeyEvent& j) const {
      return "KeyEvent " + j.serial + " " + std::to_string(j.key_code);
    }
    std::string operator()(const job::ToggleRotation& j) const { return "ToggleRotation " + j.serial; }
    std::string operator()(const job::FetchDeviceFrame& j) const { return "FetchDeviceFrame " + j.frame_id; }
    std::string operator()(const job::FetchAppMedia& j) const {
      return "FetchAppMedia " + j.app_id + " " + opt(j.logo_url) + " " + opt(j.thumbnail_url);
    }
    std::string operator()(const job::PollDevices&) const { return "PollDevices"; }
  };
  return std::visit(Visit{}, job);
}

inline std::vector<std::string> describe(const std::vector<WorkerJob>& jobs) {
  std::vector<std::string> out;
  for (const auto& job : jobs) out.push_back(describe(job));
  return out;
}

// "none", or: app version target(pc/phone) options(desktop start-menu protocol launch) step succeeded notice.
inline std::string describe(const std::optional<WizardState>& wizard) {
  if (!wizard) return "none";
  const WizardState& w = *wizard;
  // The four flags run together, e.g. "1110" for desktop, start menu and protocol on with launch
  // off. The step prints as its integer value.
  return w.app_id + " " + w.version + " " + (w.to_phone ? "phone" : "pc") + " " + flag(w.desktop_shortcut) +
         flag(w.start_menu_shortcut) + flag(w.register_protocol) + flag(w.launch_on_finish) + " step" +
         std::to_string(static_cast<int>(w.step)) + " " + flag(w.succeeded) + " " + opt(w.notice);
}

// Each toast as "title | message".
inline std::vector<std::string> toast_lines(const LauncherState& state) {
  std::vector<std::string> out;
  for (const auto& toast : state.toasts.toasts) out.push_back(toast.title + " | " + toast.message);
  return out;
}

}  // namespace orvl::launcher::testing
