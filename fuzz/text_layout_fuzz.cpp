// Catalog strings (names, descriptions, changelogs) are laid out as the server wrote them: any bytes, any
// script, marks and controls. Layout never fails, wrapped or not; a text measures the same each time it
// is laid out, wrapping never widens it past one line's width, and more wrapping room never gives more
// lines.

#include <cmath>

#include "fuzz_check.hpp"
#include "orvl_gpu/text/text_engine.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The embedded faces only, as the tests use them: the machine's own fonts are not the input.
  static TextEngine engine = new_text_engine(TextEngineOptions{.system_fonts = false});
  if (size > 4096) return 0;
  const std::string_view text = fuzz::as_text(data, size);
  const MeasuredLayout line = layout_text_measured(engine, text, 14.0f, 400, FontFamily::Inter, false, false, 0.0f);
  fuzz::require(std::isfinite(line.width) && line.width >= 0.0f, "a line has a finite width");
  // Laid out afresh, not taken from the cache, it measures the same.
  engine.frame += 3;
  evict_stale_layouts(engine);
  const MeasuredLayout again = layout_text_measured(engine, text, 14.0f, 400, FontFamily::Inter, false, false, 0.0f);
  fuzz::require(again.width == line.width, "the same text measures the same");
  const MeasuredLayout narrow = layout_text_measured(engine, text, 14.0f, 400, FontFamily::Inter, false, true, 120.0f);
  const MeasuredLayout wide = layout_text_measured(engine, text, 14.0f, 400, FontFamily::Inter, false, true, 480.0f);
  fuzz::require(std::isfinite(narrow.width) && narrow.width <= line.width + 0.5f, "wrapping never widens");
  fuzz::require(wide.line_count <= narrow.line_count, "more room never gives more lines");
  engine.frame += 3;
  evict_stale_layouts(engine);
  return 0;
}
