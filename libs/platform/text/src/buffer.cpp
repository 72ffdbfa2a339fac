#include "orvl/platform/text/buffer.hpp"

#include <algorithm>
#include <cmath>

#include "font_system_impl.hpp"
#include "line_breaks.hpp"
#include "marks.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::platform::text {

namespace {

// One shaped glyph of a paragraph, in logical (reading) order.
struct ShapedGlyph {
  uint32_t start = 0, end = 0;  // cluster bytes, absolute in the buffer's text
  float advance = 0, x_offset = 0, y_offset = 0;  // pixels; y_offset up positive (HarfBuzz's sense)
  float font_size = 0;
  FontId font = 0;
  uint32_t glyph_id = 0;
  uint32_t range = 0;  // attribute range the glyph comes from
  uint8_t level = 0;  // bidirectional embedding level: odd = right to left
  bool whitespace = false;
  bool fake_italic = false;
  bool break_before = false;  // a line may start at this glyph (UAX #14 opportunity)
  bool cluster_start = false; // first glyph of its cluster: a glyph-wrapped line may start here
};

// Decodes one UTF-8 character at text[i]; invalid bytes read as U+FFFD, one byte each, so that every byte
// of a bad sequence is a cluster of its own (the line breaker, too, sees them byte by byte).
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len) {
  const Utf8Char c = platform::decode_utf8(s, i);
  len = c.valid ? c.length : 1;
  return c.code_point;
}

bool is_space(char32_t c) {
  return c == 0x20 || c == 0x09 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) ||
         c == 0x205F || c == 0x3000;
}

bool is_hard_break(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

struct Paragraph {
  uint32_t start, end;  // content bytes, hard-break characters excluded
};

std::vector<Paragraph> split_paragraphs(std::string_view text) {
  std::vector<Paragraph> out;
  uint32_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    char32_t c = decode_utf8(text, i, len);
    if (is_hard_break(c)) {
      out.push_back({start, static_cast<uint32_t>(i)});
      i += len;
      if (c == 0x0D && i < text.size() && text[i] == '\n') ++i;  // CR LF is one break
      start = static_cast<uint32_t>(i);
      continue;
    }
    i += len;
  }
  out.push_back({start, static_cast<uint32_t>(text.size())});  // after a final break: an empty last line
  return out;
}

hb_script_t script_of(char32_t c) { return hb_unicode_script(hb_unicode_funcs_get_default(), c); }

bool weak_script(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Bidirectional classes as far as this layer resolves them: strong left-to-right, strong right-to-left,
// European numbers and neutrals. Explicit embeddings, isolates and bracket pairs are not handled; a text
// with them is still drawn, in the order these simpler rules give.
enum class Bidi : uint8_t { L, R, EN, N };

Bidi bidi_class(char32_t c) {
  const auto cat = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
  if (cat == HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER) return Bidi::EN;
  const hb_script_t s = script_of(c);
  if (weak_script(s)) return Bidi::N;
  return hb_script_get_horizontal_direction(s) == HB_DIRECTION_RTL ? Bidi::R : Bidi::L;
}

// Embedding levels of a paragraph's code points (simplified UAX #9: P2-P3, W1, W7, N1-N2, I1-I2).
// Returns the paragraph's base level.
uint8_t resolve_levels(const std::vector<uint32_t>& cps, std::vector<uint8_t>& levels) {
  const std::size_t n = cps.size();
  std::vector<Bidi> cls(n);
  for (std::size_t i = 0; i < n; ++i) {
    cls[i] = bidi_class(cps[i]);
    if (i > 0 && attaches_to_previous(cps[i])) cls[i] = cls[i - 1];  // a mark takes its base's class
  }
  uint8_t base = 0;
  for (Bidi c : cls)
    if (c == Bidi::L || c == Bidi::R) {
      base = c == Bidi::R ? 1 : 0;
      break;
    }
  const Bidi sos = base ? Bidi::R : Bidi::L;
  // W7: a number after left-to-right text (or at the start of a left-to-right paragraph) is left-to-right
  Bidi last_strong = sos;
  for (std::size_t i = 0; i < n; ++i) {
    if (cls[i] == Bidi::L || cls[i] == Bidi::R) last_strong = cls[i];
    else if (cls[i] == Bidi::EN && last_strong == Bidi::L) cls[i] = Bidi::L;
  }
  // N1-N2: neutrals between two strongs of one direction take it (numbers count as right-to-left),
  // otherwise the paragraph's
  auto dir = [](Bidi c) { return c == Bidi::L ? Bidi::L : Bidi::R; };
  for (std::size_t i = 0; i < n;) {
    if (cls[i] != Bidi::N) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && cls[j] == Bidi::N) ++j;
    const Bidi before = i == 0 ? sos : dir(cls[i - 1]);
    const Bidi after = j == n ? sos : dir(cls[j]);
    const Bidi take = before == after ? before : sos;
    for (std::size_t k = i; k < j; ++k) cls[k] = take;
    i = j;
  }
  levels.assign(n, base);
  for (std::size_t i = 0; i < n; ++i) {
    if (base == 0) levels[i] = cls[i] == Bidi::R ? 1 : cls[i] == Bidi::EN ? 2 : 0;
    else levels[i] = cls[i] == Bidi::R ? 1 : 2;
  }
  return base;
}

}  // namespace

struct Buffer::Shaped {
  Paragraph para{};
  uint8_t base_level = 0;
  std::vector<ShapedGlyph> glyphs;
  uint32_t empty_range = 0;  // attribute range that sizes the line when the paragraph is empty
};

// Everything the shaper needs from a buffer, kept out of the public header.
struct BufferAccess {
  struct RangeInfo {
    Metrics metrics;
    FontId primary = 0;
    bool fake_italic = false;
    float above = 0, below = 0;  // baseline to line top and to line bottom, pixels
  };

  static std::vector<RangeInfo> resolve(Buffer& b, FontSystem& fonts) {
    std::vector<RangeInfo> out;
    out.reserve(b.ranges_.size());
    for (const auto& r : b.ranges_) {
      RangeInfo info;
      info.metrics = r.attrs.metrics.value_or(b.metrics_);
      info.primary = fonts.match(r.attrs).value_or(0);
      if (fonts.face_count() > 0) {
        const FaceInfo& fi = fonts.face_info(info.primary);
        info.fake_italic = r.attrs.style != Style::Normal && fi.style == Style::Normal;
        // The ascent-plus-descent box is centred in the line height: half the leading above the ascent,
        // half below the descent, as in CSS. Fallback faces inside the range keep this line box, so a
        // missing character never makes its line taller.
        const FaceMetrics m = fonts.face_metrics(info.primary);
        const float size = info.metrics.font_size;
        const float content = (m.ascent + m.descent) * size;
        info.above = (info.metrics.line_height - content) / 2.0f + m.ascent * size;
      } else {
        info.above = info.metrics.line_height * 0.8f;
      }
      info.below = info.metrics.line_height - info.above;
      out.push_back(info);
    }
    return out;
  }

  // A run: code points [first, last) of one attribute range, face, script and direction level.
  struct Run {
    std::size_t first, last;
    uint32_t range;
    FontId font;
    hb_script_t script;
    uint8_t level;
  };

  // The paragraph's code points with their byte offsets (one extra offset at the end); tabs are shaped as
  // spaces (no face draws U+0009, and a missing-glyph box in place of a tab helps nobody).
  static void decode_code_points(std::string_view text, const Paragraph& p, std::vector<uint32_t>& cps,
                                 std::vector<uint32_t>& offs) {
    for (std::size_t i = p.start; i < p.end;) {
      std::size_t len = 1;
      char32_t c = decode_utf8(text, i, len);
      if (c == 0x09) c = 0x20;
      cps.push_back(c);
      offs.push_back(static_cast<uint32_t>(i));
      i += len;
    }
    offs.push_back(p.end);
  }

  // Each code point's script; weak characters take the script of the strong one before them, or after
  // them at the start.
  static std::vector<hb_script_t> resolve_scripts(const std::vector<uint32_t>& cps) {
    std::vector<hb_script_t> scripts(cps.size());
    hb_script_t last = HB_SCRIPT_COMMON;
    for (std::size_t k = 0; k < cps.size(); ++k) {
      hb_script_t s = script_of(cps[k]);
      if (!weak_script(s)) last = s;
      scripts[k] = weak_script(s) ? last : s;
    }
    hb_script_t next = HB_SCRIPT_LATIN;
    for (std::size_t k = cps.size(); k-- > 0;) {
      if (!weak_script(scripts[k])) next = scripts[k];
      else scripts[k] = next;
    }
    return scripts;
  }

  // The runs of the paragraph; a mark stays in the face of the character it attaches to.
  static std::vector<Run> split_runs(const Buffer& b, FontSystem& fonts, const std::vector<RangeInfo>& ranges,
                                     const std::vector<uint32_t>& cps, const std::vector<uint32_t>& offs,
                                     const std::vector<uint8_t>& levels) {
    const std::vector<hb_script_t> scripts = resolve_scripts(cps);
    std::vector<Run> runs;
    uint32_t range = 0;
    FontId prev_font = 0;
    for (std::size_t k = 0; k < cps.size(); ++k) {
      while (range + 1 < b.ranges_.size() && offs[k] >= b.ranges_[range].end) ++range;
      const FontId primary = ranges[range].primary;
      FontId font;
      if (k > 0 && attaches_to_previous(cps[k]) && !runs.empty() && runs.back().range == range)
        font = prev_font;
      else
        font = fonts.face_count() > 0 ? fonts.face_for_char(primary, cps[k], b.ranges_[range].attrs) : 0;
      prev_font = font;
      if (!runs.empty() && runs.back().range == range && runs.back().font == font && runs.back().script == scripts[k] &&
          runs.back().level == levels[k]) {
        runs.back().last = k + 1;
      } else {
        runs.push_back({k, k + 1, range, font, scripts[k], levels[k]});
      }
    }
    return runs;
  }

  // Shapes one run with HarfBuzz and appends its glyphs in reading order, with their cluster ends and
  // starts.
  static void shape_run(FontSystem& fonts, const std::vector<RangeInfo>& ranges, const Run& run,
                        const std::vector<uint32_t>& cps, const std::vector<uint32_t>& offs, hb_buffer_t* hb,
                        std::vector<ShapedGlyph>& glyphs) {
    const LoadedFace& face = fonts.impl().load(run.font);
    if (!face.hb) return;
    hb_buffer_clear_contents(hb);
    hb_buffer_add_codepoints(hb, cps.data(), static_cast<int>(cps.size()), static_cast<unsigned>(run.first),
                             static_cast<int>(run.last - run.first));
    hb_buffer_set_direction(hb, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(hb, run.script);
    hb_buffer_set_language(hb, hb_language_get_default());
    hb_buffer_set_cluster_level(hb, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    hb_shape(face.hb, hb, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(hb, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(hb, &n);
    const RangeInfo& ri = ranges[run.range];
    const float size = ri.metrics.font_size;
    const float scale = size / static_cast<float>(face.upem);
    const bool rtl = (run.level & 1) != 0;
    const std::size_t base = glyphs.size();
    for (unsigned g = 0; g < n; ++g) {
      ShapedGlyph sg;
      sg.start = offs[info[g].cluster];
      sg.advance = static_cast<float>(pos[g].x_advance) * scale;
      sg.x_offset = static_cast<float>(pos[g].x_offset) * scale;
      sg.y_offset = static_cast<float>(pos[g].y_offset) * scale;
      sg.font_size = size;
      sg.font = run.font;
      sg.glyph_id = info[g].codepoint;
      sg.range = run.range;
      sg.level = run.level;
      sg.fake_italic = ri.fake_italic && run.font == ri.primary;
      glyphs.push_back(sg);
    }
    // HarfBuzz returns right-to-left runs in visual order; keep every run in reading order.
    if (rtl) std::reverse(glyphs.begin() + static_cast<std::ptrdiff_t>(base), glyphs.end());
    // cluster ends (one backward pass: a cluster may hold thousands of stacked marks) and starts
    uint32_t end = offs[run.last];
    for (std::size_t g = glyphs.size(); g-- > base;) {
      if (g + 1 < glyphs.size() && glyphs[g + 1].start != glyphs[g].start) end = glyphs[g + 1].start;
      glyphs[g].end = std::max(end, glyphs[g].start);
      glyphs[g].cluster_start = g == base || glyphs[g - 1].start != glyphs[g].start;
    }
  }

  // Which glyphs are whitespace clusters, and where a line may break.
  static void mark_spaces_and_breaks(std::string_view text, const Paragraph& p, std::vector<ShapedGlyph>& glyphs) {
    const std::vector<bool> brks = breaks_allowed_after(text.substr(p.start, p.end - p.start));
    auto allowed_before = [&](uint32_t offset) {
      // a break is allowed before `offset` when the character ending just before it allows one after
      return offset > p.start && offset < p.end && brks[offset - p.start - 1];
    };
    for (auto& g : glyphs) {
      bool ws = g.end > g.start;
      for (std::size_t i = g.start; i < g.end && ws;) {
        std::size_t len = 1;
        ws = is_space(decode_utf8(text, i, len));
        i += len;
      }
      g.whitespace = ws;
      g.break_before = g.cluster_start && allowed_before(g.start);
    }
  }

  static void shape_paragraph(Buffer& b, FontSystem& fonts, const std::vector<RangeInfo>& ranges,
                              Buffer::Shaped& out, hb_buffer_t* hb) {
    const std::string_view text = b.text_;
    const Paragraph p = out.para;
    out.glyphs.clear();
    // the attribute range in force at the paragraph's start sizes an empty line
    for (uint32_t r = 0; r < b.ranges_.size(); ++r)
      if (b.ranges_[r].start <= p.start && (p.start < b.ranges_[r].end || r + 1 == b.ranges_.size())) {
        out.empty_range = r;
        break;
      }
    if (p.start >= p.end) return;

    std::vector<uint32_t> cps;
    std::vector<uint32_t> offs;
    decode_code_points(text, p, cps, offs);
    std::vector<uint8_t> levels;
    out.base_level = resolve_levels(cps, levels);
    const std::vector<Run> runs = split_runs(b, fonts, ranges, cps, offs, levels);
    if (fonts.face_count() > 0)
      for (const Run& run : runs) shape_run(fonts, ranges, run, cps, offs, hb, out.glyphs);
    mark_spaces_and_breaks(text, p, out.glyphs);
  }

  // A paragraph's lines as [begin, end) glyph ranges, and whether each ends at a soft wrap.
  struct LineSpans {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<bool> soft;
    void add(std::size_t begin, std::size_t end, bool soft_wrap) {
      spans.push_back({begin, end});
      soft.push_back(soft_wrap);
    }
  };

  // Where a line ends in a paragraph's glyphs: a word (up to the next break opportunity, or a cluster in
  // glyph mode) that would overrun the width starts a new line; a word wider than a whole line is cut
  // between clusters when the wrap allows it.
  static LineSpans break_lines(const Buffer& b, const std::vector<ShapedGlyph>& gs, bool bounded, float max_w) {
    // a line that overruns by less than this is float noise from summing the same advances differently
    constexpr float kFitSlack = 1e-3f;
    LineSpans out;
    if (gs.empty()) {
      out.add(0, 0, false);
      return out;
    }
    std::size_t line_start = 0;
    float x = 0;  // advance of the glyphs on the line so far
    const bool glyph_mode = b.wrap_ == Wrap::Glyph;
    std::size_t u = 0;
    while (u < gs.size()) {
      std::size_t v = u + 1;
      while (v < gs.size() && !(glyph_mode ? gs[v].cluster_start : gs[v].break_before)) ++v;
      float adv = 0, unit_ink = 0;
      bool unit_has_ink = false;
      for (std::size_t g = u; g < v; ++g) {
        adv += gs[g].advance;
        if (!gs[g].whitespace) {
          unit_ink = adv;
          unit_has_ink = true;
        }
      }
      if (bounded && unit_has_ink && u > line_start && x + unit_ink > max_w + kFitSlack) {
        out.add(line_start, u, true);
        line_start = u;
        x = 0;
      }
      if (bounded && b.wrap_ == Wrap::WordOrGlyph && unit_has_ink && u == line_start && unit_ink > max_w + kFitSlack) {
        // a word wider than a whole line: cut it between clusters
        for (std::size_t g = u; g < v;) {
          std::size_t c = g + 1;
          while (c < v && !gs[c].cluster_start) ++c;
          float cadv = 0;
          for (std::size_t k = g; k < c; ++k) cadv += gs[k].advance;
          if (g > line_start && !gs[g].whitespace && x + cadv > max_w + kFitSlack) {
            out.add(line_start, g, true);
            line_start = g;
            x = 0;
          }
          x += cadv;
          g = c;
        }
        u = v;
        continue;
      }
      x += adv;
      u = v;
    }
    out.add(line_start, gs.size(), false);
    return out;
  }

  // The glyphs [a, e) of one line in visual order (UAX #9 L1-L2): spaces ending the line take the
  // paragraph's level; then, from the highest level down to the lowest odd one, every stretch at that
  // level or above is reversed. `hanging` marks the trailing spaces that take no room.
  static std::vector<std::size_t> visual_order(const std::vector<ShapedGlyph>& gs, std::size_t a, std::size_t e,
                                               uint8_t base_level, bool hang, std::vector<bool>& hanging) {
    std::vector<std::size_t> order(e - a);
    std::vector<uint8_t> lv(e - a);
    uint8_t top = 0, lowest_odd = 255;
    for (std::size_t k = 0; k < e - a; ++k) {
      order[k] = a + k;
      lv[k] = gs[a + k].level;
    }
    hanging.assign(e - a, false);
    for (std::size_t k = e - a; k-- > 0 && gs[a + k].whitespace;) {
      lv[k] = base_level;
      hanging[k] = hang;
    }
    for (uint8_t l : lv) {
      top = std::max(top, l);
      if (l & 1) lowest_odd = std::min(lowest_odd, l);
    }
    for (int level = top; level >= lowest_odd && level > 0; --level)
      for (std::size_t k = 0; k < order.size();) {
        if (lv[k] < level) {
          ++k;
          continue;
        }
        std::size_t m = k;
        while (m < order.size() && lv[m] >= level) ++m;
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(k), order.begin() + static_cast<std::ptrdiff_t>(m));
        std::reverse(lv.begin() + static_cast<std::ptrdiff_t>(k), lv.begin() + static_cast<std::ptrdiff_t>(m));
        k = m;
      }
    return order;
  }

  // One line of paragraph `pi` at height `y`: its box from the tallest range on it (an empty line takes
  // the range in force at the paragraph's start), and its glyphs placed left to right in visual order.
  static LayoutLine lay_out_line(const Buffer& b, const std::vector<RangeInfo>& ranges, std::size_t pi,
                                 std::size_t a, std::size_t e, bool hang, float y) {
    const auto& sh = b.shaped_[pi];
    const auto& gs = sh.glyphs;
    LayoutLine line;
    line.paragraph = pi;
    float above = 0, below = 0;
    if (a == e) {
      const auto& r = ranges.empty() ? RangeInfo{} : ranges[std::min<std::size_t>(sh.empty_range, ranges.size() - 1)];
      above = r.above;
      below = r.below;
    }
    for (std::size_t g = a; g < e; ++g) {
      above = std::max(above, ranges[gs[g].range].above);
      below = std::max(below, ranges[gs[g].range].below);
    }
    line.line_top = y;
    line.line_y = y + above;
    line.line_height = above + below;
    std::vector<bool> hanging;
    const std::vector<std::size_t> order = visual_order(gs, a, e, sh.base_level, hang, hanging);
    line.glyphs.reserve(e - a);
    float x = 0;
    for (std::size_t idx : order) {
      const ShapedGlyph& s = gs[idx];
      LayoutGlyph lg;
      lg.start = s.start;
      lg.end = s.end;
      lg.x = x + s.x_offset;
      lg.y = -s.y_offset;
      lg.w = s.advance;
      lg.font_size = s.font_size;
      lg.font = s.font;
      lg.glyph_id = s.glyph_id;
      lg.fake_italic = s.fake_italic;
      lg.whitespace = s.whitespace;
      lg.color = b.ranges_[s.range].attrs.color;
      if (!hanging[idx - a]) x += s.advance;
      line.glyphs.push_back(lg);
    }
    line.width = x;
    return line;
  }

  static void relayout(Buffer& b, const std::vector<RangeInfo>& ranges) {
    b.lines_.clear();
    const float max_w = b.width_.value_or(INFINITY);
    const float max_h = b.height_.value_or(INFINITY);
    const bool bounded = b.wrap_ != Wrap::None && std::isfinite(max_w);
    float y = 0;
    for (std::size_t pi = 0; pi < b.shaped_.size(); ++pi) {
      const LineSpans lines = break_lines(b, b.shaped_[pi].glyphs, bounded, max_w);
      for (std::size_t li = 0; li < lines.spans.size(); ++li) {
        if (y >= max_h) return;
        // Spaces ending a line of a wrapped text hang past its edge: they take no room, so they neither
        // count in the line's width (a line is as wide as its ink, and no space forces a wrap or overruns
        // the box) nor shift a right-to-left line. In a text that is not wrapped they are the writer's own
        // and count, so that a text placed after this one keeps its gap.
        const bool hang = lines.soft[li] || bounded;
        LayoutLine line = lay_out_line(b, ranges, pi, lines.spans[li].first, lines.spans[li].second, hang, y);
        y += line.line_height;
        b.lines_.push_back(std::move(line));
      }
    }
  }
};

namespace {
// A pen coordinate as an integer: far values stop at +-2e9 and NaN gives 0, so the conversion is defined
// for any input (std::clamp passes NaN through).
int32_t pen_pixel(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2.0e9, 2.0e9));
}
}  // namespace

PhysicalGlyph LayoutGlyph::physical(float ox, float oy, float scale) const {
  PhysicalGlyph out;
  const double px = static_cast<double>(ox) + static_cast<double>(x) * scale;
  const double q = std::nearbyint(px * kSubpixelBins);
  const double whole = std::floor(q / kSubpixelBins);
  out.x = pen_pixel(whole);
  const double bin = q - whole * kSubpixelBins;
  out.key.x_bin = static_cast<uint8_t>(bin > 0.0 ? std::min(bin, kSubpixelBins - 1.0) : 0.0);
  out.y = pen_pixel(std::nearbyint(static_cast<double>(oy) + static_cast<double>(y) * scale));
  out.key.font = font;
  out.key.glyph = glyph_id;
  out.key.size_bits = std::bit_cast<uint32_t>(font_size * scale);
  out.key.flags = fake_italic ? kFakeItalic : 0;
  return out;
}

Buffer::Buffer(Metrics metrics) : metrics_(metrics) { set_text("", Attrs{}); }
Buffer::~Buffer() = default;
Buffer::Buffer(const Buffer&) = default;
Buffer::Buffer(Buffer&&) noexcept = default;
Buffer& Buffer::operator=(const Buffer&) = default;
Buffer& Buffer::operator=(Buffer&&) noexcept = default;

void Buffer::set_metrics(Metrics metrics) {
  if (metrics == metrics_) return;
  metrics_ = metrics;
  shape_dirty_ = true;  // ranges without their own metrics take the new size
}

void Buffer::set_size(std::optional<float> width, std::optional<float> height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  layout_dirty_ = true;
}

void Buffer::set_wrap(Wrap wrap) {
  if (wrap == wrap_) return;
  wrap_ = wrap;
  layout_dirty_ = true;
}

void Buffer::set_text(std::string_view text, const Attrs& attrs) {
  RichPiece piece{text, attrs};
  set_rich_text(std::span<const RichPiece>(&piece, 1), attrs);
}

void Buffer::set_rich_text(std::span<const RichPiece> pieces, const Attrs& defaults) {
  text_.clear();
  ranges_.clear();
  defaults_ = defaults;
  for (const auto& p : pieces) {
    if (p.text.empty()) continue;
    const auto start = static_cast<uint32_t>(text_.size());
    text_.append(p.text);
    ranges_.push_back({start, static_cast<uint32_t>(text_.size()), p.attrs});
  }
  if (ranges_.empty()) ranges_.push_back({0, 0, defaults});
  shape_dirty_ = true;
}

void Buffer::shape(FontSystem& fonts) {
  if (!shape_dirty_ && !layout_dirty_) return;
  const auto ranges = BufferAccess::resolve(*this, fonts);
  if (shape_dirty_) {
    const auto paras = split_paragraphs(text_);
    shaped_.assign(paras.size(), Shaped{});
    hb_buffer_t* hb = hb_buffer_create();
    for (std::size_t i = 0; i < paras.size(); ++i) {
      shaped_[i].para = paras[i];
      BufferAccess::shape_paragraph(*this, fonts, ranges, shaped_[i], hb);
    }
    hb_buffer_destroy(hb);
  }
  BufferAccess::relayout(*this, ranges);
  shape_dirty_ = layout_dirty_ = false;
}

float Buffer::max_line_width() const {
  float w = 0;
  for (const auto& l : lines_) w = std::max(w, l.width);
  return w;
}

float Buffer::height() const { return lines_.empty() ? 0.0f : lines_.back().line_top + lines_.back().line_height; }


}  // namespace orvl::platform::text
