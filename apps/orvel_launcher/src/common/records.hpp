#pragma once
// The records the launcher keeps on disk, receives from the catalog endpoint, hands between instances and
// passes between its threads. Plain values: copies are deep. Field order is the JSON key order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvl {

// One downloadable build of an app for one platform.
struct PlatformArtifact {
  std::string url;                          // download address of the artifact
  std::string version;                      // version text of this build
  uint64_t size_bytes = 0;                  // size as the catalog states it
  std::optional<std::string> sha256;        // hexadecimal digest of the artifact's bytes, checked on download
  std::optional<std::string> package_name;  // Android package name; absent: the app's id serves
  bool operator==(const PlatformArtifact&) const = default;
};

// One catalog entry.
struct AppRecord {
  std::string id;                              // reverse-domain identifier; one path component
  std::string name;                            // display name
  std::string category = "Application";        // card label; "Application" when the key is absent
  std::string description;                     // one paragraph
  std::string latest_version;                  // newest release's version text
  std::string release_date;                    // display text
  std::optional<std::string> logo_url;         // logo picture address
  std::optional<std::string> thumbnail_url;    // thumbnail picture address
  std::optional<std::string> changelog;        // what changed, several lines
  std::optional<std::string> workspace_crate;  // package a local workspace build produces
  std::optional<PlatformArtifact> windows;     // the Windows build
  std::optional<PlatformArtifact> android;     // the Android build
  bool operator==(const AppRecord&) const = default;
};

// The content of launcher_db.json.
struct DatabaseCache {
  uint64_t updated_at = 0;      // Unix seconds of the last successful catalog fetch
  std::vector<AppRecord> apps;  // catalog order
  bool operator==(const DatabaseCache&) const = default;
};

// The content of one app's installed.json.
struct InstalledMetadata {
  std::string app_id;           // the installed app's id
  std::string version;          // installed version text
  std::string executable_name;  // file name of the executable inside the app folder
  uint64_t installed_at = 0;    // Unix seconds of the install
  std::string source;           // where the build came from; empty when the key is absent
  bool operator==(const InstalledMetadata&) const = default;
};

// Which build a deep link asks for. Written in JSON by these names.
enum class DeepLinkTarget : uint8_t {
  WindowsExe = 0,  // the Windows build on this PC
  AndroidApk = 1,  // the Android build on the connected phone
};

// A request to open the setup wizard for one app (from an orvl:// link or the hand-off file).
struct DeepLinkCommand {
  std::string app_id;                                // the app to install or open
  DeepLinkTarget target = DeepLinkTarget::WindowsExe;  // which build
  bool operator==(const DeepLinkCommand&) const = default;
};

// The outcome of one catalog sync.
struct CatalogSnapshot {
  std::vector<AppRecord> apps;                  // without the hidden record and the launcher's own release
  std::optional<AppRecord> launcher_release;    // the "dev.orvl.launcher" record of an online fetch
  bool online = false;                          // from the endpoint (true) or the local database (false)
  bool operator==(const CatalogSnapshot&) const = default;
};

// A phone's battery.
struct BatteryStatus {
  uint8_t level = 0;      // percent, 0..100
  bool charging = false;  // charging, full, or on external power
  bool operator==(const BatteryStatus&) const = default;
};

// One line of adb's device list.
struct AndroidDevice {
  std::string serial;                    // first word of the line
  std::string state;                     // second word; "device" means usable
  std::optional<std::string> model;      // the "model:" value with "_" replaced by blanks
  std::optional<BatteryStatus> battery;  // only for a usable device with a readable level
  bool operator==(const AndroidDevice&) const = default;
};

// The payload of a Devices message.
struct DeviceSnapshot {
  std::vector<std::string> installed_packages;  // catalog packages found on the phone, catalog order
  std::optional<AndroidDevice> device;          // the phone chosen by the poll
  bool operator==(const DeviceSnapshot&) const = default;
};

// The category a record takes when its JSON has none.
inline std::string default_category() { return "Application"; }

// The reserved ids, compared byte for byte.
inline constexpr const char* kLauncherAppId = "dev.orvl.launcher";
inline constexpr const char* kHiddenAppId = "dev.orvl.vantry";
// The version of this launcher build: what a copy of the running program installs.
inline constexpr const char* kLauncherVersion = "0.3.0";

}  // namespace orvl
