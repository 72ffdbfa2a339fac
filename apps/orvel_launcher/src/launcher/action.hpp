#pragma once
// A user request as the screens record it while they draw: a small record appended to the frame's list
// of actions and applied after the frame by dispatch_action. The screens never send jobs or start
// processes themselves, and they change the state only where a change belongs to the drawing itself: the
// toast list (advanced and pruned by draw_toasts), the wizard's option check boxes, the phone pane's split
// ratio (while its splitter is dragged, and when it is clamped to the window), the phone pane's rectangle
// for the mirror, the app id of the open card menu, and the copy of the offered phone that the connect
// prompt keeps while it closes. Everything else, the wizard's step included, goes through an Action.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvl::launcher {

// What is requested, in numeric order.
enum class ActionKind : uint8_t {
  CheckSync = 0,           // sync the catalog and poll the phone
  OpenLauncherUpdate = 1,  // open the launcher's own wizard for the offered version
  RefreshDevices = 2,      // poll the phone
  ConnectPhone = 3,        // text_arg: serial; mirror that phone
  DeclinePhone = 4,        // text_arg: serial; do not offer that phone again
  DisconnectPhone = 5,     // stop mirroring
  OpenWizardPc = 6,        // text_arg: app id; the wizard for this PC
  OpenWizardPhone = 7,     // text_arg: app id; the wizard for the phone
  SetWizardStep = 8,       // byte_arg: the step
  WizardInstall = 9,       // start the wizard's install job
  CloseWizard = 10,        // close the overlay wizard
  QuitApp = 11,            // end the standalone wizard
  FinishStandalone = 12,   // byte_arg: launch flag; finish the standalone wizard
  LaunchOnPc = 13,         // text_arg: app id
  AskUninstall = 14,       // text_arg: app id; open the confirmation
  ConfirmUninstall = 15,   // text_arg: app id; uninstall now
  CancelUninstall = 16,    // close the confirmation
  LaunchOnPhone = 17,      // text_arg: Android package name
  PhoneKey = 18,           // key_code: Android key code
  RotatePhone = 19,        // flip the phone's orientation
};

struct Action {
  ActionKind kind = ActionKind::CheckSync;  // what is requested
  uint8_t byte_arg = 0;                     // the step of SetWizardStep, the launch flag of FinishStandalone
  uint32_t key_code = 0;                    // the Android key code of PhoneKey
  std::string text_arg;                     // an app id, a serial or a package name; empty when not used
};

// The frame's actions in push order.
using ActionList = std::vector<Action>;

inline Action action(ActionKind kind) { return Action{kind, 0, 0, {}}; }
inline Action action(ActionKind kind, std::string text) { return Action{kind, 0, 0, std::move(text)}; }
inline Action step_action(ActionKind kind, uint8_t byte_arg) { return Action{kind, byte_arg, 0, {}}; }
inline Action key_action(uint32_t key_code) { return Action{ActionKind::PhoneKey, 0, key_code, {}}; }

// "Removed {} from PC." with the app id.
std::string format_removed_text(std::string_view app_id);
// "Connect an Android phone via USB to push & install APK".
std::string phone_required_text();

}  // namespace orvl::launcher
