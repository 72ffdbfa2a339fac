// Per-widget animated values: exponential smoothing and eased linear ramps, advanced once per call.
#include <algorithm>
#include <cmath>

#include "orvel_ui/ui.hpp"

namespace orvl::ui {

float animate_id(Ui& ui, WidgetId id, uint8_t channel, float target, float rate) {
  // A bad input is a step without change: once stored, a NaN would never leave the value again.
  const bool usable = std::isfinite(target) && std::isfinite(rate) && rate >= 0.0f;
  // A new key shows its resting state at once.
  const auto [it, inserted] = ui.anim_values.try_emplace(AnimKey{id, channel}, std::isfinite(target) ? target : 0.0f);
  if (inserted || !usable) return it->second;
  const float k = std::exp(-rate * ui.dt);
  float& v = it->second;
  v = v + (1.0f - k) * (target - v);
  return v;
}

float animate(Ui& ui, std::string_view id, uint8_t channel, float target, float rate) {
  return animate_id(ui, widget_id(id), channel, target, rate);
}

namespace {
float ramp(Ui& ui, WidgetId id, bool on, float seconds_in, float seconds_out) {
  float& t = ui.anim_values.try_emplace(AnimKey{id, static_cast<uint8_t>(AnimChannel::Toggle)}, 0.0f).first->second;
  // std::fmax keeps a NaN duration from turning the ramp into NaN.
  if (on) t += ui.dt / std::fmax(seconds_in, 0.001f);
  else t -= ui.dt / std::fmax(seconds_out, 0.001f);
  t = std::clamp(t, 0.0f, 1.0f);
  const float rest = 1.0f - t;
  return 1.0f - rest * rest * rest;
}
}  // namespace

float animate_toggle(Ui& ui, std::string_view id, bool on, float seconds_in, float seconds_out) {
  return ramp(ui, widget_id(id), on, seconds_in, seconds_out);
}

float animate_toggle_id(Ui& ui, WidgetId id, bool on) { return ramp(ui, id, on, 0.16f, 0.12f); }

std::optional<float> anim_value(const Ui& ui, WidgetId id, uint8_t channel) {
  const auto it = ui.anim_values.find(AnimKey{id, channel});
  if (it == ui.anim_values.end()) return std::nullopt;
  return it->second;
}

}  // namespace orvl::ui
