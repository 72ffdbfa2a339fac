#pragma once
// The brand textures of every scale factor the window has had. The renderer never frees an uploaded
// picture, so textures are made once per scale and kept: a window dragged back and forth between two
// monitors reuses them instead of uploading two more pictures at each move.

#include <optional>
#include <vector>

#include <orvel_ui/brand.hpp>

namespace orvl::main {

class BrandCache {
 public:
  // The textures for `scale`: the ones made for a scale within 0.01 of it, else new ones (kept when made).
  // None when the upload fails; nothing is kept then, so a later call tries again.
  [[nodiscard]] std::optional<ui::BrandTextures> for_scale(const ui::ImageUploader& upload, float scale);
  std::size_t size() const { return made_.size(); }

 private:
  std::vector<ui::BrandTextures> made_;
};

}  // namespace orvl::main
