#pragma once
// The run's state: what the screens draw every frame and what the action dispatcher and the handling of
// the worker's messages change. UI thread only; plain data without locks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <orvel_ui/toast.hpp>
#include <orvl_gpu/geometry.hpp>

#include "catalog/installed.hpp"
#include "mirror/embed_rect.hpp"
#include "common/records.hpp"

namespace orvl::launcher {

// The version of this launcher build (the program's own, beside its app id).
using orvl::kLauncherVersion;
// The launcher's display name in its own wizard.
inline constexpr const char* kLauncherName = "ORVL Launcher";
// The app whose thumbnail starts as the embedded wide banner.
inline constexpr const char* kBannerAppId = "dev.orvl.mirel";
// The share of the window width the page keeps beside the phone pane at start.
inline constexpr float kInitialSplitRatio = 0.66f;

// The setup wizard's steps, in order.
enum class WizardStep : uint8_t { Welcome = 0, Configure = 1, Installing = 2, Complete = 3 };

// The open setup wizard.
struct WizardState {
  std::string app_id;                 // the app being installed ("dev.orvl.launcher" for the launcher itself)
  std::string name;                   // its display name
  std::string version;                // the version shown and installed
  std::optional<std::string> notice;  // error or hint line; present means the install step shows an error
  bool to_phone = false;              // false: the Windows build on this PC; true: the Android build on the phone
  bool desktop_shortcut = false;      // "Create Desktop shortcut"; sent with the PC install job
  bool start_menu_shortcut = false;   // the Start Menu shortcut; sent with the PC install job
  bool register_protocol = false;     // the link protocol option; shown and toggled, sent with no job
  bool launch_on_finish = false;      // launch the app when the wizard is finished
  bool succeeded = false;             // this wizard's install job ended successfully
  WizardStep step = WizardStep::Welcome;
};

// The latest progress report of one running job.
struct JobProgress {
  std::string text;     // what the job is doing
  uint8_t percent = 0;  // 0..100
};

// What this PC holds of one app, read from disk once per frame (see refresh_pc_installs).
struct PcInstall {
  std::optional<InstalledMetadata> installed;  // installed.json whose executable is present
  bool workspace_build = false;                // a local workspace build of its crate exists
};

using TextSet = std::unordered_set<std::string>;
template <class T>
using TextMap = std::unordered_map<std::string, T>;

struct LauncherState {
  std::string current_version;                // the running launcher's version
  std::vector<AppRecord> apps;                // the catalog as shown, in catalog order
  std::string catalog_url;                    // the catalog endpoint
  ui::ToastList toasts;                       // notifications
  std::optional<std::string> update_version;  // a launcher version the catalog offers, other than ours
  std::optional<std::string> update_url;      // download address of that version's Windows build
  std::optional<std::string> update_sha256;   // expected digest of that build
  std::uint64_t update_size_bytes = 0;         // its size as the catalog states it; 0 when not stated
  // A launcher version this run put in place that is not the one running: the header goes on naming the
  // running one, the catalog does not offer it again, and the launcher wizard's Finish starts it.
  std::optional<std::string> installed_launcher_version;
  // A launcher release found to be no program for this system (installer::launcher_release_key of its
  // address and digest), in this run or an earlier one: not offered again.
  std::optional<std::string> refused_release;
  std::optional<AndroidDevice> device;        // the device of the last poll, usable or not
  std::optional<std::string> mirror_serial;   // the phone the user connected
  std::optional<AndroidDevice> prompt_device;       // the phone offered in the connect prompt
  std::optional<AndroidDevice> last_prompt_device;  // copy of the offered phone, drawn while the prompt closes
  std::optional<WizardState> wizard;                // the open setup wizard
  std::optional<std::string> menu_app_id;           // whose card overflow menu is open
  std::optional<std::string> uninstall_app_id;      // whose uninstall confirmation is open
  std::optional<ImageHandle> phone_frame_image;     // built-in phone frame, 602 x 1268
  std::optional<ImageHandle> logo_image;            // embedded logo, 63 x 63
  std::optional<ImageHandle> wordmark_image;        // embedded wordmark, 76 x 17
  std::optional<ImageHandle> icon_image;            // embedded app icon, 256 x 256
  std::optional<ImageHandle> phone_image;           // embedded phone picture, 240 x 505
  mirror::EmbedRect pane_rect;                     // where the mirrored phone window is to be shown
  TextSet declined_serials;                         // phones declined or disconnected: not offered again
  TextSet phone_packages;                           // catalog packages found installed on the phone
  TextMap<JobProgress> progress;                    // latest progress per app id of running jobs
  TextMap<ImageHandle> frame_textures;              // device-frame pictures on the GPU, by frame id
  TextSet requested_frames;                         // frame ids already asked for
  TextMap<ImageHandle> logos;                       // app logos on the GPU, by app id
  TextMap<ImageHandle> thumbnails;                  // app thumbnails on the GPU, by app id
  float split_ratio = kInitialSplitRatio;           // share of the width kept by the page beside the phone pane
  bool standalone = false;                          // the process runs as the standalone setup wizard
  bool mirror_running = false;                      // last seen value of the mirror's running flag
  // A link handed off while the standalone wizard runs: it does not replace the launcher's own setup, and
  // goes on to the installed copy when setup starts it (or opens here when this becomes the main window).
  std::optional<DeepLinkCommand> standalone_link;

  // App ids with a desktop install job on its way, each with whether its download is checked against a
  // digest from the catalog (only such an install starts the app by itself).
  TextMap<bool> pc_installs_running;
  // App ids whose thumbnail came from a delivery in this run (the banner at start does not count), so a
  // repeated delivery is not uploaded again: uploaded pictures are never freed.
  TextSet delivered_thumbnails;
  // What this PC holds of each catalog app, read once per frame; emptied whenever the launcher itself
  // changes what is installed, so a query never answers from before the change.
  TextMap<PcInstall> pc_installs;
  // The last read of each app's installed.json, which the once-a-frame reads above reuse while the file's
  // stamp stays the same.
  TextMap<catalog::InstalledFileMemo> installed_memos;
};

// A new state: the local catalog database, the configured endpoint, the three pictures start-up made.
LauncherState new_launcher_state(std::optional<ImageHandle> phone_frame, std::optional<ImageHandle> phone_picture,
                                 std::optional<ImageHandle> banner);

// Reads what this PC holds of every app with a card into pc_installs; the frame loop calls it once per frame
// before the screens ask the two queries below for every card.
void refresh_pc_installs(LauncherState& state);

// The app counts as installed: its installed.json names an executable that exists, or a workspace build
// of its crate exists.
bool is_installed_on_pc(const LauncherState& state, const AppRecord& record);
// The installed copy's version text differs from the catalog's; a workspace build alone never has one.
bool has_pc_update(const LauncherState& state, const AppRecord& record);
// The phone frame to draw around the mirrored phone: the polled phone's own frame once it has arrived,
// else the built-in one (none when that did not decode).
[[nodiscard]] std::optional<ImageHandle> device_frame_texture(const LauncherState& state);

// The version the launcher's own install puts in place: the offered release when it has a download
// address, else the running program's.
std::string launcher_install_version(const LauncherState& state);

// The installed.json of the app a record or message names; none, as for an app not installed, when the
// text cannot be an AppId (it has no folder).
[[nodiscard]] std::optional<InstalledMetadata> installed_metadata(std::string_view app_id);

// The first record of `apps` whose id equals `app_id` byte for byte.
const AppRecord* find_app(const LauncherState& state, std::string_view app_id);

}  // namespace orvl::launcher
