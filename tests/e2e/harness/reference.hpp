#pragma once
// What a user would see, checked against committed pictures: a crop of a screenshot compared with a small
// reference PNG in tests/e2e/references/. Rendering is our own CPU device, so a settled screen repeats
// byte for byte; the tolerance is the measured run-to-run difference. With ORVL_E2E_UPDATE_REFERENCES
// set, a crop that no longer matches (or has no reference yet) is written as the new reference instead
// (ImageMagick cuts it from the screenshot file); a failing look leaves what the screen showed in
// build/tests/e2e/actual/.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "desktop.hpp"

namespace orvl::e2e {

// The part of `shot` inside `area`; empty when the area leaves the picture.
image::Rgba8Image crop(const image::Rgba8Image& shot, const ScreenRect& area);

// Share of pixels (0..1) where some colour channel differs by more than `channel_tolerance`; 1 when the
// sizes differ. Pixels that are transparent in `b` (a reference) are not compared: a reference leaves out
// what differs from run to run by the scenario's own making, such as the temporary folder's name in an
// install path. Such a part is cut out of a reference by hand (ImageMagick: -alpha set -region WxH+X+Y
// -alpha transparent +region), and a rewritten reference has to be cut again.
double differing_share(const image::Rgba8Image& a, const image::Rgba8Image& b, int channel_tolerance);

// The crop `area` of the desktop's last screenshot against references/<name>.png: equal when at most
// 0.1 % of the compared pixels differ by more than 4 levels in a channel (reference.cpp says why).
::testing::AssertionResult looks_like_reference(const Desktop& desktop, const image::Rgba8Image& shot,
                                                const ScreenRect& area, const std::string& name);

// The average colour of an area, for checks like "this part is the phone's green".
struct AverageColour {
  double r = 0, g = 0, b = 0;
};
AverageColour average_colour(const image::Rgba8Image& shot, const ScreenRect& area);

}  // namespace orvl::e2e

namespace orvl::e2e {

// Takes screenshots until `area` looks like the reference `name`, up to `limit`. With
// ORVL_E2E_UPDATE_REFERENCES set, a reference that matches is kept; a missing one is written once the area
// has held still for a second, one that never matched is rewritten at the limit.
::testing::AssertionResult wait_for_look(Desktop& desktop, const ScreenRect& area, const std::string& name,
                                         std::chrono::milliseconds limit);

// With ORVL_E2E_UPDATE_REFERENCES set, writes `area` of the last screenshot, scaled to `percent`, as the
// README's picture docs/screenshots/<name>.png; otherwise does nothing.
void save_readme_picture(const Desktop& desktop, const ScreenRect& area, const std::string& name, int percent);

}  // namespace orvl::e2e
