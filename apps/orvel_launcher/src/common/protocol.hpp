#pragma once
// What the UI thread and the worker thread send each other: jobs one way, messages the other. Everything
// travels by value.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/records.hpp"
#include "common/channel.hpp"

namespace orvl {

namespace job {
// Fetch the catalog and report a CatalogSnapshot.
struct SyncCatalog {
  std::string url;  // the catalog endpoint
};
// Install the Windows build (the launcher's own id takes the self-install path).
struct InstallPc {
  std::string app_id;
  std::string name;
  std::string url;
  std::string version;
  std::optional<std::string> workspace_crate;
  bool desktop_shortcut = false;
  bool start_menu_shortcut = false;
  std::optional<std::string> sha256;  // expected digest of the downloaded artifact
  // The launcher's own first install: a release that is no program for this system gives way to a copy
  // of the running program, so the first run installs whatever the catalog offers.
  bool running_copy_fallback = false;
  std::uint64_t size_bytes = 0;       // its size as the catalog states it; 0 when not stated
};
// Install the Android build on a phone.
struct InstallPhone {
  std::string app_id;
  std::string apk_url;
  std::string package;
  std::string serial;
  std::optional<std::string> workspace_crate;
  std::optional<std::string> sha256;  // expected digest of the downloaded APK
  std::uint64_t size_bytes = 0;       // its size as the catalog states it; 0 when not stated
};
// Start an installed desktop app (or a workspace build of it).
struct LaunchPc {
  std::string app_id;
  std::optional<std::string> workspace_crate;
};
// Start an app on the phone.
struct LaunchPhone {
  std::string serial;
  std::string package;
};
// Send one key event to the phone.
struct KeyEvent {
  std::string serial;
  uint32_t key_code = 0;
};
// Flip the phone between portrait and landscape.
struct ToggleRotation {
  std::string serial;
};
// Send the device-frame picture (downloaded when not cached).
struct FetchDeviceFrame {
  std::string frame_id;
};
// Send an app's logo and thumbnail (downloaded when not cached).
struct FetchAppMedia {
  std::string app_id;
  std::optional<std::string> logo_url;
  std::optional<std::string> thumbnail_url;
};
// Poll the connected phones now.
struct PollDevices {};
}  // namespace job

// The ten kinds of work, in kind order (the variant index is the kind number).
using WorkerJob = std::variant<job::SyncCatalog, job::InstallPc, job::InstallPhone, job::LaunchPc,
                               job::LaunchPhone, job::KeyEvent, job::ToggleRotation, job::FetchDeviceFrame,
                               job::FetchAppMedia, job::PollDevices>;

enum class JobKind : uint8_t {
  SyncCatalog = 0,
  InstallPc = 1,
  InstallPhone = 2,
  LaunchPc = 3,
  LaunchPhone = 4,
  KeyEvent = 5,
  ToggleRotation = 6,
  FetchDeviceFrame = 7,
  FetchAppMedia = 8,
  PollDevices = 9,
};

inline JobKind job_kind(const WorkerJob& job) { return static_cast<JobKind>(job.index()); }

namespace msg {
// A catalog sync's outcome.
struct Catalog {
  CatalogSnapshot snapshot;
};
// A device poll's outcome.
struct Devices {
  DeviceSnapshot snapshot;
};
// A device-frame picture file's bytes.
struct FrameImage {
  std::string frame_id;
  std::vector<uint8_t> bytes;
};
// An app's cached pictures; a kind that could not be had is absent.
struct AppMedia {
  std::string app_id;
  std::optional<std::vector<uint8_t>> logo;
  std::optional<std::vector<uint8_t>> thumbnail;
};
// How far a long operation has come.
struct Progress {
  std::string app_id;
  std::string text;
  uint8_t percent = 0;  // 0..100
};
// How an install or launch ended.
struct JobResult {
  std::expected<std::string, std::string> outcome;  // success text, or failure text
  std::string app_id;                               // the job's app id; for a phone launch the package
  std::string target_label;                         // "Desktop (Windows)", "Phone (Android)", "Desktop", "Phone"
  JobKind job = JobKind::InstallPc;                 // the kind of job this answers
  // A launcher install found the offered release is no program for this system: it installed a copy of
  // the running program instead (success) or left the installed launcher as it was (failure).
  bool release_refused = false;
  bool succeeded() const { return outcome.has_value(); }
  const std::string& text() const { return outcome ? *outcome : outcome.error(); }
};
}  // namespace msg

// The six kinds of news, in kind order.
using WorkerMessage =
    std::variant<msg::Catalog, msg::Devices, msg::FrameImage, msg::AppMedia, msg::Progress, msg::JobResult>;

using JobSender = Sender<WorkerJob>;
using JobReceiver = Receiver<WorkerJob>;
using MessageSender = Sender<WorkerMessage>;
using MessageReceiver = Receiver<WorkerMessage>;

// Handed to a long operation: reports {app id, text, percent} as Progress messages. A report whose
// receiver is gone is dropped.
class ProgressReporter {
 public:
  ProgressReporter(MessageSender messages, std::string app_id)
      : messages_(std::move(messages)), app_id_(std::move(app_id)) {}

  const std::string& app_id() const { return app_id_; }

  // Percentages above 100 are sent as 100.
  void report(std::string text, unsigned percent) const {
    const auto clamped = static_cast<uint8_t>(percent > 100 ? 100 : percent);
    messages_.send(msg::Progress{app_id_, std::move(text), clamped});
  }

 private:
  MessageSender messages_;
  std::string app_id_;
};

}  // namespace orvl
