/*
 * Builds the dark palette from packed 0xRRGGBB integers, maps numeric slot indices back to the
 * palette's fields, and derives colours by linear blending or by overriding alpha.
 */
#include "orvel_ui/theme.hpp"

#include <array>

namespace orvl::ui {

Rgba rgb_hex(uint32_t rgb) {
  // Division in 32-bit floats gives the float nearest to byte / 255.
  const auto channel = [&](int shift) { return static_cast<float>((rgb >> shift) & 0xffu) / 255.0f; };
  // Each channel is one byte scaled into [0, 1], so 0x0000ff gives {0, 0, 1, 1}; alpha is always
  // opaque.
  return {channel(16), channel(8), channel(0), 1.0f};
}

Theme dark_theme() {
  Theme t;
  t.name = "TARSEL dark";
  t.bg = rgb_hex(0x09090b);
  t.bg_alt = rgb_hex(0x09090b);
  t.surface = rgb_hex(0x121215);
  t.panel = rgb_hex(0x18181b);
  t.control = rgb_hex(0x27272a);
  t.border = rgb_hex(0x27272a);
  t.focus_ring = rgb_hex(0xa1a1aa);
  t.text = rgb_hex(0xf4f4f5);
  t.text_muted = rgb_hex(0xa1a1aa);
  t.text_dim = rgb_hex(0x71717a);
  t.text_disabled = rgb_hex(0x71717a);
  t.fill_disabled = rgb_hex(0x141417);
  t.primary = rgb_hex(0xfafafa);
  t.on_primary = rgb_hex(0x18181b);
  t.on_accent = rgb_hex(0xffffff);
  t.border_strong = rgb_hex(0x3f3f46);
  t.text_strong = rgb_hex(0xd4d4d8);
  t.success = rgb_hex(0x10b981);
  t.warning = rgb_hex(0xf59e0b);
  t.danger = rgb_hex(0xef4444);
  return t;
}

const Rgba& theme_color(const Theme& t, int slot) {
  // The array order defines the slot numbering, so inserting or reordering an entry renumbers
  // every slot after it.
  const std::array<const Rgba*, kThemeColorCount> slots{
      &t.bg,   &t.bg_alt,     &t.surface,    &t.panel,         &t.control,       &t.border,   &t.focus_ring,
      &t.text, &t.text_muted, &t.text_dim,   &t.text_disabled, &t.fill_disabled, &t.primary,  &t.on_primary,
      &t.on_accent, &t.border_strong, &t.text_strong, &t.success, &t.warning,    &t.danger};
  // Out-of-range slots clamp instead of failing: -3 reads bg, and kThemeColorCount or more reads
  // danger.
  return *slots[static_cast<std::size_t>(slot < 0 ? 0 : slot >= kThemeColorCount ? kThemeColorCount - 1 : slot)];
}

Rgba blend(Rgba a, Rgba b, float f) {
  // f is not clamped: 0 gives a and 1 gives b, and a.r 0.2 toward b.r 0.6 at f 0.25 gives 0.3.
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

Rgba with_alpha(Rgba c, float a) {
  c.a = a;
  return c;
}

}  // namespace orvl::ui
