#include "orvl_gpu/text/text_engine.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "orvl/platform/strings/utf8.hpp"
#include "orvl_gpu/text/embedded_fonts.hpp"

namespace orvl {

namespace {

// The buffer's extent when a text is not wrapped, and the height of every buffer: far beyond any window,
// so nothing the interface shows is cut off, yet finite.
constexpr float kUnboundedExtent = 16384.0f;

// A wrapped line may overrun its width by this much before the text is re-wrapped glyph by glyph:
// half a pixel is invisible, and below it rounding in the advances would flip the mode needlessly.
constexpr float kOverrunSlack = 0.5f;

uint32_t saturate_u32(double v) {
  if (!(v > 0.0)) return 0;  // negative and NaN
  if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// A size that quantises to 0 (below 1/8 pixel) shares its key with the zero size and is treated like it.
bool usable_size(float px) { return std::isfinite(px) && quantize_font_size(px) > 0 && px <= kMaxFontSizePx; }

// Moves a byte offset back to the start of the UTF-8 character it falls in, so a bad span cannot cut a
// character in two.
uint64_t char_boundary(std::string_view text, uint64_t offset) {
  if (offset >= text.size()) return text.size();
  return platform::utf8_char_start(text, static_cast<std::size_t>(offset));
}

void mix(uint64_t& h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

}  // namespace

std::string_view font_family_name(FontFamily family) {
  switch (family) {
    case FontFamily::NotoSans: return "Noto Sans";
    case FontFamily::FiraMono: return "Fira Mono";
    default: return "Inter";
  }
}

float line_factor(FontFamily family) { return family == FontFamily::Inter ? 1.25f : 1.5f; }

bool spans_equal(std::span<const StyledSpan> a, std::span<const StyledSpan> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

uint64_t hash_layout_key(const LayoutKey& key) {
  uint64_t h = std::hash<std::string_view>{}(key.text);
  mix(h, key.size);
  mix(h, key.wrap);
  mix(h, (uint64_t{key.weight} << 16) | (uint64_t{static_cast<uint8_t>(key.family)} << 8) | key.italic);
  for (const auto& s : key.spans) {
    mix(h, s.start);
    mix(h, s.end);
    mix(h, (uint64_t{s.size} << 32) | (uint64_t{s.weight} << 16) | (uint64_t{static_cast<uint8_t>(s.family)} << 8) |
               s.italic);
    if (s.color) mix(h, 0x100000000ull | (uint64_t{(*s.color)[0]} << 24) | (uint64_t{(*s.color)[1]} << 16) |
                            (uint64_t{(*s.color)[2]} << 8) | (*s.color)[3]);
  }
  return h != 0 ? h : 1;
}

bool LayoutKey::operator==(const LayoutKey& other) const {
  if (hash != 0 && other.hash != 0 && hash != other.hash) return false;
  return size == other.size && wrap == other.wrap && weight == other.weight && family == other.family &&
         italic == other.italic && text == other.text && spans == other.spans;
}

// Halves round away from zero (10.125 px is 41 quarters), as everywhere else sizes are rounded.
uint32_t quantize_font_size(float px) { return saturate_u32(std::round(4.0 * static_cast<double>(px))); }

uint32_t quantize_wrap_width(float width) {
  const uint32_t q = saturate_u32(std::ceil(4.0 * static_cast<double>(std::fmax(width, 1.0f))));
  return q == std::numeric_limits<uint32_t>::max() ? q : q + 1;
}

FaceChoice map_face(uint16_t weight, FontFamily family, bool italic) {
  unsigned w = std::max<unsigned>(weight, 400);
  switch (family) {
    case FontFamily::Inter: w = std::min(w, italic ? 500u : 600u); break;
    case FontFamily::NotoSans: w = std::min(w, 500u); break;
    case FontFamily::FiraMono: w = 500; break;
  }
  w = (w + 99) / 100 * 100;
  FaceChoice c;
  c.weight = static_cast<uint16_t>(w);
  c.italic = italic;
  // Italic is drawn with Inter's italics, the only italic faces embedded; Fira Mono keeps its own family
  // (its one upright face is slanted) because a monospaced text must stay monospaced.
  c.family = italic && family != FontFamily::FiraMono ? std::string_view("Inter") : font_family_name(family);
  c.line_factor = line_factor(family);
  return c;
}

ptext::Attrs face_attrs(const FaceChoice& choice) {
  ptext::Attrs a;
  a.family = std::string(choice.family);
  a.weight = choice.weight;
  a.style = choice.italic ? ptext::Style::Italic : ptext::Style::Normal;
  a.stretch = 100;
  return a;
}

TextEngine new_text_engine(TextEngineOptions options) {
  TextEngine engine{ptext::FontSystem(ptext::FontSystemOptions{.system_fonts = options.system_fonts}),
                    ptext::GlyphCache(), {}, 0};
  for (const EmbeddedFont& f : embedded_fonts())
    engine.font_system.add_font_data(std::vector<uint8_t>(f.bytes.begin(), f.bytes.end()));
  return engine;
}

std::vector<SpanPiece> cut_span_pieces(std::size_t text_length, std::span<const StyledSpan> spans) {
  std::vector<SpanPiece> out;
  uint64_t cursor = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const uint64_t start = std::max(spans[i].start, cursor);
    const uint64_t end = std::min<uint64_t>(spans[i].end, text_length);
    if (start >= end) continue;
    if (cursor < start) out.push_back({cursor, start, std::nullopt});
    out.push_back({start, end, i});
    cursor = end;
  }
  if (cursor < text_length) out.push_back({cursor, text_length, std::nullopt});
  return out;
}

void set_buffer_text(ptext::Buffer& buffer, TextEngine& engine, std::string_view text,
                     std::span<const StyledSpan> spans, const ptext::Attrs& base) {
  (void)engine;  // the font database is consulted when the buffer is shaped
  if (spans.empty()) {
    buffer.set_text(text, base);
    return;
  }
  std::vector<ptext::RichPiece> pieces;
  uint64_t cursor = 0;
  for (const SpanPiece& p : cut_span_pieces(text.size(), spans)) {
    const uint64_t start = std::max(cursor, char_boundary(text, p.start));
    const uint64_t end = char_boundary(text, p.end);
    if (start >= end) continue;
    ptext::RichPiece piece{text.substr(start, end - start), base};
    if (p.span) {
      const StyledSpan& s = spans[*p.span];
      const FaceChoice choice = map_face(s.weight, s.family, s.italic != 0);
      piece.attrs = face_attrs(choice);
      if (s.color) piece.attrs.color = ptext::Color::rgba((*s.color)[0], (*s.color)[1], (*s.color)[2], (*s.color)[3]);
      const float px = static_cast<float>(s.size) / 4.0f;
      // a span size no text could use falls back to the text's own size, like size 0
      if (s.size != 0 && usable_size(px)) piece.attrs.metrics = ptext::Metrics{px, choice.line_factor * px};
      else piece.attrs.metrics = base.metrics;
    }
    pieces.push_back(std::move(piece));
    cursor = end;
  }
  if (cursor < text.size()) pieces.push_back({text.substr(cursor), base});
  buffer.set_rich_text(pieces, base);
}

LayoutKey layout_text(TextEngine& engine, std::string_view text, float size, uint16_t weight, FontFamily family,
                      bool italic, bool wrap, float wrap_width, std::span<const StyledSpan> spans) {
  return layout_text_measured(engine, text, size, weight, family, italic, wrap, wrap_width, spans).key;
}

MeasuredLayout layout_text_measured(TextEngine& engine, std::string_view text, float size, uint16_t weight,
                                    FontFamily family, bool italic, bool wrap, float wrap_width,
                                    std::span<const StyledSpan> spans) {
  MeasuredLayout out;
  LayoutKey& key = out.key;
  key.text = std::string(text);
  key.spans.assign(spans.begin(), spans.end());
  key.size = quantize_font_size(size);
  key.wrap = wrap ? quantize_wrap_width(wrap_width) : 0;
  key.weight = weight;
  key.family = family;
  key.italic = italic ? 1 : 0;
  key.hash = hash_layout_key(key);
  if (CachedLayout* found = engine.layouts.find(key)) {
    found->last_used = engine.frame;
    out.width = found->width;
    out.line_count = found->line_count;
    return out;
  }

  const FaceChoice choice = map_face(weight, family, italic);
  const bool usable = usable_size(size);
  const float px = usable ? size : 1.0f;
  CachedLayout cached{ptext::Buffer(ptext::Metrics{px, choice.line_factor * px}), 1, 0.0f, engine.frame, {}};
  if (usable) {
    ptext::Buffer& buffer = cached.buffer;
    const float line_width = std::fmax(wrap_width, 1.0f);
    if (wrap) {
      buffer.set_size(line_width, kUnboundedExtent);
      buffer.set_wrap(ptext::Wrap::Word);
    } else {
      buffer.set_size(kUnboundedExtent, kUnboundedExtent);
      buffer.set_wrap(ptext::Wrap::None);
    }
    // Only what a screen can show is shaped (the key keeps the whole text, so it is found again).
    if (const std::optional<ptext::ShownText> shown = ptext::shown_text(text)) {
      std::vector<StyledSpan> moved(spans.begin(), spans.end());
      for (StyledSpan& s : moved) {
        s.start = shown->map(static_cast<std::size_t>(std::min<uint64_t>(s.start, text.size())));
        s.end = shown->map(static_cast<std::size_t>(std::min<uint64_t>(s.end, text.size())));
      }
      set_buffer_text(buffer, engine, shown->text, moved, face_attrs(choice));
    } else {
      set_buffer_text(buffer, engine, text, spans, face_attrs(choice));
    }
    buffer.shape(engine.font_system);
    if (wrap) {
      const auto lines = buffer.lines();
      const bool overrun = std::any_of(lines.begin(), lines.end(),
                                       [&](const ptext::LayoutLine& l) { return l.width > line_width + kOverrunSlack; });
      if (overrun) {
        buffer.set_wrap(ptext::Wrap::Glyph);  // re-wraps the shaped glyphs; no second shaping
        buffer.shape(engine.font_system);
      }
    }
    cached.width = buffer.max_line_width();
    cached.line_count = std::max<uint64_t>(1, buffer.lines().size());
  }
  // An unusable size leaves the buffer empty: nothing is shaped or rasterised for it.
  out.width = cached.width;
  out.line_count = cached.line_count;
  engine.layouts.insert(key, std::move(cached));
  return out;
}

const CachedLayout* find_layout(const TextEngine& engine, const LayoutKey& key) { return engine.layouts.find(key); }

CachedLayout* find_layout(TextEngine& engine, const LayoutKey& key) {
  return const_cast<CachedLayout*>(find_layout(std::as_const(engine), key));  // the engine is ours to change
}

float layout_width(const TextEngine& engine, const LayoutKey& key) {
  const CachedLayout* c = find_layout(engine, key);
  return c ? c->width : 0.0f;
}

uint64_t layout_line_count(const TextEngine& engine, const LayoutKey& key) {
  const CachedLayout* c = find_layout(engine, key);
  return c ? c->line_count : 1;
}

void evict_stale_layouts(TextEngine& engine) {
  engine.layouts.erase_if([&](const LayoutKey&, const CachedLayout& c) { return c.last_used + 2 < engine.frame; });
}

LayoutCache::LayoutCache(LayoutCache&& other) noexcept : map_(std::move(other.map_)), slots_(std::move(other.slots_)) {
  other.clear();  // the entries moved with their map, so the index still points at them
}

LayoutCache& LayoutCache::operator=(const LayoutCache& other) {
  if (this != &other) {
    map_ = other.map_;
    reindex();
  }
  return *this;
}

LayoutCache& LayoutCache::operator=(LayoutCache&& other) noexcept {
  if (this != &other) {
    map_ = std::move(other.map_);
    slots_ = std::move(other.slots_);
    other.clear();
  }
  return *this;
}

const LayoutCache::Map::value_type* LayoutCache::lookup(const LayoutKey& key) const {
  if (slots_.empty()) return nullptr;
  const uint64_t hash = layout_key_hash(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == nullptr) return nullptr;
    if (slot.hash == hash && slot.entry->first == key) return slot.entry;
  }
}

CachedLayout* LayoutCache::find(const LayoutKey& key) {
  return const_cast<CachedLayout*>(std::as_const(*this).find(key));  // the entries are ours to change
}

const CachedLayout* LayoutCache::find(const LayoutKey& key) const {
  const Map::value_type* entry = lookup(key);
  return entry == nullptr ? nullptr : &entry->second;
}

CachedLayout& LayoutCache::insert(const LayoutKey& key, CachedLayout&& layout) {
  Map::value_type& entry = *map_.emplace(key, std::move(layout)).first;
  if (2 * map_.size() > slots_.size()) {
    reindex(std::max<std::size_t>(16, 2 * slots_.size()));  // places the new entry too
  } else {
    place(&entry);
  }
  return entry.second;
}

void LayoutCache::place(Map::value_type* entry) {
  const uint64_t hash = layout_key_hash(entry->first);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].entry != nullptr) i = (i + 1) & mask;
  slots_[i] = {hash, entry};
}

// Frees the entry's slot and moves later slots of its probe run back, so that no run has a gap before
// the slot of a key that belongs to it.
void LayoutCache::unindex(const Map::value_type* entry) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = layout_key_hash(entry->first) & mask;
  while (slots_[i].entry != entry) i = (i + 1) & mask;
  for (std::size_t j = (i + 1) & mask; slots_[j].entry != nullptr; j = (j + 1) & mask) {
    const std::size_t home = slots_[j].hash & mask;
    // the slot at j stays when its home lies cyclically in (i, j]
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = {};
}

void LayoutCache::reindex(std::size_t capacity) {
  if (capacity == 0) {
    capacity = 16;
    while (capacity < 2 * map_.size()) capacity *= 2;
  }
  slots_.assign(capacity, Slot{});
  for (Map::value_type& entry : map_) place(&entry);
}

}  // namespace orvl
