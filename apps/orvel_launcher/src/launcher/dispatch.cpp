#include "launcher/dispatch.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "catalog/paths.hpp"
#include "deeplink/deeplink.hpp"
#include "installer/uninstall.hpp"
#include "launcher/exit.hpp"
#include "orvl/platform/strings/system_text.hpp"

namespace orvl::launcher {

namespace {

// Android's wake-up key, sent when a phone is connected so its screen is on for the mirror.
constexpr uint32_t kWakeUpKeyCode = 224;
// The main window's client area in logical pixels, taken when the standalone wizard stays as the main window.
constexpr double kMainWidth = 1080;
constexpr double kMainHeight = 680;

void send(LauncherApp& app, WorkerJob job) {
  // A worker that is gone loses the job; nothing waits for it.
  (void)app.job_tx.send(std::move(job));
}

void open_wizard(LauncherState& state, std::string app_id, std::string name, std::string version, bool to_phone,
                 bool shortcuts, bool launch_on_finish) {
  WizardState wizard;
  wizard.app_id = std::move(app_id);
  wizard.name = std::move(name);
  wizard.version = std::move(version);
  wizard.to_phone = to_phone;
  wizard.desktop_shortcut = shortcuts;
  wizard.start_menu_shortcut = shortcuts;
  wizard.register_protocol = shortcuts;
  wizard.launch_on_finish = launch_on_finish;
  state.wizard = std::move(wizard);
}

void open_app_wizard(LauncherState& state, const std::string& app_id, bool to_phone) {
  // The launcher's own records in the list are not its release: its wizard names what its install puts
  // in place.
  if (app_id == kLauncherAppId) {
    open_wizard(state, kLauncherAppId, kLauncherName, launcher_install_version(state), false, true, true);
    return;
  }
  const AppRecord* record = find_app(state, app_id);
  if (!record) return;  // a link may name an app the catalog does not list: nothing opens
  open_wizard(state, record->id, record->name, record->latest_version, to_phone, !to_phone, !to_phone);
}

// The text the install step shows when no job can be sent for the wizard's target.
std::string no_build_text(bool to_phone) {
  return to_phone ? "No Android build is available for this app" : "No Windows build is available for this app";
}

void wizard_install(LauncherApp& app) {
  LauncherState& state = app.state;
  if (!state.wizard) return;
  WizardState& wizard = *state.wizard;
  wizard.step = WizardStep::Installing;
  wizard.notice.reset();

  if (wizard.app_id == kLauncherAppId) {
    // The wizard shows the version it installs, also when the offer changed while it was open.
    wizard.version = launcher_install_version(state);
    const bool download = wizard.version != state.current_version;
    state.pc_installs_running[wizard.app_id] = download && state.update_sha256.has_value();
    std::error_code ec;
    const bool first_install = state.standalone || !std::filesystem::exists(catalog::launcher_exe_path(), ec);
    send(app, job::InstallPc{wizard.app_id, wizard.name, download ? state.update_url.value_or("") : "",
                             wizard.version, std::nullopt, wizard.desktop_shortcut, wizard.start_menu_shortcut,
                             download ? state.update_sha256 : std::nullopt, first_install,
                             download ? state.update_size_bytes : 0});
    return;
  }

  // Without a job the install step would wait for ever with no control; it shows why and offers Back.
  const AppRecord* record = find_app(state, wizard.app_id);
  if (!record) {
    wizard.notice = "This app is no longer in the catalog";
    return;
  }
  if (!wizard.to_phone) {
    if (!record->windows) {
      wizard.notice = no_build_text(false);
      return;
    }
    const PlatformArtifact& artifact = *record->windows;
    state.pc_installs_running[record->id] = artifact.sha256.has_value();
    send(app, job::InstallPc{record->id, record->name, artifact.url, artifact.version, record->workspace_crate,
                             wizard.desktop_shortcut, wizard.start_menu_shortcut, artifact.sha256, false,
                             artifact.size_bytes});
    return;
  }
  if (!record->android) {
    wizard.notice = no_build_text(true);
    return;
  }
  const PlatformArtifact& artifact = *record->android;
  if (!state.device) {
    wizard.notice = phone_required_text();
    return;
  }
  send(app, job::InstallPhone{record->id, artifact.url, artifact.package_name.value_or(record->id),
                              state.device->serial, record->workspace_crate, artifact.sha256,
                              artifact.size_bytes});
}

uint32_t physical_pixels(double logical, double scale) {
  const double v = std::round(logical * scale);
  if (!(v > 0)) return 0;  // NaN and negatives
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// Starts the installed launcher, detached, in its own folder; false when it is missing or does not start.
bool start_installed_launcher(LauncherApp& app) {
  const std::filesystem::path exe = catalog::launcher_exe_path();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(exe, ec)) return false;
  platform::Command command;
  command.program = platform::utf8_from_path(exe);
  command.working_dir = exe.parent_path();
  command.creation_flags = platform::kCreateNoWindow;
  return hook_start_detached(app.hooks, command).has_value();
}

void finish_standalone(LauncherApp& app, uint8_t launch) {
  if (launch == 0) {
    end_launcher_process(app, 0);
    return;
  }
  // A link that arrived during setup goes into the hand-off file just before the installed copy starts,
  // so that copy's first poll opens it; should the copy not start, this window's own poll takes it back
  // once it has become the main window.
  if (app.state.standalone_link) {
    (void)deeplink::write_deeplink_ipc(*app.state.standalone_link);
    app.state.standalone_link.reset();
  }
  if (start_installed_launcher(app)) {
    end_launcher_process(app, 0);
    return;
  }
  // The installed launcher cannot take over: this window carries on as the main window.
  app.state.standalone = false;
  app.state.wizard.reset();
  if (app.window) {
    const double scale = app.window->scale_factor();
    app.window->set_decorations(true);
    app.window->set_resizable(true);
    app.window->request_inner_size({physical_pixels(kMainWidth, scale), physical_pixels(kMainHeight, scale)});
  }
}

// Runs here, on the UI thread, and not as a worker job: the worker does one job at a time, and a download or
// a workspace build of another app can keep it busy for minutes, while the user who confirmed expects the app
// gone now. Done here, the card shows the app as not installed in the very next frame and the toast reports
// the outcome at once; the price is a window that does not redraw while a large folder is removed. The one
// conflict, an install of the same app still running on the worker, is refused below.
void confirm_uninstall(LauncherApp& app, const std::string& app_id) {
  LauncherState& state = app.state;
  state.uninstall_app_id.reset();
  // Removing the folder under a running install would leave a half-written app behind it.
  if (state.pc_installs_running.contains(app_id)) {
    ui::push_toast(state.toasts, "Uninstall Unavailable",
                   app_id + " is being installed; uninstall it once the install has finished.",
                   app.ui.theme.warning);
    return;
  }
  const std::optional<catalog::AppId> id = catalog::AppId::from_text(app_id);
  if (!id) {
    ui::push_toast(state.toasts, "Uninstall Failed", installer::invalid_app_id_text(app_id), app.ui.theme.danger);
    return;
  }
  const auto removed = installer::uninstall_app(*id);
  state.pc_installs.clear();
  if (!removed) {
    ui::push_toast(state.toasts, "Uninstall Failed", removed.error(), app.ui.theme.danger);
    return;
  }
  ui::push_toast(state.toasts, "Uninstalled", format_removed_text(app_id), app.ui.theme.warning);
}

}  // namespace

void dispatch_action(LauncherApp& app, Action action) {
  LauncherState& state = app.state;
  std::string& text = action.text_arg;
  switch (action.kind) {
    case ActionKind::CheckSync:
      send(app, job::SyncCatalog{state.catalog_url});
      send(app, job::PollDevices{});
      return;
    case ActionKind::OpenLauncherUpdate:
      open_wizard(state, kLauncherAppId, kLauncherName, launcher_install_version(state), false, true, false);
      return;
    case ActionKind::RefreshDevices:
      send(app, job::PollDevices{});
      return;
    case ActionKind::ConnectPhone:
      state.mirror_serial = text;
      state.prompt_device.reset();
      state.declined_serials.erase(text);
      send(app, job::KeyEvent{text, kWakeUpKeyCode});
      if (app.mirror) mirror::request_mirror_serial(*app.mirror, std::move(text));
      return;
    case ActionKind::DeclinePhone:
      state.prompt_device.reset();
      state.declined_serials.insert(std::move(text));
      return;
    case ActionKind::DisconnectPhone:
      if (state.mirror_serial) state.declined_serials.insert(*state.mirror_serial);
      state.mirror_serial.reset();
      state.prompt_device.reset();
      if (app.mirror) mirror::request_mirror_serial(*app.mirror, std::nullopt);
      return;
    case ActionKind::OpenWizardPc:
      open_app_wizard(state, text, false);
      return;
    case ActionKind::OpenWizardPhone:
      open_app_wizard(state, text, true);
      return;
    case ActionKind::SetWizardStep:
      if (state.wizard) state.wizard->step = static_cast<WizardStep>(action.byte_arg);
      return;
    case ActionKind::WizardInstall:
      wizard_install(app);
      return;
    case ActionKind::CloseWizard:
      state.wizard.reset();
      return;
    case ActionKind::QuitApp:
      if (app.mirror) mirror::request_mirror_serial(*app.mirror, std::nullopt);
      end_launcher_process(app, 0);
      return;
    case ActionKind::FinishStandalone:
      finish_standalone(app, action.byte_arg);
      return;
    case ActionKind::LaunchOnPc: {
      // The launcher's own wizard finished with "Launch": the build it put in place takes over from
      // this one, so the update runs and the old program does not linger beside it.
      if (text == kLauncherAppId) {
        if (start_installed_launcher(app)) end_launcher_process(app, 0);
        return;
      }
      const AppRecord* record = find_app(state, text);
      // The job runs for an id the catalog does not list too: the app may still be installed.
      std::optional<std::string> crate = record ? record->workspace_crate : std::nullopt;
      send(app, job::LaunchPc{std::move(text), std::move(crate)});
      return;
    }
    case ActionKind::AskUninstall:
      state.uninstall_app_id = std::move(text);
      return;
    case ActionKind::ConfirmUninstall:
      confirm_uninstall(app, text);
      return;
    case ActionKind::CancelUninstall:
      state.uninstall_app_id.reset();
      return;
    case ActionKind::LaunchOnPhone:
      if (state.device) send(app, job::LaunchPhone{state.device->serial, std::move(text)});
      return;
    case ActionKind::PhoneKey:
      if (state.device) send(app, job::KeyEvent{state.device->serial, action.key_code});
      return;
    case ActionKind::RotatePhone:
      if (state.device) send(app, job::ToggleRotation{state.device->serial});
      return;
  }
}

void dispatch_actions(LauncherApp& app, ActionList actions) {
  for (Action& action : actions) {
    if (app.exit_requested) return;
    dispatch_action(app, std::move(action));
  }
}

}  // namespace orvl::launcher
