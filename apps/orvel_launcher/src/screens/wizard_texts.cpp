// The wizard's texts per target and the lines built from the wizard's state.
#include "screens/wizard_texts.hpp"


#include "android/frames.hpp"
#include "catalog/paths.hpp"
#include "common/records.hpp"
#include "orvl/platform/strings/system_text.hpp"

namespace orvl::screens {
namespace {

// The one app id that selects the launcher's own texts in every step.
constexpr std::string_view kLauncherId = "dev.orvl.launcher";

// The checklist thresholds rise to 100, so the last item counts as done only when the install
// reports completion.
const WizardTexts kPcApp{
    "This wizard will download and install the native release build onto your device and configure system "
    "shortcuts.",
    {"Signed native 64-bit release binary verified against catalog",
     "Isolated local-first installation in %LOCALAPPDATA%\\Orvel", "Optional Desktop & Windows Start Menu shortcuts"},
    "INSTALLATION DIRECTORY  \xc2\xb7  17.9 MB REQUIRED",
    "Register local-first Markdown (.md) & orvl:// protocol",
    "Install Now",
    {{{"Verify release manifest & prepare directory", 18},
      {"Download application package payload", 75},
      {"Extract & write native binaries to disk", 90},
      {"Create Windows Start Menu & Desktop shortcuts", 100}}},
};

const WizardTexts kLauncher{
    "This wizard will install ORVL Launcher onto your computer so you can manage desktop applications and mirror "
    "your Android phone over USB.",
    {"Native GPU-accelerated application catalog & auto-updater",
     "Zero-latency 60fps Android USB screen mirroring & ADB controls",
     "One-click orvl:// browser protocol for instant site installs"},
    "INSTALLATION DIRECTORY  \xc2\xb7  13.4 MB REQUIRED",
    "Register orvl:// protocol for one-click web installs",
    "Install Now",
    {{{"Verify installer & prepare %LOCALAPPDATA%\\Orvel\\Launcher", 20},
      {"Unpack orvl-launcher.exe GPU runtime & assets", 60},
      {"Register orvl:// URI protocol in Windows Registry", 88},
      {"Create Windows Start Menu & Desktop shortcuts", 100}}},
};

// The phone column has no Welcome texts of its own (the app's are shown) and no options.
const WizardTexts kPhone{
    kPcApp.welcome,
    kPcApp.bullets,
    "TARGET ANDROID DEVICE  \xc2\xb7  8.4 MB APK",
    "",
    "Install on Phone",
    {{{"Verify connected Android USB device", 15},
      {"Download signed Android APK package", 78},
      {"Push & install package via ADB bridge", 95},
      {"Verify package registration on device", 100}}},
};

// Indexed by the shown step; step_line_text relies on shown_step having kept it within 0..3.
constexpr std::array<std::string_view, 4> kStepNames = {"WELCOME", "CONFIGURATION", "INSTALLING", "COMPLETE"};

}  // namespace

WizardTarget wizard_target(const launcher::WizardState& wizard) {
  // The launcher id wins over to_phone, so the launcher always gets the launcher texts, never the
  // phone ones.
  if (wizard.app_id == kLauncherId) return WizardTarget::Launcher;
  return wizard.to_phone ? WizardTarget::Phone : WizardTarget::PcApp;
}

const WizardTexts& wizard_texts(WizardTarget target) {
  switch (target) {
    case WizardTarget::Launcher: return kLauncher;
    case WizardTarget::Phone: return kPhone;
    // PcApp falls out of the switch, so any other value also gets the PC app texts.
    case WizardTarget::PcApp: break;
  }
  return kPcApp;
}

const WizardTexts& welcome_texts(const launcher::WizardState& wizard) {
  // Phones have no welcome of their own, so only the launcher id changes it.
  return wizard.app_id == kLauncherId ? kLauncher : kPcApp;
}

// The launcher's folder comes from launcher_dir. Other ids are parsed into an AppId, and only a
// valid one yields a folder.
std::string install_folder_text(const launcher::WizardState& wizard) {
  if (wizard.app_id == kLauncherId) return platform::utf8_from_path(catalog::launcher_dir());
  if (const std::optional<catalog::AppId> id = catalog::AppId::from_text(wizard.app_id))
    return platform::utf8_from_path(catalog::app_dir(*id));
  // An id that cannot name a folder gets none; the install itself refuses it.
  return "No install folder for this app id";
}

std::string options_value_text(const launcher::WizardState& wizard, const launcher::LauncherState& state) {
  if (wizard_target(wizard) != WizardTarget::Phone) return install_folder_text(wizard);
  if (!state.device) return "No USB Android device detected";
  // Example: a phone without a model shows as "Android Phone" followed by its short serial in the
  // ADB brackets.
  return state.device->model.value_or("Android Phone") + " (ADB " + android::short_serial(state.device->serial) + ")";
}

std::string finish_text(const launcher::WizardState& wizard) {
  if (wizard_target(wizard) == WizardTarget::Phone) return "Package installed on your connected Android device via ADB.";
  // The two lines are joined by a newline, which the finish step's paragraph keeps as a line
  // break.
  return "Location: " + install_folder_text(wizard) + "\nShortcuts & orvl:// protocol registered.";
}

std::string step_line_text(const launcher::WizardState& wizard, int step) {
  // Phone installs replace the step count with a fixed heading and the version.
  if (wizard_target(wizard) == WizardTarget::Phone) return "ANDROID ADB INSTALLER \xc2\xb7 v" + wizard.version;
  // step indexes kStepNames directly and must be 0..3. Example: step 2 at version 1.4 gives STEP 3
  // OF 4, INSTALLING and v1.4, joined by separators.
  return "STEP " + std::to_string(step + 1) + " OF 4 \xc2\xb7 " +
         std::string(kStepNames[static_cast<std::size_t>(step)]) + " \xc2\xb7 v" + wizard.version;
}

std::string step_title_text(const launcher::WizardState& wizard, int step) {
  // The default case covers step 0 and any other value.
  switch (step) {
    case 1: return "Configure " + wizard.name;
    case 2: return "Installing " + wizard.name + "\xe2\x80\xa6";
    case 3: return wizard.name + " Setup Complete";
    default: return "Welcome to " + wizard.name + " Setup";
  }
}

int shown_step(launcher::WizardStep step) {
  const int n = static_cast<int>(step);
  // Example: a negative value or 4 shows as step 0, Welcome.
  return n >= 0 && n <= 3 ? n : 0;
}

}  // namespace orvl::screens
