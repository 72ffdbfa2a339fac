// Text measurement, drawing, wrapping and ellipsis through the text engine's layout cache.
#include <algorithm>
#include <cmath>
#include <optional>

#include "orvel_ui/widgets.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::ui {

namespace {
MeasuredLayout layout_line(Ui& ui, std::string_view text, const TextStyle& style) {
  return layout_text_measured(ui.text_engine, text, style.size * ui.scale, style.weight, style.family, style.italic,
                              false, 0.0f);
}
float line_height(const Ui& ui, const TextStyle& style) { return style.size * ui.scale * line_factor(style.family); }

constexpr std::string_view kEllipsis = "\xe2\x80\xa6";  // U+2026
}  // namespace

float measure_text(Ui& ui, std::string_view text, const TextStyle& style) { return layout_line(ui, text, style).width; }

MeasuredLine measure_line(Ui& ui, std::string_view text, const TextStyle& style) {
  MeasuredLayout laid = layout_line(ui, text, style);
  MeasuredLine m;
  m.key = std::move(laid.key);
  m.width = laid.width;
  m.height = line_height(ui, style);
  return m;
}

float draw_text(Ui& ui, float x, float y, std::string_view text, const TextStyle& style) {
  MeasuredLayout laid = layout_line(ui, text, style);
  push_text(ui.draw_list, TextDraw{std::move(laid.key), style.color, ui.content_rect, {x, y}});
  return laid.width;
}

float draw_paragraph(Ui& ui, float x, float y, float width, std::string_view text, const TextStyle& style) {
  // Narrower than one em no word fits: wrapping there sets every character on a line of its own, which
  // for a long text costs thousands of lines that the clip would hide anyway.
  if (!(width >= style.size * ui.scale)) return 0.0f;
  MeasuredLayout laid = layout_text_measured(ui.text_engine, text, style.size * ui.scale, style.weight, style.family,
                                             style.italic, true, width);
  const float lines = static_cast<float>(laid.line_count);
  const float height = line_height(ui, style) * lines;
  push_text(ui.draw_list,
            TextDraw{std::move(laid.key), style.color, {x, y, std::max(0.0f, width), std::max(1.0f, height)}, {x, y}});
  return height;
}

namespace {
// What ellipsize shows; when that is the whole text, its layout instead, measured on the way: the key
// holds the text, and a caller drawing it needs no second look-up.
struct Ellipsized {
  std::string shown;
  std::optional<MeasuredLayout> whole;
};

Ellipsized ellipsize_impl(Ui& ui, std::string_view text, const TextStyle& style, float max_width) {
  if (!(max_width > 0.0f)) return {};
  // Only a prefix about as long as the width can hold is ever laid out: a guess from a narrow average
  // advance (a fifth of an em), doubled while that prefix still fits. A prefix that overflows bounds the
  // answer, so a 20 KB message costs a few layouts of one line's length, not of the whole text.
  // Written so that a NaN size gives the largest guess instead of reaching the integer conversion.
  const float em = style.size * ui.scale > kMinScale ? style.size * ui.scale : kMinScale;
  const float guess = max_width / (0.2f * em);
  std::size_t bound = guess < 1e9f ? std::max<std::size_t>(16, static_cast<std::size_t>(guess)) : std::size_t{1'000'000'000};
  // No more bytes than the guess has characters: the whole text is measured first below anyway, and when
  // it fits (a name in its card, the usual case) no character table is needed.
  if (text.size() <= bound) {
    MeasuredLayout laid = layout_line(ui, text, style);
    if (laid.width <= max_width) return {{}, std::move(laid)};
  }
  const std::vector<std::size_t> starts = platform::utf8_char_starts(text);
  const auto prefix_bytes = [&](std::size_t chars) { return chars < starts.size() ? starts[chars] : text.size(); };
  for (;;) {
    if (bound >= starts.size()) {
      if (measure_text(ui, text, style) <= max_width) return {std::string(text), {}};
      bound = starts.size();
      break;
    }
    if (measure_text(ui, text.substr(0, prefix_bytes(bound)), style) > max_width) break;
    bound *= 2;
  }
  if (measure_text(ui, kEllipsis, style) > max_width) return {};
  std::string probe;
  // The prefix of `bound` characters is already too wide on its own, so the answer lies below it (or is
  // the whole text's last character count when the whole text was measured).
  std::size_t lo = 0, hi = bound == starts.size() ? bound : bound - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    probe.assign(text.substr(0, prefix_bytes(mid)));
    probe += kEllipsis;
    if (measure_text(ui, probe, style) <= max_width) lo = mid;
    else hi = mid - 1;
  }
  std::string out(text.substr(0, prefix_bytes(lo)));
  out += kEllipsis;
  return {std::move(out), {}};
}
}  // namespace

std::string ellipsize(Ui& ui, std::string_view text, const TextStyle& style, float max_width) {
  Ellipsized e = ellipsize_impl(ui, text, style, max_width);
  return e.whole ? std::move(e.whole->key.text) : std::move(e.shown);
}

MeasuredLine ellipsize_line(Ui& ui, std::string_view text, const TextStyle& style, float max_width) {
  Ellipsized e = ellipsize_impl(ui, text, style, max_width);
  if (!e.whole) return measure_line(ui, e.shown, style);
  return {std::move(e.whole->key), e.whole->width, line_height(ui, style)};
}

float draw_ellipsized(Ui& ui, float x, float y, std::string_view text, const TextStyle& style, float max_width) {
  MeasuredLine line = ellipsize_line(ui, text, style, max_width);
  push_text(
      ui.draw_list,
      TextDraw{
          std::move(line.key), style.color, {x, y, std::max(0.0f, max_width), std::max(1.0f, line.height)}, {x, y}});
  return line.width;
}

}  // namespace orvl::ui
