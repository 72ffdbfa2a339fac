#pragma once
// The picture caches: logos and thumbnails per app, device frames per frame id. A picture is downloaded
// only while its cache file is missing and never refreshed; the cached bytes go to the UI thread.

#include <optional>
#include <string>
#include <string_view>

#include "catalog/app_id.hpp"
#include "catalog/download_core.hpp"
#include "catalog/endpoints.hpp"
#include "common/protocol.hpp"

namespace orvl::catalog {

// The frame drawn from a picture compiled into the program: never fetched.
inline constexpr const char* kBuiltInFrameId = "pixel_10";

// The FetchDeviceFrame job: sends FrameImage with the cached (or freshly downloaded) picture, or nothing.
void fetch_device_frame(std::string_view frame_id, const MessageSender& messages,
                        std::string_view download_host = kDownloadHost, const NetLimits& limits = {});

// The FetchAppMedia job: sends one AppMedia when at least one of the two pictures could be had.
void fetch_app_media(const AppId& app_id, const std::optional<std::string>& logo_url,
                     const std::optional<std::string>& thumbnail_url, const MessageSender& messages,
                     const NetLimits& limits = {});

}  // namespace orvl::catalog
