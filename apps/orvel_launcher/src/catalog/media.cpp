/*
 * Fetches the pictures the UI shows: a device frame for each frame id, and a logo and a thumbnail
 * for each app. Both jobs go through cached_picture. It downloads into the cache path only when
 * nothing at all exists there, then reads the file back, so a picture already on disk is reused as
 * it is. Each job posts at most one message on the sender, and posts nothing when no bytes could
 * be had.
 */
#include "catalog/media.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "catalog/download.hpp"
#include "catalog/paths.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::catalog {
namespace {

// symlink_status looks at a link itself and not at its target, so a dangling link counts as
// present and is not downloaded over.
bool nothing_at(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

// The cache file's bytes, downloading it first when it is missing; none when it cannot be had.
std::optional<std::vector<std::uint8_t>> cached_picture(const std::filesystem::path& path, std::string_view url,
                                                        const NetLimits& limits) {
  if (nothing_at(path)) (void)download_file(url, path, limits);  // a failed download just leaves no picture
  // The read runs whether or not a download was tried, so a file that exists but cannot be read
  // also gives none.
  auto bytes = platform::read_file(path);
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace

void fetch_device_frame(std::string_view frame_id, const MessageSender& messages, std::string_view download_host,
                        const NetLimits& limits) {
  // The built-in frame has no cache file and no URL, so no FrameImage is ever sent for it.
  if (frame_id == kBuiltInFrameId) return;
  if (!is_single_path_component(frame_id)) return;  // the id names a cache file and part of a URL
  // The host is joined as given. For example, frame id "a" with host H gives H +
  // "/frames/a_frame.png", cached as device_frames/a.png.
  const std::string url = std::string(download_host) + "/frames/" + std::string(frame_id) + "_frame.png";
  auto bytes = cached_picture(device_frame_path(frame_id), url, limits);
  if (!bytes) return;
  messages.send(msg::FrameImage{std::string(frame_id), std::move(*bytes)});
}

void fetch_app_media(const AppId& app_id, const std::optional<std::string>& logo_url,
                     const std::optional<std::string>& thumbnail_url, const MessageSender& messages,
                     const NetLimits& limits) {
  // An absent URL gives no picture without looking at the cache, even when a file cached from an
  // earlier URL is there.
  auto one = [&](MediaKind kind, const std::optional<std::string>& url) -> std::optional<std::vector<std::uint8_t>> {
    if (!url) return std::nullopt;
    return cached_picture(app_media_path(app_id, kind), *url, limits);
  };
  msg::AppMedia media{app_id.text(), one(MediaKind::Logo, logo_url), one(MediaKind::Thumb, thumbnail_url)};
  // When only one picture is missing, the message is still sent with that member empty; it is
  // dropped only when both are missing.
  if (!media.logo && !media.thumbnail) return;
  messages.send(std::move(media));
}

}  // namespace orvl::catalog
