#pragma once
// The phone pane's small buttons: a label, or a line glyph (back arrow, house, square, padlock) and a label.

#include <cstdint>
#include <string_view>

#include <orvel_ui/ui.hpp>

namespace orvl::screens {

enum class PhoneGlyph : uint8_t { Back = 0, Home = 1, Recents = 2, Power = 3, LabelOnly = 4 };

// Returns whether it was clicked; a disabled button neither hovers nor clicks.
bool phone_control_button(ui::Ui& ui, std::string_view id, Rect r, std::string_view label, PhoneGlyph glyph,
                          bool enabled);

}  // namespace orvl::screens
