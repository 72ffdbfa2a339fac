// The uninstall confirmation: which app, what is removed and kept, "Cancel" or "Uninstall".
#include <algorithm>
#include <string>

#include <orvel_ui/widgets.hpp>

#include "screens/dialogs.hpp"

namespace orvl::screens {

void draw_uninstall_confirm(ui::Ui& ui, Rect D, const launcher::LauncherState& state, const std::string& app_id,
                            launcher::ActionList& actions) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale;
  const float x0 = D.x + 24 * s, y0 = D.y + 24 * s, iw = std::max(D.w - 48 * s, 0.0f);
  // A catalog sync may have removed the record since the question was asked: then the id stands in.
  const AppRecord* record = launcher::find_app(state, app_id);
  const std::string& name = record != nullptr ? record->name : app_id;
  ui::draw_ellipsized(ui, x0, y0, "Uninstall " + name + "?", {t.text, 16, 600}, iw);
  ui::draw_paragraph(ui, x0, y0 + 28 * s, iw,
                     "This removes the desktop executable from your PC. Your local notes and user data are kept safe.",
                     {t.text_muted, 13, 400, FontFamily::NotoSans});

  const float by = y0 + std::max(D.h - 48 * s, 0.0f) - 36 * s;
  const Rect confirm{x0 + iw - 112 * s, by, 112 * s, 36 * s};
  const Rect cancel{confirm.x - 10 * s - 92 * s, by, 92 * s, 36 * s};
  // The id is copied into the action: the confirmation closes when the action is applied.
  if (ui::button(ui, "uninst_confirm_btn", confirm, "Uninstall", icon::kTrash, ui::ButtonStyle::Danger, true))
    actions.push_back(launcher::action(launcher::ActionKind::ConfirmUninstall, app_id));
  if (ui::button(ui, "uninst_cancel_btn", cancel, "Cancel", std::nullopt, ui::ButtonStyle::Ghost, true))
    actions.push_back(launcher::action(launcher::ActionKind::CancelUninstall));
}

}  // namespace orvl::screens
