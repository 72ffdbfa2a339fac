// Per-widget animated values: exponential smoothing and eased linear ramps, advanced once per call.
#include <algorithm>
#include <cmath>

#include "orvel_ui/ui.hpp"

namespace orvl::ui {

std::size_t AnimValues::home(AnimKey key) const {
  const uint64_t h = AnimKeyHash{}(key);
  return static_cast<std::size_t>(h ^ (h >> 29)) & (slots_.size() - 1);  // the product's high bits too
}

void AnimValues::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
  for (const Slot& s : old) {
    if (!s.used) continue;
    std::size_t i = home(s.key);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = s;
  }
}

float& AnimValues::try_emplace(AnimKey key, float initial, bool* inserted) {
  if (2 * (size_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home(key);
  while (slots_[i].used && !(slots_[i].key == key)) i = (i + 1) & mask;
  Slot& slot = slots_[i];
  const bool added = !slot.used;
  if (added) {
    slot = {key, true, initial};
    ++size_;
  }
  if (inserted != nullptr) *inserted = added;
  return slot.value;
}

std::optional<float> AnimValues::find(AnimKey key) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(key); slots_[i].used; i = (i + 1) & mask) {
    if (slots_[i].key == key) return slots_[i].value;
  }
  return std::nullopt;
}

float animate_id(Ui& ui, WidgetId id, uint8_t channel, float target, float rate) {
  // A bad input is a step without change: once stored, a NaN would never leave the value again.
  const bool usable = std::isfinite(target) && std::isfinite(rate) && rate >= 0.0f;
  // A new key shows its resting state at once.
  bool inserted = false;
  float& v = ui.anim_values.try_emplace(AnimKey{id, channel}, std::isfinite(target) ? target : 0.0f, &inserted);
  if (inserted || !usable) return v;
  const float k = std::exp(-rate * ui.dt);
  v = v + (1.0f - k) * (target - v);
  return v;
}

float animate(Ui& ui, std::string_view id, uint8_t channel, float target, float rate) {
  return animate_id(ui, widget_id(id), channel, target, rate);
}

namespace {
float ramp(Ui& ui, WidgetId id, bool on, float seconds_in, float seconds_out) {
  float& t = ui.anim_values.try_emplace(AnimKey{id, static_cast<uint8_t>(AnimChannel::Toggle)}, 0.0f);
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
  return ui.anim_values.find(AnimKey{id, channel});
}

}  // namespace orvl::ui
