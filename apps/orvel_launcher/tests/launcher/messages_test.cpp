/*
 * Exercises apply_worker_message and drain_worker_messages on a complete LauncherRig, one group of
 * tests per worker message kind. Catalog snapshots replace the app list, queue picture jobs and
 * set or clear the launcher update offer and its toast. Device snapshots drive the phone prompt,
 * the mirror, frame requests and declined serials. Picture bytes become textures within size
 * limits, and job results reach only the wizard they belong to. Setup helpers use dispatch_action
 * to bring a wizard to its install step before a result arrives. Results are compared through text
 * forms such as describe(), update_fields and toast_lines.
 */
#include "launcher/messages.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "bmp_bytes.hpp"
#include "catalog/paths.hpp"
#include "describe.hpp"
#include "installer/self_install.hpp"
#include "launcher/dispatch.hpp"
#include "launcher/network_pictures.hpp"
#include "launcher_fixture.hpp"
#include "sample_catalog.hpp"

using namespace orvl::catalog::app_id_literals;

namespace orvl::launcher::testing {
namespace {

using RigSetup = std::function<void(LauncherRig&)>;

// Builds the launcher's own catalog record. With with_build false there is no Windows artifact, so
// an offer of that version carries no address or digest: "0.5.0 - -".
AppRecord launcher_release(std::string version, bool with_build = true) {
  AppRecord r;
  r.id = kLauncherAppId;
  r.name = kLauncherName;
  r.latest_version = std::move(version);
  if (with_build) r.windows = PlatformArtifact{"https://dl/launcher.exe", r.latest_version, 1, "dd44", std::nullopt};
  return r;
}

msg::Catalog catalog_message(std::optional<AppRecord> release, bool online) {
  return msg::Catalog{CatalogSnapshot{sample_catalog(), std::move(release), online}};
}

// Puts version, address and digest on one line. An absent field reads "-", so no offer at all
// reads "- - -".
std::string update_fields(const LauncherState& s) {
  return opt(s.update_version) + " " + opt(s.update_url) + " " + opt(s.update_sha256);
}

// Sets an earlier offer, so a case can show whether a new catalog keeps it or clears it.
void offer_update(LauncherState& s) {
  s.update_version = "0.4.0";
  s.update_url = "https://dl/old.exe";
  s.update_sha256 = "ee55";
}

// The two apps of the sample catalog that have picture addresses each get one FetchAppMedia job.
// The second has no thumbnail address, shown as "-".
const std::vector<std::string> kMediaJobs = {
    "FetchAppMedia dev.orvl.mirel https://pics/mirel-logo.png https://pics/mirel-thumb.png",
    "FetchAppMedia dev.example.apk https://pics/apk-logo.png -"};

TEST(CatalogMessageTest, ReplacesTheListOffersUpdatesAndToasts) {
  struct Case {
    const char* name;
    std::function<void(LauncherState&)> setup;
    msg::Catalog message;
    std::string update;                // update_fields afterwards
    std::vector<std::string> toasts;
  };
  const std::string synced = "Synced | Catalog & ORVL Launcher are up to date.";
  // Any launcher version other than the running 0.3.0 is offered, even the older 0.2.9. The
  // running version itself clears an offer. A catalog with no launcher record keeps the earlier
  // offer. The "Synced" toast appears only when online and nothing new is offered.
  const Case cases[] = {
      {"a newer launcher is offered", [](LauncherState&) {}, catalog_message(launcher_release("0.4.1"), true),
       "0.4.1 https://dl/launcher.exe dd44",
       {"Update Available | ORVL Launcher v0.4.1 is available \xE2\x80\x94 click Update in the topbar."}},
      {"an older text is offered too", [](LauncherState&) {}, catalog_message(launcher_release("0.2.9"), true),
       "0.2.9 https://dl/launcher.exe dd44",
       {"Update Available | ORVL Launcher v0.2.9 is available \xE2\x80\x94 click Update in the topbar."}},
      {"a release without a Windows build has no address", [](LauncherState&) {},
       catalog_message(launcher_release("0.5.0", false), false), "0.5.0 - -", {}},
      {"our own version clears an offer", offer_update, catalog_message(launcher_release("0.3.0"), true), "- - -",
       {synced}},
      {"no launcher record keeps the offer and says synced", offer_update, catalog_message(std::nullopt, true),
       "0.4.0 https://dl/old.exe ee55", {synced}},
      {"offline: no toast, the offer stays", offer_update, catalog_message(std::nullopt, false),
       "0.4.0 https://dl/old.exe ee55", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    // The list starts with a record that is not in the sample catalog, so the equality check below
    // proves the list was replaced and not merged.
    rig.state().apps = {pc_only_record()};  // the list being replaced has no pictures
    c.setup(rig.state());
    EXPECT_EQ(apply_worker_message(*rig.app, c.message), MessageOutcome::Applied);
    EXPECT_EQ(rig.state().apps, sample_catalog());
    // The pictures are asked for the apps just received.
    EXPECT_EQ(describe(rig.jobs()), kMediaJobs);
    EXPECT_EQ(update_fields(rig.state()), c.update);
    EXPECT_EQ(toast_lines(rig.state()), c.toasts);
  }
}

TEST(CatalogMessageTest, EveryCatalogAsksForThePicturesAgain) {
  LauncherRig rig;
  apply_worker_message(*rig.app, catalog_message(std::nullopt, false));
  apply_worker_message(*rig.app, catalog_message(std::nullopt, false));
  // Media jobs are not remembered between catalogs: two catalogs queue the two jobs twice, 2 × 2 =
  // 4.
  EXPECT_EQ(rig.jobs().size(), 2 * kMediaJobs.size());
}

// Wraps a package list and an optional device into a Devices message.
msg::Devices devices(std::optional<AndroidDevice> device, std::vector<std::string> packages = {}) {
  return msg::Devices{DeviceSnapshot{std::move(packages), std::move(device)}};
}

TEST(DevicesMessageTest, PromptMirrorAndFrames) {
  struct Case {
    const char* name;
    std::function<void(LauncherRig&)> setup;
    std::optional<AndroidDevice> device;
    std::vector<std::string> jobs;
    std::optional<std::string> prompt;         // the offered phone's serial
    std::optional<std::string> mirror_serial;  // afterwards
    std::optional<std::string> mirror_request; // the mirror's requested serial afterwards
    TextSet declined;
  };
  auto mirrored = [](std::string serial) {
    return [serial](LauncherRig& rig) {
      rig.state().mirror_serial = serial;
      mirror::request_mirror_serial(*rig.app->mirror, serial);
    };
  };
  // The frame key comes from the phone's model, "Pixel 8" → "pixel_8". A key already in
  // requested_frames or a phone with no model queues no job. A phone that is already mirrored is
  // not prompted. Any other phone is prompted and clears the mirror's request, while mirror_serial
  // stays "P1". An unauthorized report or no phone clears the prompt, the mirror and the declined
  // set.
  const Case cases[] = {
      {"a new phone is offered and its frame asked for", [](LauncherRig&) {}, usable_phone("P1", "Pixel 8"),
       {"FetchDeviceFrame pixel_8"}, "P1", std::nullopt, std::nullopt, {}},
      {"a frame is asked for once per run",
       [](LauncherRig& rig) { rig.state().requested_frames.insert("pixel_8"); }, usable_phone("P1", "Pixel 8"), {},
       "P1", std::nullopt, std::nullopt, {}},
      {"the built-in frame is never fetched", [](LauncherRig&) {}, usable_phone("P1", std::nullopt), {}, "P1",
       std::nullopt, std::nullopt, {}},
      {"a declined phone is not offered",
       [](LauncherRig& rig) { rig.state().declined_serials = {"P1"}; }, usable_phone("P1", std::nullopt), {},
       std::nullopt, std::nullopt, std::nullopt, {"P1"}},
      {"the mirrored phone keeps its mirror", mirrored("P1"), usable_phone("P1", std::nullopt), {}, std::nullopt,
       "P1", "P1", {}},
      {"another phone stops the mirror and is offered", mirrored("P1"), usable_phone("P2", std::nullopt), {}, "P2",
       "P1", std::nullopt, {}},
      {"a phone not in the device state ends everything",
       [mirrored](LauncherRig& rig) {
         // Mirrors P1 and also leaves a pending prompt and a declined entry for P7. The case can
         // then show that an unusable report clears all three together.
         mirrored("P1")(rig);
         rig.state().declined_serials = {"P7"};
         rig.state().prompt_device = usable_phone("P7");
       },
       AndroidDevice{"P1", "unauthorized", std::nullopt, std::nullopt}, {}, std::nullopt, std::nullopt,
       std::nullopt, {}},
      {"no phone ends everything", mirrored("P1"), std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    c.setup(rig);
    // Every case sends the same package list, so the last check shows packages are stored whatever
    // the device is.
    apply_worker_message(*rig.app, devices(c.device, {"dev.orvl.mirel.android"}));
    const LauncherState& s = rig.state();
    EXPECT_EQ(describe(rig.jobs()), c.jobs);
    EXPECT_EQ(s.prompt_device ? std::optional(s.prompt_device->serial) : std::nullopt, c.prompt);
    EXPECT_EQ(s.mirror_serial, c.mirror_serial);
    EXPECT_EQ(rig.mirror_request(), c.mirror_request);
    EXPECT_EQ(s.declined_serials, c.declined);
    // The device is stored even when it is unauthorized.
    EXPECT_EQ(s.device, c.device);  // as reported, usable or not
    EXPECT_EQ(s.phone_packages, TextSet{"dev.orvl.mirel.android"});
  }
}

// A declined serial is forgotten only when a poll reports no phone. P1 stays unprompted, then a
// poll without a phone clears the decline, and the next P1 report prompts again.
TEST(DevicesMessageTest, DeclinedPhoneIsOfferedAgainOnlyAfterAPollWithoutAPhone) {
  LauncherRig rig;
  rig.state().declined_serials = {"P1"};
  apply_worker_message(*rig.app, devices(usable_phone("P1")));
  EXPECT_FALSE(rig.state().prompt_device);
  apply_worker_message(*rig.app, devices(std::nullopt));
  apply_worker_message(*rig.app, devices(usable_phone("P1")));
  ASSERT_TRUE(rig.state().prompt_device);
  EXPECT_EQ(rig.state().prompt_device->serial, "P1");
}

TEST(PictureMessageTest, FramesAndMediaBecomeTexturesOnce) {
  LauncherRig rig;
  LauncherState& s = rig.state();
  // Stands for an embedded banner already shown for the app, 1440 × 216, which a delivered
  // thumbnail must replace.
  const ImageHandle banner{0, 1440, 216};
  s.thumbnails.emplace(kBannerAppId, banner);
  s.device = usable_phone("P1", "Pixel 8");
  EXPECT_FALSE(device_frame_texture(s));  // no built-in frame in this rig, none arrived

  // A 6 × 12 bitmap becomes the "pixel_8" texture. device_frame_texture then returns it because
  // the current phone's model maps to that key.
  apply_worker_message(*rig.app, msg::FrameImage{"pixel_8", bmp_bytes(6, 12)});
  ASSERT_TRUE(s.frame_textures.contains("pixel_8"));
  EXPECT_EQ(s.frame_textures.at("pixel_8").height, 12u);
  EXPECT_EQ(device_frame_texture(s)->index, s.frame_textures.at("pixel_8").index);

  // The logo (4 × 4) and the thumbnail (8 × 2) are stored under the app id. The widths show which
  // picture landed where.
  apply_worker_message(*rig.app, msg::AppMedia{kBannerAppId, bmp_bytes(4, 4), bmp_bytes(8, 2)});
  EXPECT_EQ(s.logos.at(kBannerAppId).width, 4u);
  EXPECT_EQ(s.thumbnails.at(kBannerAppId).width, 8u);  // the delivery replaces the embedded banner
  // The upload count is recorded after the first deliveries; the repeats below must not raise it.
  const std::size_t uploaded = rig.app->renderer.uploaded.size();

  // Repeats (every sync delivers them again) are not uploaded: uploads are never freed.
  for (int i = 0; i < 3; ++i) {
    apply_worker_message(*rig.app, msg::FrameImage{"pixel_8", bmp_bytes(6, 12)});
    apply_worker_message(*rig.app, msg::AppMedia{kBannerAppId, bmp_bytes(4, 4), bmp_bytes(8, 2)});
  }
  EXPECT_EQ(rig.app->renderer.uploaded.size(), uploaded);
  EXPECT_EQ(s.thumbnails.at(kBannerAppId).width, 8u);
}

TEST(PictureMessageTest, BadOrOversizedPicturesAreAbsent) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> too_many_bytes = bmp_bytes(3400, 3400);  // 11.6 megapixels in 34.7 MB of file
  ASSERT_GT(too_many_bytes.size(), kMaxPictureBytes);
  // Each case breaks one limit. Sides above 8192 are refused. 8000 × 2100 is 16.8 megapixels, over
  // the 16 megapixel limit. The last case is a file over kMaxPictureBytes.
  const Case cases[] = {
      {"not a picture", {1, 2, 3, 4, 5}},
      {"truncated", [] { auto b = bmp_bytes(16, 16); b.resize(80); return b; }()},
      {"a side above 8192", bmp_bytes(8193, 1, 1)},
      {"more than 16 megapixels", bmp_bytes(8000, 2100, 1)},
      {"more than 32 MiB", std::move(too_many_bytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    // The same bytes are tried as a frame, as a logo alone and as a thumbnail alone. A refused
    // picture leaves no entry in any map and no upload.
    apply_worker_message(*rig.app, msg::FrameImage{"pixel_9", c.bytes});
    apply_worker_message(*rig.app, msg::AppMedia{"dev.orvl.mirel", c.bytes, std::nullopt});
    apply_worker_message(*rig.app, msg::AppMedia{"dev.orvl.mirel", std::nullopt, c.bytes});
    EXPECT_TRUE(rig.state().frame_textures.empty());
    EXPECT_TRUE(rig.state().logos.empty());
    EXPECT_TRUE(rig.state().thumbnails.empty());
    EXPECT_TRUE(rig.app->renderer.uploaded.empty());
  }
  // At the limits a picture is taken.
  LauncherRig rig;
  // A side of exactly 8192 is accepted, so the limit on a side is inclusive.
  apply_worker_message(*rig.app, msg::FrameImage{"pixel_9", bmp_bytes(8192, 2, 1)});
  EXPECT_TRUE(rig.state().frame_textures.contains("pixel_9"));
}

// Progress is kept per app id: "a" goes from 10 to 90 and "b" stays separate, leaving two entries.
TEST(ProgressMessageTest, LatestReportPerAppWins) {
  LauncherRig rig;
  apply_worker_message(*rig.app, msg::Progress{"a", "Downloading", 10});
  apply_worker_message(*rig.app, msg::Progress{"b", "Verifying", 20});
  apply_worker_message(*rig.app, msg::Progress{"a", "Writing", 90});
  EXPECT_EQ(rig.state().progress.size(), 2u);
  EXPECT_EQ(rig.state().progress.at("a").text, "Writing");
  EXPECT_EQ(rig.state().progress.at("a").percent, 90);
}

// The label depends on the job kind and starts the toast text. An InstallPc success reads "Desktop
// (Windows) | Installed"; a failure reads "Failed | Desktop (Windows): disk full".
msg::JobResult result(JobKind job, std::string app_id, std::expected<std::string, std::string> outcome) {
  const char* label = job == JobKind::InstallPc     ? "Desktop (Windows)"
                      : job == JobKind::InstallPhone ? "Phone (Android)"
                      : job == JobKind::LaunchPc     ? "Desktop"
                                                     : "Phone";
  return msg::JobResult{std::move(outcome), std::move(app_id), label, job};
}
std::expected<std::string, std::string> ok(std::string text) { return text; }
std::expected<std::string, std::string> failed(std::string text) { return std::unexpected(std::move(text)); }

// The wizard for `app_id`, opened as the cards open it and sent to its install step by the dispatcher.
RigSetup installing(std::string app_id, bool to_phone) {
  // Loads the sample catalog and a usable phone, opens the PC or phone wizard for the app, then
  // moves it to the install step.
  return [app_id, to_phone](LauncherRig& rig) {
    LauncherState& s = rig.state();
    s.apps = sample_catalog();
    s.device = usable_phone();
    dispatch_action(*rig.app, action(to_phone ? ActionKind::OpenWizardPhone : ActionKind::OpenWizardPc, app_id));
    dispatch_action(*rig.app, action(ActionKind::WizardInstall));
    // A progress entry is planted so each case can check whether the result removes it.
    s.progress[app_id] = {"Downloading", 40};
    rig.jobs();  // the install job itself is not what these tests look at
  };
}
// Offers launcher 0.4.0, opens the launcher's update wizard and starts its install. standalone
// sets the window mode before the wizard opens.
RigSetup launcher_installing(bool standalone) {
  return [standalone](LauncherRig& rig) {
    LauncherState& s = rig.state();
    s.standalone = standalone;
    s.update_version = "0.4.0";
    s.update_url = "https://dl/launcher.exe";
    s.update_sha256 = "dd44";
    dispatch_action(*rig.app, action(ActionKind::OpenLauncherUpdate));
    dispatch_action(*rig.app, action(ActionKind::WizardInstall));
    rig.jobs();
  };
}
// Runs two setups in order. The install metadata is written after the wizard is already
// installing.
RigSetup then(RigSetup first, RigSetup second) {
  return [first, second](LauncherRig& rig) {
    first(rig);
    second(rig);
  };
}
// Writes install metadata for mirel 1.3.9 together with a present executable.
void installed_release(LauncherRig&) { LauncherRig::install("dev.orvl.mirel", "1.3.9"); }
void installed_from_workspace(LauncherRig&) {
  LauncherRig::install("dev.orvl.mirel", "1.3.9");
  // Overwrites the metadata with a local workspace source. A successful result then leaves the
  // wizard on its finish step and does not start the app.
  InstalledMetadata m{"dev.orvl.mirel", "1.3.9", "dev.orvl.mirel.exe", 1, "Local Workspace (mirel)"};
  ASSERT_TRUE(catalog::save_installed_metadata("dev.orvl.mirel"_app_id, m));
}

TEST(JobResultTest, ResultsReachOnlyTheirOwnWizardAndToast) {
  struct Case {
    const char* name;
    RigSetup setup;
    msg::JobResult message;
    std::string wizard;  // describe() afterwards
    std::vector<std::string> jobs;
    std::vector<std::string> toasts;
    bool progress_kept;  // the app's progress entry is still there
  };
  // The shared start of describe() for mirel's PC and phone wizards; each case appends its step,
  // flag and error text.
  const std::string mirel_pc = "dev.orvl.mirel 1.4.0 pc 1111 ";
  const std::string mirel_phone = "dev.orvl.mirel 1.4.0 phone 0000 ";
  // Install results of the wizard's own kind move it on: to a launch and "none", to the finish
  // step, or back to step 2 with the error. Launch results and results of the other platform leave
  // it as it was. Install results remove the app's progress entry and launch results keep it.
  const Case cases[] = {
      {"a verified PC install closes the wizard and starts the app",
       then(installing("dev.orvl.mirel", false), installed_release), result(JobKind::InstallPc, "dev.orvl.mirel", ok("Installed")),
       "none", {"LaunchPc dev.orvl.mirel mirel"}, {"Desktop (Windows) | Installed"}, false},
      {"an install without a digest waits on the finish step",
       then(installing("dev.example.pc", false),
            [](LauncherRig&) { LauncherRig::install("dev.example.pc", "2.0"); }),
       result(JobKind::InstallPc, "dev.example.pc", ok("Installed")), "dev.example.pc 2.0 pc 1111 step3 1 -", {},
       {"Desktop (Windows) | Installed"}, false},
      {"a local build after a failed download waits on the finish step",
       then(installing("dev.orvl.mirel", false), installed_from_workspace),
       result(JobKind::InstallPc, "dev.orvl.mirel", ok("Installed")), mirel_pc + "step3 1 -", {},
       {"Desktop (Windows) | Installed"}, false},
      {"a failed PC install shows its error", installing("dev.orvl.mirel", false),
       result(JobKind::InstallPc, "dev.orvl.mirel", failed("disk full")), mirel_pc + "step2 0 disk full", {},
       {"Failed | Desktop (Windows): disk full"}, false},
      {"a phone install shows the finish step", installing("dev.orvl.mirel", true),
       result(JobKind::InstallPhone, "dev.orvl.mirel", ok("Pushed")), mirel_phone + "step3 1 -", {},
       {"Phone (Android) | Pushed"}, false},
      {"a launch failure does not touch the install's wizard", installing("dev.orvl.mirel", false),
       result(JobKind::LaunchPc, "dev.orvl.mirel", failed("no exe")), mirel_pc + "step2 0 -", {},
       {"Failed | Desktop: no exe"}, true},
      {"a launch success does not complete the install's wizard", installing("dev.orvl.mirel", false),
       result(JobKind::LaunchPc, "dev.orvl.mirel", ok("Launched dev.orvl.mirel")), mirel_pc + "step2 0 -", {},
       {"Desktop | Launched dev.orvl.mirel"}, true},
      {"a phone launch named like the app touches nothing", installing("dev.orvl.mirel", true),
       result(JobKind::LaunchPhone, "dev.orvl.mirel", ok("Launched dev.orvl.mirel on SER123")),
       mirel_phone + "step2 0 -", {}, {"Phone | Launched dev.orvl.mirel on SER123"}, true},
      {"a PC result leaves the phone wizard of the same app alone", installing("dev.orvl.mirel", true),
       result(JobKind::InstallPc, "dev.orvl.mirel", failed("x")), mirel_phone + "step2 0 -", {},
       {"Failed | Desktop (Windows): x"}, false},
      {"a result for a wizard not on its install step leaves it alone",
       [](LauncherRig& rig) {
         // Moves the wizard back to step 1 before the result. The result then still toasts and
         // removes progress, but leaves the wizard on that step.
         installing("dev.orvl.mirel", false)(rig);
         dispatch_action(*rig.app, step_action(ActionKind::SetWizardStep, 1));
       },
       result(JobKind::InstallPc, "dev.orvl.mirel", ok("Installed")), mirel_pc + "step1 0 -", {},
       {"Desktop (Windows) | Installed"}, false},
      {"the launcher's own update shows the finish step", launcher_installing(false),
       result(JobKind::InstallPc, kLauncherAppId, ok("Updated")), "dev.orvl.launcher 0.4.0 pc 1110 step3 1 -", {},
       {"Desktop (Windows) | Updated"}, false},
      {"a failed install in the standalone window shows its error", launcher_installing(true),
       result(JobKind::InstallPc, kLauncherAppId, failed("no space")), "dev.orvl.launcher 0.4.0 pc 1110 step2 0 no space",
       {}, {"Failed | Desktop (Windows): no space"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    c.setup(rig);
    const std::string app_id = c.message.app_id;
    EXPECT_EQ(apply_worker_message(*rig.app, c.message), MessageOutcome::Applied);
    EXPECT_EQ(describe(rig.state().wizard), c.wizard);
    EXPECT_EQ(describe(rig.jobs()), c.jobs);
    EXPECT_EQ(toast_lines(rig.state()), c.toasts);
    EXPECT_EQ(rig.state().progress.contains(app_id), c.progress_kept);
    // No job result in these cases ends the process.
    EXPECT_TRUE(rig.hooks_log.exits.empty());
  }
}

// The header names the running program: an update put in place runs from the next start, and the catalog
// does not offer it again meanwhile; a release that is no program for this system is not offered again.
TEST(JobResultTest, LauncherUpdateLeavesTheRunningVersionAndIsNotOfferedAgain) {
  struct Case {
    const char* name;
    std::expected<std::string, std::string> outcome;
    bool release_refused;
    std::string update;        // update_fields right after the result
    std::string wizard;        // describe() of the wizard right after the result
    std::string after_sync;    // update_fields after the same release comes again
  };
  // In every case the running version stays 0.3.0. A success clears the offer, and the same
  // release is not offered again after the next sync. A failure keeps the offer. A refused release
  // clears the offer and stays refused. When the running program was installed instead, the wizard
  // names 0.3.0.
  const Case cases[] = {
      {"installed", ok("ORVL Launcher v0.4.0 installed on your PC"), false, "- - -",
       "dev.orvl.launcher 0.4.0 pc 1110 step3 1 -", "- - -"},
      {"failed: the offer stays", failed("x"), false, "0.4.0 https://dl/launcher.exe dd44",
       "dev.orvl.launcher 0.4.0 pc 1110 step2 0 x", "0.4.0 https://dl/launcher.exe dd44"},
      {"refused over the installed copy", failed("The new orvl-launcher.exe is a Windows program"), true, "- - -",
       "dev.orvl.launcher 0.4.0 pc 1110 step2 0 The new orvl-launcher.exe is a Windows program", "- - -"},
      {"refused, the running program installed instead", ok("ORVL Launcher v0.3.0 installed on your PC"), true,
       "- - -", "dev.orvl.launcher 0.3.0 pc 1110 step3 1 -", "- - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    launcher_installing(false)(rig);
    msg::JobResult message = result(JobKind::InstallPc, kLauncherAppId, c.outcome);
    message.release_refused = c.release_refused;
    apply_worker_message(*rig.app, message);
    EXPECT_EQ(rig.state().current_version, "0.3.0");
    EXPECT_EQ(update_fields(rig.state()), c.update);
    EXPECT_EQ(describe(rig.state().wizard), c.wizard);
    // The same release arrives again to see whether it is offered after the result.
    apply_worker_message(*rig.app, catalog_message(launcher_release("0.4.0"), true));
    EXPECT_EQ(update_fields(rig.state()), c.after_sync);
  }
  // An install of the running copy with no version offered at all leaves the version and the offer as they are.
  LauncherRig plain;
  // A fresh rig starts with no offer. An install result with nothing offered leaves both the
  // version and the empty offer alone.
  ASSERT_EQ(update_fields(plain.state()), "- - -");
  apply_worker_message(*plain.app, result(JobKind::InstallPc, kLauncherAppId, ok("Installed")));
  EXPECT_EQ(plain.state().current_version, "0.3.0");
  EXPECT_EQ(update_fields(plain.state()), "- - -");
}

// A release an earlier run found to be no program for this system is not offered; a new upload is.
TEST(CatalogMessageTest, ReleaseRefusedByAnEarlierRunIsNotOffered) {
  LauncherRig rig;
  // The refusal key is built from the release's address and digest. The same pair is not offered
  // and the sync reads as up to date.
  rig.state().refused_release = installer::launcher_release_key("https://dl/launcher.exe", "dd44");
  apply_worker_message(*rig.app, catalog_message(launcher_release("0.4.0"), true));
  EXPECT_EQ(update_fields(rig.state()), "- - -");
  EXPECT_EQ(toast_lines(rig.state()), std::vector<std::string>{"Synced | Catalog & ORVL Launcher are up to date."});
  AppRecord fixed = launcher_release("0.4.0");
  // Only the digest changes, to "ff66". The key no longer matches, so the same version is offered
  // again.
  fixed.windows->sha256 = "ff66";
  apply_worker_message(*rig.app, catalog_message(fixed, true));
  EXPECT_EQ(update_fields(rig.state()), "0.4.0 https://dl/launcher.exe ff66");
}

// The launcher's wizard names what its install would put in place until it starts installing.
TEST(CatalogMessageTest, OpenLauncherWizardFollowsTheOffer) {
  LauncherRig rig;
  rig.state().standalone = true;
  // Opens the launcher wizard before any offer arrives, so each catalog below updates its version.
  dispatch_action(*rig.app, action(ActionKind::OpenLauncherUpdate));
  apply_worker_message(*rig.app, catalog_message(launcher_release("0.4.1"), true));
  EXPECT_EQ(rig.state().wizard->version, "0.4.1");
  apply_worker_message(*rig.app, catalog_message(launcher_release("0.4.1", false), true));
  // An offer without a download makes the wizard name the running 0.3.0.
  EXPECT_EQ(rig.state().wizard->version, "0.3.0");  // an offer without a download copies the running program
  // Once the wizard is installing, a new offer of 0.4.2 no longer changes its version.
  rig.state().wizard->step = WizardStep::Installing;
  apply_worker_message(*rig.app, catalog_message(launcher_release("0.4.2"), true));
  EXPECT_EQ(rig.state().wizard->version, "0.3.0");
}

TEST(JobResultTest, StandaloneInstallHandsOverAndEndsThePass) {
  LauncherRig rig;
  launcher_installing(true)(rig);
  // Writes the installed launcher's executable, so the hand-over start can name its path.
  const fs::path exe = catalog::launcher_exe_path();
  fs::create_directories(exe.parent_path());
  std::ofstream(exe) << "launcher";
  // Queues three messages: progress, the install result, then progress for another app. This shows
  // where the pass stops.
  rig.messages.send(msg::Progress{"dev.orvl.launcher", "Writing", 95});
  rig.messages.send(result(JobKind::InstallPc, kLauncherAppId, ok("Installed")));
  rig.messages.send(msg::Progress{"dev.orvl.other", "Downloading", 5});

  // Only the first progress counts as applied. The result starts the new executable detached,
  // exits with 0, clears its toast and ends the pass. The last message stays in the channel.
  const DrainResult drained = drain_worker_messages(*rig.app);
  EXPECT_EQ(drained.applied, 1u);  // the hand-over itself is no news to draw
  EXPECT_TRUE(drained.ended);
  EXPECT_TRUE(rig.state().toasts.toasts.empty());
  ASSERT_EQ(rig.hooks_log.starts.size(), 1u);
  EXPECT_EQ(rig.hooks_log.starts[0].program, exe.string());
  EXPECT_EQ(rig.hooks_log.exits, std::vector<int>{0});
  EXPECT_FALSE(rig.state().progress.contains("dev.orvl.other"));  // still queued for the next pass
  EXPECT_TRUE(rig.app->msg_rx.try_recv().has_value());
}

// Five progress messages with percents 0 to 4. A limit of 3 applies 0, 1 and 2, leaving percent 2.
// The next pass applies the remaining two, leaving percent 4.
TEST(DrainTest, APassAppliesAtMostItsLimit) {
  LauncherRig rig;
  for (uint8_t i = 0; i < 5; ++i) rig.messages.send(msg::Progress{"a", "step", i});
  DrainResult first = drain_worker_messages(*rig.app, 3);
  EXPECT_EQ(first.applied, 3u);
  EXPECT_FALSE(first.ended);
  EXPECT_EQ(rig.state().progress.at("a").percent, 2);
  DrainResult second = drain_worker_messages(*rig.app, 3);
  EXPECT_EQ(second.applied, 2u);
  EXPECT_EQ(rig.state().progress.at("a").percent, 4);
  // With the queue empty, a pass at the default limit applies nothing.
  EXPECT_EQ(drain_worker_messages(*rig.app).applied, 0u);
}

}  // namespace
}  // namespace orvl::launcher::testing
