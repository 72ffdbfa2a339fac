#include "orvl/platform/text/glyph_cache.hpp"

#include <algorithm>
#include <cmath>

#include "font_system_impl.hpp"

namespace orvl::platform::text {

namespace {

// Sizes beyond this are refused before FreeType sees them: no text needs them and the image would
// exceed any atlas.
constexpr float kMaxRasterSize = 4096.0f;

// The slant of a synthesised italic: 12 degrees, the angle most sans-serif italics are drawn at.
constexpr double kFakeItalicSlant = 0.2126;

// Copies a rendered FreeType bitmap into our layout.
std::optional<GlyphImage> from_bitmap(const FT_Bitmap& bm, int left, int top) {
  GlyphImage img;
  img.left = left;
  img.top = top;
  img.height = bm.rows;
  const int pitch = bm.pitch;
  auto row = [&](unsigned y) {
    return pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(y) * pitch
                      : bm.buffer + static_cast<std::ptrdiff_t>(bm.rows - 1 - y) * -pitch;
  };
  switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
      img.content = GlyphContent::Mask;
      img.width = bm.width;
      img.data.resize(std::size_t{img.width} * img.height);
      for (unsigned y = 0; y < bm.rows; ++y) std::copy_n(row(y), bm.width, img.data.data() + std::size_t{y} * img.width);
      break;
    case FT_PIXEL_MODE_MONO:
      img.content = GlyphContent::Mask;
      img.width = bm.width;
      img.data.resize(std::size_t{img.width} * img.height);
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x)
          img.data[std::size_t{y} * img.width + x] = (row(y)[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      break;
    case FT_PIXEL_MODE_LCD:
      img.content = GlyphContent::SubpixelMask;
      img.width = bm.width / 3;
      img.data.resize(std::size_t{img.width} * img.height * 4);
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < img.width; ++x) {
          uint8_t* d = img.data.data() + (std::size_t{y} * img.width + x) * 4;
          const uint8_t* s = row(y) + x * 3;
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          d[3] = 0;
        }
      break;
    case FT_PIXEL_MODE_BGRA:
      // FreeType's colour images are premultiplied BGRA; ours are straight RGBA
      img.content = GlyphContent::Color;
      img.width = bm.width;
      img.data.resize(std::size_t{img.width} * img.height * 4);
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x) {
          const uint8_t* s = row(y) + x * 4;
          uint8_t* d = img.data.data() + (std::size_t{y} * img.width + x) * 4;
          const unsigned a = s[3];
          auto unpremul = [a](unsigned c) { return static_cast<uint8_t>(a ? std::min(255u, (c * 255 + a / 2) / a) : 0); };
          d[0] = unpremul(s[2]);
          d[1] = unpremul(s[1]);
          d[2] = unpremul(s[0]);
          d[3] = static_cast<uint8_t>(a);
        }
      break;
    default: return std::nullopt;
  }
  if (img.width == 0 || img.height == 0) return std::nullopt;
  return img;
}

// Bitmap-only faces (colour emoji) come in fixed strikes; scale the strike's image to the asked size
// with an area filter.
GlyphImage scale_image(const GlyphImage& src, float factor) {
  const std::size_t bpp = src.content == GlyphContent::Mask ? 1 : 4;
  GlyphImage out;
  out.content = src.content;
  out.width = std::max(1u, static_cast<uint32_t>(std::lround(static_cast<float>(src.width) * factor)));
  out.height = std::max(1u, static_cast<uint32_t>(std::lround(static_cast<float>(src.height) * factor)));
  out.left = static_cast<int32_t>(std::lround(static_cast<float>(src.left) * factor));
  out.top = static_cast<int32_t>(std::lround(static_cast<float>(src.top) * factor));
  out.data.assign(std::size_t{out.width} * out.height * bpp, 0);
  const double sx = static_cast<double>(src.width) / out.width, sy = static_cast<double>(src.height) / out.height;
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      const auto x0 = static_cast<uint32_t>(x * sx), x1 = std::max(x0 + 1, static_cast<uint32_t>((x + 1) * sx));
      const auto y0 = static_cast<uint32_t>(y * sy), y1 = std::max(y0 + 1, static_cast<uint32_t>((y + 1) * sy));
      for (std::size_t c = 0; c < bpp; ++c) {
        unsigned long sum = 0, n = 0;
        for (uint32_t yy = y0; yy < std::min(y1, src.height); ++yy)
          for (uint32_t xx = x0; xx < std::min(x1, src.width); ++xx, ++n)
            sum += src.data[(std::size_t{yy} * src.width + xx) * bpp + c];
        out.data[(std::size_t{y} * out.width + x) * bpp + c] = static_cast<uint8_t>(n ? sum / n : 0);
      }
    }
  return out;
}

}  // namespace

const std::optional<GlyphImage>& GlyphCache::get_image(FontSystem& fonts, const CacheKey& key) {
  if (auto it = images_.find(key); it != images_.end()) return it->second;
  return images_.emplace(key, rasterize(fonts, key)).first->second;
}

std::optional<GlyphImage> GlyphCache::rasterize(FontSystem& fonts, const CacheKey& key) const {
  const float size = key.font_size();
  if (!(size > 0.0f && size <= kMaxRasterSize) || key.font >= fonts.face_count()) return std::nullopt;
  const LoadedFace& face = fonts.impl().load(key.font);
  FT_Face ft = face.ft;
  if (!ft) return std::nullopt;

  float strike_factor = 1.0f;
  if (FT_IS_SCALABLE(ft)) {
    if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0f)), 72, 72)) return std::nullopt;
  } else {
    if (ft->num_fixed_sizes <= 0) return std::nullopt;
    // the smallest strike at least as large as asked, else the largest
    int best = 0;
    for (int i = 0; i < ft->num_fixed_sizes; ++i) {
      const float ppem = static_cast<float>(ft->available_sizes[i].y_ppem) / 64.0f;
      const float best_ppem = static_cast<float>(ft->available_sizes[best].y_ppem) / 64.0f;
      if ((ppem >= size && (best_ppem < size || ppem < best_ppem)) || (best_ppem < size && ppem > best_ppem)) best = i;
    }
    if (FT_Select_Size(ft, best)) return std::nullopt;
    strike_factor = size / (static_cast<float>(ft->available_sizes[best].y_ppem) / 64.0f);
  }

  FT_Matrix m{0x10000, 0, 0, 0x10000};
  if (key.flags & kFakeItalic) m.xy = static_cast<FT_Fixed>(kFakeItalicSlant * 0x10000);
  // the subpixel position moves the outline before it is rendered, in 1/64 pixel units
  FT_Vector delta{static_cast<FT_Pos>(key.x_bin) * (64 / kSubpixelBins), 0};
  FT_Set_Transform(ft, &m, &delta);

  // Light hinting snaps only vertical features to the pixel grid: stems stay sharp at interface sizes,
  // while horizontal advances keep their unhinted widths, which subpixel positioning needs.
  FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_COLOR;
  flags |= options_.subpixel_masks ? FT_LOAD_TARGET_LCD : FT_LOAD_TARGET_LIGHT;
  const FT_Error err = FT_Load_Glyph(ft, key.glyph, flags);
  FT_Set_Transform(ft, nullptr, nullptr);
  if (err) return std::nullopt;
  FT_GlyphSlot slot = ft->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    if (FT_Render_Glyph(slot, options_.subpixel_masks ? FT_RENDER_MODE_LCD : FT_RENDER_MODE_NORMAL)) return std::nullopt;
  }
  auto img = from_bitmap(slot->bitmap, slot->bitmap_left, slot->bitmap_top);
  if (img && strike_factor < 0.999f) img = scale_image(*img, strike_factor);
  return img;
}

}  // namespace orvl::platform::text
