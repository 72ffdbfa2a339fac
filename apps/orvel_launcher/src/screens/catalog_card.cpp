/*
 * Draws one catalog card: the panel, the banner picture or gradient, the menu button and icon tile
 * raised over the banner, the title line, a clipped description, and at the bottom a running job's
 * progress or the row of buttons. Widget ids join a stem and the card's index, so each card's
 * buttons stay apart. The menu's open state is state.menu_app_id: the button toggles it, and the
 * popup, drawn after the rest of the card, clears it on a press outside itself and its button.
 */
#include "screens/catalog_card.hpp"

#include <algorithm>
#include <array>
#include <numbers>
#include <string>

#include "screens/app_icon.hpp"
#include "screens/screen_kit.hpp"

namespace orvl::screens {
namespace {

using launcher::ActionKind;

// The overflow menu's entries are offered whatever artifacts the app has; the sizes are fixed texts.
constexpr const char* kMenuDownloadExe = "Download EXE (17.9 MB)";
constexpr const char* kMenuDownloadApk = "Download APK (8.4 MB)";
constexpr const char* kMenuUninstall = "Uninstall from PC\xe2\x80\xa6";

// ("card_dl_exe_", 2) gives "card_dl_exe_2".
std::string indexed(std::string_view stem, std::size_t index) { return std::string(stem) + std::to_string(index); }

// The app's installed.json as the frame's cache of the PC's installs has it, else read now.
bool has_installed_metadata(const launcher::LauncherState& state, const AppRecord& app) {
  // Only an app missing from the cached pc_installs has its metadata read here, once per frame it
  // is drawn.
  if (const auto it = state.pc_installs.find(app.id); it != state.pc_installs.end())
    return it->second.installed.has_value();
  return launcher::installed_metadata(app.id).has_value();
}

// The phone the user connected is the usable one the last poll saw, and it lists the package.
bool mirrored_phone_has(const launcher::LauncherState& state, const std::string& package) {
  // The mirrored serial must be the current device's, in the "device" state, and the package must
  // be in that phone's list.
  return state.device && state.device->state == "device" && state.mirror_serial &&
         *state.mirror_serial == state.device->serial && state.phone_packages.contains(package);
}

// In physical pixels; banner_foot is top + one hairline + 108 s.
struct CardGeometry {
  float x, y, w, right, banner_foot;  // banner_foot is B, the line under the banner
};

void draw_banner(ui::Ui& ui, const CardGeometry& g, const AppRecord& app, const launcher::LauncherState& state) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, l = hairline(ui);
  // Inset one hairline on three sides and 108 s tall, so its bottom meets banner_foot.
  const Rect banner{g.x + l, g.y + l, g.w - 2 * l, 108 * s};
  ui::push_clip(ui, banner);
  if (const auto thumb = state.thumbnails.find(app.id); thumb != state.thumbnails.end())
    ui::draw_image(ui, banner, thumb->second, ui::ImageFit::Cover, t.radius_lg);
  else
    ui::draw_rect(ui, banner,
                  {ui::Fill::linear(0.35f, ui::with_alpha(t.control, 0.9f)), t.surface, t.radius_lg * s, {}, 0, 0});
  ui::pop_clip(ui);
  // A shade that lets the banner's foot sink into the card (over a thumbnail, so one layer up).
  const OverPagePictures over_thumbnail(ui);
  // The shade covers the banner's lower 36 s, from 72 s to 108 s, a vertical gradient toward the
  // panel colour.
  ui::draw_rect(ui, {g.x + l, g.y + l + 72 * s, g.w - 2 * l, 36 * s},
                {ui::Fill::linear(std::numbers::pi_v<float> / 2.0f, ui::with_alpha(t.panel, 0.95f)), {0, 0, 0, 0}, 0,
                 {}, 0, 0});
  // A hairline across the whole card width marks banner_foot.
  ui::draw_rect(ui, {g.x, g.banner_foot, g.w, l}, solid(ui::with_alpha(t.border, 0.7f), 0));
}

// The three-dot button; returns its rectangle.
Rect draw_overflow_button(ui::Ui& ui, const CardGeometry& g, std::size_t index, const AppRecord& app,
                          launcher::LauncherState& state) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, l = hairline(ui);
  // A 30 s square whose right edge is the card's content limit, 12 s below the top.
  const Rect m{g.right - 30 * s, g.y + 12 * s, 30 * s, 30 * s};
  const std::string id = indexed("app_menu_btn_", index);
  const ui::ClickArea area = ui::clickable_area(ui, id, m);
  const float h = area.hover;
  // Hover blends the fill from bg to control and raises its alpha from 0.65 to 0.92.
  ui::draw_rect(ui, m, solid(ui::with_alpha(ui::blend(t.bg, t.control, h), 0.65f + 0.27f * h), 7 * s,
                             ui::with_alpha(t.border, 0.8f), l));
  const float dot = std::max(1.3f * s, 1.0f);
  const Rgba dot_color = ui::blend(t.text_dim, t.text, h);
  const float cx = m.x + m.w / 2.0f, cy = m.y + m.h / 2.0f;
  // Three dots 4.2 s apart, each 2 * dot wide with dot never under one pixel.
  for (const float dx : {-4.2f * s, 0.0f, 4.2f * s})
    ui::draw_rect(ui, {cx + dx - dot, cy - dot, 2 * dot, 2 * dot}, solid(dot_color, dot));
  ui::tooltip_with_string_id(ui, id, m, "More options (Re-download, Uninstall)");
  // menu_app_id holds one id, so opening this card's menu closes any other, and a second click
  // closes it.
  if (area.clicked) {
    if (state.menu_app_id == app.id) state.menu_app_id.reset();
    else state.menu_app_id = app.id;
  }
  return m;
}

void draw_title_line(ui::Ui& ui, const CardGeometry& g, const AppRecord& app, bool installed) {
  const ui::Theme& t = ui.theme;
  const float s = ui.scale, l = hairline(ui), B = g.banner_foot;
  // The name starts 78 s in, clear of the 46 s icon tile at 18 s.
  const float nx = g.x + 78 * s;
  const float name_end = nx + ui::draw_ellipsized(ui, nx, B + 6 * s, app.name, text_style(t.text, 16.5f, 600),
                                                  std::max(g.right - nx, 0.0f));
  const std::string version = "v" + app.latest_version;
  const ui::TextStyle version_style = text_style(t.text, 11.5f, 400, FontFamily::FiraMono);
  const Rect chip{name_end + 10 * s, B + 8 * s, ui::measure_text(ui, version, version_style) + 14 * s, 19 * s};
  // If the chip would pass the right limit, neither it nor the subtitle is drawn.
  if (chip.x + chip.w > g.right) return;
  ui::draw_rect(ui, chip, solid(ui::with_alpha(t.control, 0.85f), 5 * s, t.border, l));
  ui::draw_text(ui, chip.x + 7 * s, B + 10.5f * s, version, version_style);
  const float sub_x = chip.x + chip.w + 10 * s;
  // The subtitle needs more than 50 s of room; the negated test also returns on NaN.
  if (!(g.right - sub_x > 50 * s)) return;
  const std::string subtitle = installed ? app.category + "  \xc2\xb7  Installed on PC" : app.category;
  ui::draw_ellipsized(ui, sub_x, B + 10 * s, subtitle, text_style(t.text_dim, 12, 500), g.right - sub_x);
}

void draw_description(ui::Ui& ui, const CardGeometry& g, const AppRecord& app) {
  const float s = ui.scale;
  // Two lines' worth, 42 s, clipped so longer text is cut; at least 100 s wide.
  const Rect box{g.x + 18 * s, g.banner_foot + 30.7f * s, std::max(g.w - 36 * s, 100 * s), 42 * s};
  ui::push_clip(ui, box);
  ui::draw_paragraph(ui, box.x, box.y, box.w, app.description,
                     text_style(ui.theme.text_muted, 13, 400, FontFamily::NotoSans));
  ui::pop_clip(ui);
}

void draw_job_progress(ui::Ui& ui, const CardGeometry& g, float row_y, const launcher::JobProgress& progress) {
  const float s = ui.scale;
  const Rect bar{g.x + 18 * s, row_y + 6 * s, std::max(g.w - 36 * s, 100 * s), 7 * s};
  // The bar is capped at full, while the text shows the raw percent.
  ui::draw_progress_bar(ui, bar, std::min(static_cast<float>(progress.percent) / 100.0f, 1.0f), ui.theme.primary);
  ui::draw_ellipsized(ui, bar.x, row_y + 18 * s,
                      progress.text + " (" + std::to_string(progress.percent) + "%)",
                      text_style(ui.theme.text_muted, 12, 500), bar.w);
}

struct RowButton {
  const char* label;
  const char* id_stem;
  IconIndex icon;
  ui::ButtonStyle style;
  launcher::Action click;
  bool must_fit;  // the Android buttons are left out where they would pass the card's right limit
};

// Windows buttons come first: Update EXE alone when an update exists, else Open on PC plus
// Download EXE when installed, else Download EXE. Android adds Download APK, then Open on Phone
// when the mirrored phone lists the package, which defaults to the app id.
std::vector<RowButton> row_buttons(const launcher::LauncherState& state, const AppRecord& app) {
  std::vector<RowButton> out;
  if (app.windows) {
    const bool pc = launcher::is_installed_on_pc(state, app);
    const bool update = launcher::has_pc_update(state, app);
    if (update) {
      out.push_back({"Update EXE", "card_dl_exe_", icon::kUpload, ui::ButtonStyle::Primary,
                     launcher::action(ActionKind::OpenWizardPc, app.id), false});
    } else if (pc) {
      out.push_back({"Open on PC", "card_open_pc_", icon::kPlay, ui::ButtonStyle::Primary,
                     launcher::action(ActionKind::LaunchOnPc, app.id), false});
      out.push_back({"Download EXE", "card_dl_exe_", icon::kUpload, ui::ButtonStyle::Secondary,
                     launcher::action(ActionKind::OpenWizardPc, app.id), false});
    } else {
      out.push_back({"Download EXE", "card_dl_exe_", icon::kUpload, ui::ButtonStyle::Primary,
                     launcher::action(ActionKind::OpenWizardPc, app.id), false});
    }
  }
  if (app.android) {
    out.push_back({"Download APK", "card_dl_apk_", icon::kUpload, ui::ButtonStyle::Secondary,
                   launcher::action(ActionKind::OpenWizardPhone, app.id), true});
    const std::string package = app.android->package_name.value_or(app.id);
    if (mirrored_phone_has(state, package))
      out.push_back({"Open on Phone", "card_open_phone_", icon::kPlay, ui::ButtonStyle::Ghost,
                     launcher::action(ActionKind::LaunchOnPhone, package), true});
  }
  return out;
}

void draw_action_row(ui::Ui& ui, const CardGeometry& g, float row_y, std::size_t index, const AppRecord& app,
                     const launcher::LauncherState& state, launcher::ActionList& actions) {
  const float s = ui.scale;
  const ui::TextStyle label_style = text_style(ui.theme.text, 14, 500);
  float x = g.x + 18 * s;
  // The loop binds to the returned vector by non-const reference, which keeps it alive and lets
  // each click action be moved out.
  for (RowButton& b : row_buttons(state, app)) {
    // Each button is its label plus 66 s, with 8 s between buttons; only must_fit buttons are
    // checked against the right limit.
    const float w = ui::measure_text(ui, b.label, label_style) + 66 * s;
    if (b.must_fit && x + w > g.right) continue;  // left out, the next one is not moved into its place
    if (ui::button_with_string_id(ui, indexed(b.id_stem, index), {x, row_y, w, 36 * s}, b.label, b.icon, b.style, true))
      actions.push_back(std::move(b.click));
    x += w + 8 * s;
  }
}

void draw_overflow_menu(ui::Ui& ui, Rect m, std::size_t index, const AppRecord& app, bool installed,
                        launcher::LauncherState& state, launcher::ActionList& actions) {
  const float s = ui.scale;
  // 226 s wide with its right edge on the menu button's, 36 s below the button's top; 78 s tall
  // for two entries, 114 s when Uninstall is added.
  const Rect q{m.x + 30 * s - 226 * s, m.y + 36 * s, 226 * s, (installed ? 114 : 78) * s};
  ui::begin_popup(ui, q);
  struct Entry {
    const char* label;
    const char* id_stem;
    std::optional<IconIndex> icon;
    ui::ButtonStyle style;
    ActionKind click;
  };
  std::vector<Entry> entries{{kMenuDownloadExe, "ovf_dl_exe_", std::nullopt, ui::ButtonStyle::Ghost, ActionKind::OpenWizardPc},
                             {kMenuDownloadApk, "ovf_dl_apk_", std::nullopt, ui::ButtonStyle::Ghost, ActionKind::OpenWizardPhone}};
  if (installed) entries.push_back({kMenuUninstall, "ovf_uninst_", icon::kTrash, ui::ButtonStyle::Danger, ActionKind::AskUninstall});
  float y = q.y + 6 * s;
  for (const Entry& e : entries) {
    if (ui::button_with_string_id(ui, indexed(e.id_stem, index), {q.x + 6 * s, y, 214 * s, 32 * s}, e.label, e.icon,
                                  e.style, true))
      actions.push_back(launcher::action(e.click, app.id));
    // Entries are 32 s tall on a 34 s pitch.
    y += 34 * s;
  }
  const std::array<Rect, 2> keep_open{q, m};
  // The button's own rectangle is kept out so its click toggles the menu without also counting as
  // a press outside.
  if (ui::pressed_outside(ui, keep_open)) state.menu_app_id.reset();
  // The menu's scope ends here; the rest of the page is drawn on the page layer again.
  ui::reset_layer(ui);
}

}  // namespace

void draw_catalog_card(ui::Ui& ui, const CatalogColumn& column, float top, std::size_t index, const AppRecord& app,
                       launcher::LauncherState& state, const std::optional<ui::BrandTextures>& brand,
                       launcher::ActionList& actions) {
  const float s = ui.scale, l = hairline(ui);
  const CardGeometry g{column.x, top, column.width, column.right, top + l + 108 * s};
  ui::draw_panel(ui, {g.x, g.y, g.w, kCardHeight * s}, ui.theme.radius_lg * s, ui.theme.panel);
  draw_banner(ui, g, app, state);

  // Also decides the subtitle's "Installed on PC" and whether the menu offers Uninstall.
  const bool installed = has_installed_metadata(state, app);
  Rect menu_button;
  {
    // The menu button and the icon tile lie on the banner.
    const OverPagePictures over_banner(ui);
    menu_button = draw_overflow_button(ui, g, index, app, state);
    draw_app_icon(ui, {g.x + 18 * s, g.banner_foot - 25.3f * s, 46 * s, 46 * s}, app.id, state, brand);
  }
  draw_title_line(ui, g, app, installed);
  draw_description(ui, g, app);

  // The 36 s row ends 18 s above the card's bottom, at top + 218 s.
  const float row_y = top + (kCardHeight - 18 - 36) * s;
  // While the app has a job in state.progress, its progress replaces the buttons.
  if (const auto job = state.progress.find(app.id); job != state.progress.end())
    draw_job_progress(ui, g, row_y, job->second);
  else
    draw_action_row(ui, g, row_y, index, app, state, actions);

  if (state.menu_app_id == app.id) draw_overflow_menu(ui, menu_button, index, app, installed, state, actions);
}

}  // namespace orvl::screens
