/*
 * Draws a phone's battery gauge whose shape follows the card's hover value h, from 0 to 1. The
 * body, nub and level bar are drawn first, then the bolt and percentage inside a clip one inset
 * from the body's edge. The gauge's width, the bolt's position and the text's offset and opacity
 * all move linearly with h, so the percentage slides in as the gauge opens. The nub's right edge
 * is returned for the caller's next item.
 */
#include "screens/battery_gauge.hpp"

#include <algorithm>
#include <string>

#include <orvl_gpu/draw/draw_list.hpp>

#include "screens/screen_kit.hpp"

namespace orvl::screens {
namespace {

constexpr Rgba kBodyFill{0.04f, 0.05f, 0.07f, 0.78f};
constexpr Rgba kBodyLine{0.94f, 0.94f, 0.96f, 0.95f};
constexpr Rgba kNubFill{0.94f, 0.94f, 0.96f, 0.9f};
constexpr Rgba kLow{0.94f, 0.27f, 0.27f, 1.0f};
constexpr Rgba kFair{0.96f, 0.62f, 0.04f, 1.0f};
constexpr Rgba kGood{0.24f, 0.88f, 0.18f, 1.0f};
constexpr Rgba kBoltShadow{0.04f, 0.06f, 0.05f, 0.72f};
constexpr Rgba kBoltLight{1.0f, 0.96f, 0.75f, 1.0f};

// With kLowBattery 16 and kFairBattery 31, level 15 is red, 16 to 30 amber and 31 up green; alpha
// is kept. At h 0 the colour is unchanged, at h 1 each channel is scaled by 1 - 0.48 * 0.75 =
// 0.64.
Rgba level_color(unsigned level, float hover) {
  Rgba c = level < kLowBattery ? kLow : level < kFairBattery ? kFair : kGood;
  // The bar darkens as the percentage text appears over it.
  const float dim = 1.0f - 0.48f * std::min(0.75f * hover, 1.0f);
  c.r *= dim, c.g *= dim, c.b *= dim;
  return c;
}

// A lightning bolt of height v centred at c: six points, closed.
LinePath bolt_outline(Point c, float v) {
  // Only the x offsets use u, 0.62 of the height, so the bolt is narrower than it is tall.
  const float u = 0.62f * v;
  constexpr std::array<Point, 6> kUnit{{{0.14f, -0.5f}, {-0.46f, 0.04f}, {-0.02f, 0.04f},
                                        {-0.16f, 0.5f}, {0.46f, -0.04f}, {0.02f, -0.04f}}};
  LinePath path = path_move_to({}, {c.x + kUnit[0].x * u, c.y + kUnit[0].y * v});
  for (std::size_t i = 1; i < kUnit.size(); ++i)
    path = path_line_to(std::move(path), {c.x + kUnit[i].x * u, c.y + kUnit[i].y * v});
  return path_close(std::move(path));
}

}  // namespace

float draw_battery_gauge(ui::Ui& ui, Point origin, const std::optional<BatteryStatus>& battery, float hover) {
  const float s = ui.scale, h = hover;
  // A missing reading shows 100, and a reported level above 100 is capped so the text never passes
  // "100%".
  const unsigned level = battery ? std::min<unsigned>(battery->level, 100) : 100;
  const bool charging = battery && battery->charging;

  const std::string percent = std::to_string(level) + "%";
  const ui::TextStyle percent_style = text_style({1, 1, 1, 1}, 10.5f, 600);
  const float pw = ui::measure_text(ui, percent, percent_style);
  // The gauge widens on hover to make room for the percentage.
  const float open_w = std::max(48 * s, 12 * s + (charging ? 10 * s : 0) + pw);
  // Closed (h 0) the body is 30 s wide; open (h 1) it is open_w, never less than 48 s; h 0.5 lies
  // halfway.
  const float gw = 30 * s + (open_w - 30 * s) * h;
  const float gh = 15.5f * s;
  const Rect body{origin.x, origin.y, gw, gh};
  const float mid_y = origin.y + gh / 2.0f;

  ui::draw_rect(ui, body, solid(kBodyFill, 4.5f * s, kBodyLine, std::max(1.5f * s, 1.0f)));
  // The nub sits 1.2 s past the body's right edge, its 6 s height centred on mid_y.
  const Rect nub{body.x + gw + 1.2f * s, mid_y - 3 * s, 2.5f * s, 6 * s};
  ui::draw_rect(ui, nub, solid(kNubFill, 1.25f * s));

  // The bar never drops below 8% of the inner width, so an empty phone still shows a red sliver;
  // level 50 at a closed 30 s body fills 12.7 s of the 25.4 s inside.
  const float fill_share = std::clamp(static_cast<float>(level) / 100.0f, 0.08f, 1.0f);
  ui::draw_rect(ui, {body.x + 2.3f * s, body.y + 2.3f * s, fill_share * std::max(gw - 4.6f * s, 0.0f),
                     std::max(gh - 4.6f * s, 0.0f)},
                solid(level_color(level, h), std::max(4.5f * s - 1.38f * s, 1.0f)));

  ui::push_clip(ui, inset(body, 1.5f * s));
  if (charging) {
    // The bolt starts in the middle and moves to the left end as the percentage slides in beside it.
    const float centre_x = body.x + gw / 2.0f + (body.x + 8.5f * s - (body.x + gw / 2.0f)) * h;
    const LinePath bolt = bolt_outline({centre_x, mid_y}, 9.5f * s);
    // The wider dark stroke goes first so the light stroke on top keeps a dark rim.
    stroke_path(ui.draw_list, bolt, std::max(2.4f * s, 1.8f), kBoltShadow);
    stroke_path(ui.draw_list, bolt, std::max(1.35f * s, 1.1f), kBoltLight);
  }
  // Below h 0.02 no text is drawn; its alpha stays 0 until h passes 0.1 and reaches 1 at h 1,
  // while its 6 s offset to the right shrinks to 0.
  if (h > 0.02f) {
    const float x = (charging ? body.x + 14.5f * s : body.x + gw / 2.0f - pw / 2.0f) + 6 * s * (1.0f - h);
    ui::draw_text(ui, x, mid_y - 6.8f * s, percent,
                  text_style({1, 1, 1, std::clamp((h - 0.1f) / 0.9f, 0.0f, 1.0f)}, 10.5f, 600));
  }
  ui::pop_clip(ui);
  return nub.x + nub.w;
}

}  // namespace orvl::screens
