/*
 * Gives the brand textures for a scale, reusing the first kept set close enough to it, else making
 * one and keeping it only when the upload succeeds.
 */
#include "main/brand_cache.hpp"

namespace orvl::main {

std::optional<ui::BrandTextures> BrandCache::for_scale(const ui::ImageUploader& upload, float scale) {
  for (const ui::BrandTextures& kept : made_)
    if (!ui::brand_needs_rebuild(kept.scale, scale)) return kept;
  std::optional<ui::BrandTextures> made = ui::make_brand_textures(upload, scale);
  if (made) made_.push_back(*made);
  return made;
}

}  // namespace orvl::main
