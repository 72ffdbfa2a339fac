#pragma once
// Where the launcher's controls are on the screen: its layout is fixed in logical pixels times the window's
// scale factor, so a test clicks where a person would see a control without asking the program.

#include <algorithm>
#include <cmath>

#include "desktop.hpp"

namespace orvl::e2e {

struct ScreenPoint {
  int x = 0, y = 0;
};

// Widths of the wizard's buttons whose labels set their width, in logical pixels: the button left of one
// of them stands 10 further left (see LauncherView::wizard_secondary).
inline constexpr double kContinueWidth = 124;    // "Continue"; "Cancel" (96 wide) stands left of it
inline constexpr double kInstallNowWidth = 142;  // "Install Now"; "Back" (92 wide) stands left of it
// A card's second button, right of "Open on PC" (about 146 wide, then an 8 gap): offset for card_button.
inline constexpr double kBesideOpenOnPc = 200;

class LauncherView {
 public:
  LauncherView(const ScreenRect& inside, double scale) : inside_(inside), s_(scale) {}

  const ScreenRect& inside() const { return inside_; }
  double scale() const { return s_; }
  double width() const { return inside_.width / s_; }    // W in logical pixels
  double height() const { return inside_.height / s_; }  // H in logical pixels

  // A logical point of the window on the screen.
  ScreenPoint at(double lx, double ly) const {
    return {inside_.x + static_cast<int>(std::lround(lx * s_)), inside_.y + static_cast<int>(std::lround(ly * s_))};
  }
  // A logical rectangle of the window on the screen.
  ScreenRect area(double lx, double ly, double lw, double lh) const {
    const ScreenPoint p = at(lx, ly);
    return {p.x, p.y, static_cast<int>(std::lround(lw * s_)), static_cast<int>(std::lround(lh * s_))};
  }

  // While the phone pane is in, the catalog body keeps only the width left of it (logical pixels; 0: no pane).
  void set_pane_width(double logical) { pane_w_ = logical; }
  double body_width() const { return std::max(width() - pane_w_, 0.0); }
  // The catalog body's content column: its left edge and width.
  double content_x() const { return std::max((body_width() - content_w()) / 2, 26.0); }
  double content_w() const { return std::max(std::min(body_width() - 52, 720.0), 320.0); }
  // Card i (from 0, unscrolled): its top, and its whole rectangle.
  double card_top(int i) const { return 60 + 42 + 288.0 * i; }
  ScreenRect card(int i) const { return area(content_x(), card_top(i), content_w(), 272); }
  // Card i below its banner and right of its icon tile: name, version, category, description, buttons.
  ScreenRect card_text(int i) const { return area(content_x() + 78, card_top(i) + 112, content_w() - 78, 158); }
  // A point inside the n-th button (from 0) of card i's action row, `offset` logical pixels from where the
  // buttons start (buttons are at least 130 wide, so 40 lands inside the first).
  ScreenPoint card_button(int i, double offset = 40) const { return at(content_x() + 18 + offset, card_top(i) + 218 + 18); }
  ScreenRect card_row(int i) const { return area(content_x(), card_top(i) + 210, content_w(), 52); }
  // Card i's overflow button, and entry k (from 0) of its open menu.
  ScreenPoint card_menu(int i) const { return at(content_x() + content_w() - 18 - 15, card_top(i) + 12 + 15); }
  ScreenPoint card_menu_entry(int i, int k) const {
    const double mx = content_x() + content_w() - 18 - 30, my = card_top(i) + 12;
    return at(mx + 30 - 226 + 6 + 107, my + 36 + 6 + 34.0 * k + 16);
  }

  // The setup wizard: the overlay dialog over the page, or the whole standalone window.
  ScreenRect wizard(bool standalone) const {
    if (standalone) return area(0, 0, width(), height());
    const double w = std::min(500.0, width() - 32), h = 384;
    return area((width() - w) / 2, (height() - h) / 2, w, h);
  }
  // The rightmost button of the wizard's row (Continue, Install Now, Finish, or Back after an error).
  ScreenPoint wizard_primary(bool standalone) const { return wizard_row(standalone, 20); }
  // The button left of it, whose own width is fixed, when the primary button is `primary_w` wide.
  ScreenPoint wizard_secondary(bool standalone, double primary_w) const {
    return wizard_row(standalone, primary_w + 10 + 46);
  }
  // Check box k (from 0) of the Options step.
  ScreenPoint wizard_option(bool standalone, int k) const {
    const ScreenRect a = wizard(standalone);
    const double ax = (a.x - inside_.x) / s_, ay = (a.y - inside_.y) / s_;
    const double l = std::max(s_, 1.0) / s_;
    return at(ax + 24 + 9, ay + l + 66 + 64 + 68 + 30.0 * k + 13);
  }

  // The Finish step's "Launch ... when setup exits" check box.
  ScreenPoint wizard_launch_on_finish(bool standalone) const {
    const ScreenRect a = wizard(standalone);
    const double ax = (a.x - inside_.x) / s_, ay = (a.y - inside_.y) / s_;
    const double l = std::max(s_, 1.0) / s_;
    return at(ax + 24 + 9, ay + l + 66 + 64 + 112 + 13);
  }

  // The uninstall confirmation's "Uninstall" and "Cancel" buttons.
  ScreenPoint uninstall_confirm() const { return uninstall_button(24 + 112 / 2.0); }
  ScreenPoint uninstall_cancel() const { return uninstall_button(24 + 112 + 10 + 92 / 2.0); }
  ScreenRect uninstall_dialog() const {
    const double w = std::min(400.0, width() - 32);
    return area((width() - w) / 2, (height() - 176) / 2, w, 176);
  }

  // The newest toast of the stack (its resting place, bottom right of the page), and its accent bar: toasts
  // stand above everything, so a control under one does not answer until the toast has gone.
  ScreenRect toast() const {
    const double page_h = height() - 60, area_x = 24, area_w = width() - 48, area_bottom = 84 + page_h - 48;
    const double w = width() >= 640 ? std::min(area_w - 32, 360.0) : area_w - 32;
    return area(area_x + area_w - 16 - w, area_bottom - 16 - 68, w, 68);
  }
  ScreenRect toast_accent_bar() const {
    const ScreenRect t = toast();
    return {t.x + static_cast<int>(std::lround(10 * s_)), t.y + static_cast<int>(std::lround(12 * s_)),
            std::max(1, static_cast<int>(std::lround(3 * s_))), static_cast<int>(std::lround(44 * s_))};
  }

  // The header's pill ("Update" or "Check Sync") at the right end of the 60-pixel header.
  ScreenPoint header_pill() const { return at(width() - 24 - 118.0 / 2, 30); }

  // The connect prompt: the dialog, and its "Connect" and "Not Now" buttons.
  ScreenRect prompt() const {
    const double w = std::min(420.0, width() - 32), h = 196;
    return area((width() - w) / 2, (height() - h) / 2, w, h);
  }
  ScreenPoint prompt_connect() const { return prompt_button(54); }
  ScreenPoint prompt_decline() const { return prompt_button(108 + 10 + 48); }

 private:
  // A point of the wizard's button row, `from_right` logical pixels left of the row's right end.
  ScreenPoint wizard_row(bool standalone, double from_right) const {
    const ScreenRect a = wizard(standalone);
    const double ax = (a.x - inside_.x) / s_, ay = (a.y - inside_.y) / s_;
    const double aw = a.width / s_, ah = a.height / s_;
    return at(ax + aw - 24 - from_right, ay + ah - 56 + 18);
  }
  // A point of the uninstall confirmation's button row, `from_right` logical pixels left of its right edge.
  ScreenPoint uninstall_button(double from_right) const {
    const ScreenRect d = uninstall_dialog();
    const double dx = (d.x - inside_.x) / s_, dy = (d.y - inside_.y) / s_, dw = d.width / s_;
    return at(dx + dw - from_right, dy + 24 + (176 - 48) - 36 + 18);
  }
  ScreenPoint prompt_button(double from_right) const {
    const double w = std::min(420.0, width() - 32), h = 196;
    const double dx = (width() - w) / 2, dy = (height() - h) / 2;
    const double x0 = dx + 24, y0 = dy + 24, iw = w - 48;
    return at(x0 + iw - from_right, y0 + (h - 48) - 36 + 18);
  }

  ScreenRect inside_;
  double s_;
  double pane_w_ = 0;
};

}  // namespace orvl::e2e
