#pragma once
// What the wizard says, by what it installs: a catalog app on this PC, the launcher itself, or an app on
// the phone. The sizes in the headings and the checklist's wording are fixed texts; each checklist item
// counts as done from its percentage on.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/state.hpp"

namespace orvl::screens {

// Which column of texts a wizard uses.
enum class WizardTarget : uint8_t { PcApp = 0, Launcher = 1, Phone = 2 };

struct ChecklistItem {
  std::string_view text;  // what the install is doing
  uint8_t done_at = 0;    // percent from which the item counts as done
};

struct WizardTexts {
  std::string_view welcome;                  // the Welcome step's paragraph
  std::array<std::string_view, 3> bullets;   // the Welcome step's three points
  std::string_view options_heading;          // the heading of the Options step's box
  std::string_view third_option;             // the link-protocol option's label (empty: no options)
  std::string_view install_label;            // the Options step's install button
  std::array<ChecklistItem, 4> checklist;    // the Install step's items
};

// The launcher's column by its id alone (its install is always one on this PC); otherwise the phone's
// column when the wizard targets the phone, else the PC column.
WizardTarget wizard_target(const launcher::WizardState& wizard);
// The texts of a target. The Welcome texts follow the app id only: a catalog app's Welcome reads the same
// for the phone.
const WizardTexts& wizard_texts(WizardTarget target);
const WizardTexts& welcome_texts(const launcher::WizardState& wizard);

// The folder the options box and the finish text name: the app's folder, or the launcher's.
std::string install_folder_text(const launcher::WizardState& wizard);
// The options box's value: the install folder, or for the phone the device that will receive the app.
std::string options_value_text(const launcher::WizardState& wizard, const launcher::LauncherState& state);
// The finish box's second text.
std::string finish_text(const launcher::WizardState& wizard);
// The header's step line, e.g. "STEP 2 OF 4 · CONFIGURATION · v1.0".
std::string step_line_text(const launcher::WizardState& wizard, int step);
// The header's title, e.g. "Configure Notes".
std::string step_title_text(const launcher::WizardState& wizard, int step);

// The step shown: a step value past the last counts as Welcome.
int shown_step(launcher::WizardStep step);

}  // namespace orvl::screens
