#pragma once
// Pictures that arrive from the network (logos, thumbnails, device frames) become textures on the UI
// thread; their size is bounded before any pixel memory is taken, since a hostile or broken server
// decides what they hold.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <orvl_gpu/geometry.hpp>
#include <orvl_gpu/render/renderer.hpp>

namespace orvl::launcher {

// More bytes than this are refused without being looked at.
inline constexpr std::size_t kMaxPictureBytes = 32u * 1024 * 1024;
// A picture whose header claims a wider or taller side, or more pixels, is refused.
inline constexpr uint32_t kMaxPictureSide = 8192;
inline constexpr uint64_t kMaxPicturePixels = 16u * 1024 * 1024;

// Decodes and uploads a delivered picture; none when it is refused, does not decode or cannot be uploaded
// (the screens then draw without it).
[[nodiscard]] std::optional<ImageHandle> upload_delivered_picture(Renderer& renderer, std::span<const uint8_t> bytes);

}  // namespace orvl::launcher
