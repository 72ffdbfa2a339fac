#pragma once
// The dialogs that cover the main page: the setup wizard as a dialog, the uninstall confirmation and the
// connect prompt for a newly found phone. At most one shows in a frame, in that order of precedence. The
// frame root calls preregister_modal before it builds the page, so that no page widget answers under a
// dialog even in the frame in which it opens, and draw_modals after the page and the phone pane, before
// the toasts (which stay above a dialog). The standalone wizard window has no dialogs.

#include <cstdint>
#include <optional>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>

#include "launcher/action.hpp"
#include "launcher/state.hpp"

namespace orvl::screens {

enum class DialogKind : uint8_t { Wizard = 0, Uninstall = 1, ConnectPrompt = 2 };

// The dialog due in this frame: the wizard while one is open, else the uninstall confirmation while one is
// asked for, else the connect prompt while a phone is offered.
[[nodiscard]] std::optional<DialogKind> due_dialog(const launcher::LauncherState& state);

// The dialog's rectangle centred in a window of size (W, H) at scale s, before any entry slide:
// min(500, 400 or 420 px, W - 32 px) wide and 384, 176 or 196 px high.
Rect dialog_rect(DialogKind kind, Point window, float s);

// Before the page: keeps a copy of the offered phone (the prompt is still drawn from it while it fades
// out) and makes the due dialog's rectangle the modal region of this frame, so only widgets built inside
// a modal scope answer, and only inside it.
void preregister_modal(ui::Ui& ui, launcher::LauncherState& state);

// After the page: the due dialog on the modal layer over a scrim, fading and sliding in where it does,
// its buttons' actions appended to `actions`.
void draw_modals(ui::Ui& ui, launcher::LauncherState& state, const std::optional<ui::BrandTextures>& brand,
                 launcher::ActionList& actions);

}  // namespace orvl::screens
