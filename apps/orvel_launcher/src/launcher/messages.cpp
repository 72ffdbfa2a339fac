#include "launcher/messages.hpp"

#include <string>
#include <utility>

#include "android/frames.hpp"
#include "installer/desktop_install.hpp"
#include "installer/self_install.hpp"
#include "launcher/dispatch.hpp"
#include "launcher/network_pictures.hpp"

namespace orvl::launcher {

namespace {

// The state a polled device must be in to be mirrored or installed to.
constexpr const char* kUsableDeviceState = "device";

void send(LauncherApp& app, WorkerJob job) { (void)app.job_tx.send(std::move(job)); }

void apply_catalog(LauncherApp& app, msg::Catalog message) {
  LauncherState& state = app.state;
  CatalogSnapshot& snapshot = message.snapshot;
  // The pictures are asked for the list about to be shown, so a new app gets its logo with the list
  // that brings it.
  for (const AppRecord& record : snapshot.apps) {
    if (record.logo_url || record.thumbnail_url)
      send(app, job::FetchAppMedia{record.id, record.logo_url, record.thumbnail_url});
  }
  state.apps = std::move(snapshot.apps);
  state.pc_installs.clear();

  bool offered = false;
  if (snapshot.launcher_release) {
    const AppRecord& release = *snapshot.launcher_release;
    // A version already put in place waits for its start; a release refused as no program for this
    // system would fail the same way again.
    const bool refused =
        release.windows && state.refused_release == installer::launcher_release_key(release.windows->url, release.windows->sha256);
    if (release.latest_version != state.current_version && state.installed_launcher_version != release.latest_version &&
        !refused) {
      state.update_version = release.latest_version;
      state.update_url = release.windows ? std::optional(release.windows->url) : std::nullopt;
      state.update_sha256 = release.windows ? release.windows->sha256 : std::nullopt;
      state.update_size_bytes = release.windows ? release.windows->size_bytes : 0;
      offered = true;
    } else {
      state.update_version.reset();
      state.update_url.reset();
      state.update_sha256.reset();
      state.update_size_bytes = 0;
    }
  }
  // An open launcher wizard that has not started installing names what its install would put in place.
  if (state.wizard && state.wizard->app_id == kLauncherAppId && state.wizard->step < WizardStep::Installing)
    state.wizard->version = launcher_install_version(state);
  if (!snapshot.online) return;
  if (offered) {
    ui::push_toast(state.toasts, "Update Available",
                   "ORVL Launcher v" + *state.update_version + " is available \xE2\x80\x94 click Update in the topbar.",
                   app.ui.theme.primary);
  } else {
    ui::push_toast(state.toasts, "Synced", "Catalog & ORVL Launcher are up to date.", app.ui.theme.success);
  }
}

void request_mirror(LauncherApp& app, std::optional<std::string> serial) {
  if (app.mirror) mirror::request_mirror_serial(*app.mirror, std::move(serial));
}

void apply_devices(LauncherApp& app, msg::Devices message) {
  LauncherState& state = app.state;
  DeviceSnapshot& snapshot = message.snapshot;
  const bool usable = snapshot.device && snapshot.device->state == kUsableDeviceState;
  if (usable) {
    const AndroidDevice& device = *snapshot.device;
    std::string frame_id(android::device_frame_for_model(device));
    if (state.requested_frames.insert(frame_id).second) send(app, job::FetchDeviceFrame{std::move(frame_id)});
    if (state.mirror_serial == device.serial) {
      request_mirror(app, device.serial);
    } else {
      // Another phone than the connected one: the mirror stops instead of restarting scrcpy for a serial
      // that is not there; the connected serial stays, so its phone mirrors again when it comes back.
      if (state.mirror_serial) request_mirror(app, std::nullopt);
      if (!state.declined_serials.contains(device.serial)) state.prompt_device = device;
    }
  } else {
    state.mirror_serial.reset();
    state.prompt_device.reset();
    state.declined_serials.clear();
    request_mirror(app, std::nullopt);
  }
  state.device = std::move(snapshot.device);
  state.phone_packages = TextSet(std::make_move_iterator(snapshot.installed_packages.begin()),
                                 std::make_move_iterator(snapshot.installed_packages.end()));
}

void apply_frame_image(LauncherApp& app, const msg::FrameImage& message) {
  // Uploaded pictures are never freed: a frame id keeps its first texture.
  if (app.state.frame_textures.contains(message.frame_id)) return;
  if (auto handle = upload_delivered_picture(app.renderer, message.bytes))
    app.state.frame_textures.emplace(message.frame_id, *handle);
}

void apply_app_media(LauncherApp& app, const msg::AppMedia& message) {
  LauncherState& state = app.state;
  // Every sync delivers the pictures again; only the first delivery per app is uploaded.
  if (message.logo && !state.logos.contains(message.app_id)) {
    if (auto handle = upload_delivered_picture(app.renderer, *message.logo)) state.logos.emplace(message.app_id, *handle);
  }
  if (message.thumbnail && !state.delivered_thumbnails.contains(message.app_id)) {
    if (auto handle = upload_delivered_picture(app.renderer, *message.thumbnail)) {
      state.thumbnails.insert_or_assign(message.app_id, *handle);
      state.delivered_thumbnails.insert(message.app_id);
    }
  }
}

bool is_install(JobKind kind) { return kind == JobKind::InstallPc || kind == JobKind::InstallPhone; }

// The wizard this install result belongs to: open, waiting on its install step, for the same app and
// the same target.
WizardState* waiting_wizard(LauncherState& state, const msg::JobResult& result) {
  if (!is_install(result.job) || !state.wizard) return nullptr;
  WizardState& wizard = *state.wizard;
  if (wizard.step != WizardStep::Installing || wizard.app_id != result.app_id) return nullptr;
  // The launcher installs itself on this PC whatever the wizard's target says.
  const bool pc_target = !wizard.to_phone || wizard.app_id == kLauncherAppId;
  if (pc_target != (result.job == JobKind::InstallPc)) return nullptr;
  return &wizard;
}

// The install checked its download against a digest from the catalog and what it installed is that
// download (not a local build made after the download failed).
bool installed_verified_download(const std::string& app_id, bool digest_checked) {
  if (!digest_checked) return false;
  const auto installed = installed_metadata(app_id);
  return installed && installed->source == installer::kReleaseSource;
}

MessageOutcome apply_job_result(LauncherApp& app, const msg::JobResult& result) {
  LauncherState& state = app.state;
  const bool success = result.succeeded();
  bool digest_checked = false;
  if (is_install(result.job)) {
    state.progress.erase(result.app_id);
    state.pc_installs.clear();
    if (result.job == JobKind::InstallPc) {
      if (const auto it = state.pc_installs_running.find(result.app_id); it != state.pc_installs_running.end()) {
        digest_checked = it->second;
        state.pc_installs_running.erase(it);
      }
    }
  }
  const bool own_install = result.job == JobKind::InstallPc && result.app_id == kLauncherAppId && success;
  if (own_install && state.standalone) {
    dispatch_action(app, step_action(ActionKind::FinishStandalone, 1));
    return MessageOutcome::EndPass;
  }
  const bool own_result = result.job == JobKind::InstallPc && result.app_id == kLauncherAppId;
  if (own_result && result.release_refused) {
    if (state.update_url) state.refused_release = installer::launcher_release_key(*state.update_url, state.update_sha256);
    state.update_version.reset();
    state.update_url.reset();
    state.update_sha256.reset();
  }
  if (own_install) {
    // The header names the running program: the version put in place runs from its next start.
    if (state.update_version && state.update_url && *state.update_version != state.current_version)
      state.installed_launcher_version = state.update_version;
    state.update_version.reset();
    state.update_url.reset();
    state.update_sha256.reset();
    state.update_size_bytes = 0;
  }

  if (WizardState* wizard = waiting_wizard(state, result)) {
    if (!success) {
      wizard->notice = result.text();
    } else {
      // A refused release gave way to a copy of the running program: that is the version installed.
      if (own_result && result.release_refused) wizard->version = state.current_version;
      wizard->succeeded = true;
      wizard->step = WizardStep::Complete;
      wizard->notice.reset();
      // Only a download checked against the catalog's digest starts by itself; anything else waits on
      // the finish step for the user to start it.
      if (!wizard->to_phone && result.app_id != kLauncherAppId &&
          installed_verified_download(result.app_id, digest_checked)) {
        state.wizard.reset();
        dispatch_action(app, action(ActionKind::LaunchOnPc, result.app_id));
      }
    }
  }

  if (success) {
    ui::push_toast(state.toasts, result.target_label, result.text(), app.ui.theme.success);
  } else {
    ui::push_toast(state.toasts, "Failed", result.target_label + ": " + result.text(), app.ui.theme.danger);
  }
  return MessageOutcome::Applied;
}

}  // namespace

MessageOutcome apply_worker_message(LauncherApp& app, WorkerMessage message) {
  switch (message.index()) {
    case 0:
      apply_catalog(app, std::move(std::get<msg::Catalog>(message)));
      break;
    case 1:
      apply_devices(app, std::move(std::get<msg::Devices>(message)));
      break;
    case 2:
      apply_frame_image(app, std::get<msg::FrameImage>(message));
      break;
    case 3:
      apply_app_media(app, std::get<msg::AppMedia>(message));
      break;
    case 4: {
      auto& progress = std::get<msg::Progress>(message);
      app.state.progress.insert_or_assign(std::move(progress.app_id),
                                          JobProgress{std::move(progress.text), progress.percent});
      break;
    }
    default:
      return apply_job_result(app, std::get<msg::JobResult>(message));
  }
  return MessageOutcome::Applied;
}

DrainResult drain_worker_messages(LauncherApp& app, std::size_t limit) {
  DrainResult result;
  while (result.applied < limit) {
    std::optional<WorkerMessage> message = app.msg_rx.try_recv();
    if (!message) break;
    if (apply_worker_message(app, std::move(*message)) == MessageOutcome::EndPass) {
      result.ended = true;
      break;
    }
    ++result.applied;
  }
  return result;
}

}  // namespace orvl::launcher
