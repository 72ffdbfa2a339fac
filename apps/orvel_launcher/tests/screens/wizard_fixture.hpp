#pragma once
// An open wizard for the screen tests: every option ticked, version 1.4.0.

#include <string>

#include "launcher/state.hpp"

namespace orvl::screens::test {

inline launcher::WizardState wizard_for(std::string id, std::string name, bool to_phone,
                                        launcher::WizardStep step = launcher::WizardStep::Welcome) {
  launcher::WizardState w;
  w.app_id = std::move(id);
  w.name = std::move(name);
  w.version = "1.4.0";
  w.to_phone = to_phone;
  w.desktop_shortcut = true;
  w.start_menu_shortcut = true;
  w.register_protocol = true;
  w.launch_on_finish = true;
  w.step = step;
  return w;
}

}  // namespace orvl::screens::test
