#pragma once
// A phone's battery as a small gauge: a dark body with a nub, a level bar coloured by how full it is, a
// bolt while charging, and the percentage that slides in as the gauge widens on hover.

#include <optional>

#include <orvel_ui/ui.hpp>

#include "common/records.hpp"

namespace orvl::screens {

// Level colours: below kLowBattery red, below kFairBattery amber, else green.
inline constexpr unsigned kLowBattery = 16;
inline constexpr unsigned kFairBattery = 31;

// Draws the gauge with its top-left at `origin` for hover value `hover` (the card's); a phone without a
// reading shows 100 and not charging. Returns the right edge of the nub.
float draw_battery_gauge(ui::Ui& ui, Point origin, const std::optional<BatteryStatus>& battery, float hover);

}  // namespace orvl::screens
