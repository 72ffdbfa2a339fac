#pragma once
// The one download routine behind every file the launcher fetches: GET, body in 16 KiB pieces into
// "<destination stem>.downloading", optional SHA-256 check, then an atomic move over the destination.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvl/platform/net/http_client.hpp"
#include "orvl/platform/net/http_headers.hpp"

namespace orvl::catalog {

// Time limits of the network operations. The product uses the defaults; tests shorten them.
struct NetLimits {
  // Catalog request: whole request, body included.
  std::chrono::milliseconds catalog_timeout{5000};
  // Pictures (logos, thumbnails, device frames): whole request, body included.
  std::chrono::milliseconds picture_timeout{10000};
  // Artifacts: no connection or no byte for this long fails the download. A limit on the whole transfer
  // would fail any payload of more than a few megabytes on an ordinary connection.
  std::chrono::milliseconds artifact_stall{10000};
  // Artifacts: a body slower than this over the window is stalled too, so a server that sends a byte now
  // and then cannot hold the worker (and every job behind it) for ever.
  std::uint64_t artifact_min_speed_bytes = 1024;
  std::chrono::milliseconds artifact_min_speed_window{30000};
  // Pictures: a body above this many bytes is refused, so an endless body never becomes a cached logo
  // of hundreds of megabytes. 16 MiB holds any picture the launcher can show at full size.
  std::uint64_t picture_max_bytes = 16u << 20;
  // Empty: the system's root store. Only tests set it.
  std::filesystem::path ca_bundle;
};

// "Content-Length" as a size for progress (see there).
using platform::parse_content_length;

// The temporary file beside `destination`: its extension replaced by "downloading" (appended when it has
// none).
std::filesystem::path downloading_path(const std::filesystem::path& destination);

// Called after each piece is written: bytes received so far, and the announced size when known.
using ChunkObserver = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// The cause of a failed write as the user should read it: a full disk or a used-up quota says so.
std::string write_failure_text(int error);

// The most bytes an artifact whose catalog record states `stated_size` may have: that size with a margin;
// no bound when the record states none (0).
[[nodiscard]] std::uint64_t stated_size_ceiling(std::uint64_t stated_size);

// Downloads `url` to `destination`. Only a final answer of 200 with a body counts: any other status
// (a redirect that could not be followed included) and an empty body fail. With `expected_sha256` present
// and not empty, the bytes must have that digest (hexadecimal, any letter case) or the download fails. A
// body announced or found to be longer than `max_bytes` (or than `stated_size_ceiling` of the catalog's
// `stated_size`), one longer than its "Content-Length", and one announced or found larger than the free
// space of the destination's disk when the download began fail, before anything is written where the size
// was announced. On any failure the destination is
// as it was and no ".downloading" file is left behind. The error texts begin "Download request failed: ",
// "Failed to create file: ", "Read error: ", "Write error: ", "Checksum mismatch: " or "Rename error: ".
[[nodiscard]]
std::expected<void, std::string> download_to_file(std::string_view url, const std::filesystem::path& destination,
                                                  const platform::HttpOptions& http,
                                                  const ChunkObserver& on_chunk,
                                                  const std::optional<std::string>& expected_sha256,
                                                  std::uint64_t max_bytes = UINT64_MAX, std::uint64_t stated_size = 0);

}  // namespace orvl::catalog
