/*
 * Builds the fixed texts shown after an app is removed and when an APK install needs a phone.
 */
#include "launcher/action.hpp"

namespace orvl::launcher {

std::string format_removed_text(std::string_view app_id) {
  std::string text = "Removed ";
  text += app_id;
  text += " from PC.";
  return text;
}

std::string phone_required_text() { return "Connect an Android phone via USB to push & install APK"; }

}  // namespace orvl::launcher
