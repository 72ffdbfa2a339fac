#include "reference.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <expected>

#include "orvl/platform/fs.hpp"
#include "orvl/platform/process.hpp"

namespace orvl::e2e {
namespace fs = std::filesystem;

namespace {

fs::path reference_path(const std::string& name) {
  return fs::path(ORVL_SOURCE_DIR) / "tests" / "e2e" / "references" / (name + ".png");
}

bool cut(const fs::path& from, const ScreenRect& area, const fs::path& to) {
  platform::Command command;
  command.program = "convert";
  command.args = {from.string(), "-crop",
                  std::to_string(area.width) + "x" + std::to_string(area.height) + "+" + std::to_string(area.x) +
                      "+" + std::to_string(area.y),
                  "+repage", "-strip", "-define", "png:color-type=2", "png:" + to.string()};
  auto output = platform::run(command);
  return output && output->status.success();
}

}  // namespace

image::Rgba8Image crop(const image::Rgba8Image& shot, const ScreenRect& area) {
  image::Rgba8Image out;
  if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 ||
      static_cast<uint32_t>(area.x + area.width) > shot.width || static_cast<uint32_t>(area.y + area.height) > shot.height)
    return out;
  out.width = static_cast<uint32_t>(area.width);
  out.height = static_cast<uint32_t>(area.height);
  out.pixels.reserve(static_cast<size_t>(out.width) * out.height * 4);
  for (int row = 0; row < area.height; ++row) {
    const auto* start = shot.pixels.data() + (static_cast<size_t>(area.y + row) * shot.width + area.x) * 4;
    out.pixels.insert(out.pixels.end(), start, start + static_cast<size_t>(area.width) * 4);
  }
  return out;
}

double differing_share(const image::Rgba8Image& a, const image::Rgba8Image& b, int channel_tolerance) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1.0;
  size_t differing = 0;
  for (size_t i = 0; i + 3 < a.pixels.size(); i += 4) {
    if (b.pixels[i + 3] == 0) continue;  // left out of the comparison by the reference
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > channel_tolerance) {
        ++differing;
        break;
      }
    }
  }
  return static_cast<double>(differing) / static_cast<double>(a.pixels.size() / 4);
}

namespace {
// The CPU device draws a settled screen with the same bytes on every run; what still differs between runs
// of a scenario is measured (ORVL_E2E_LOOK_LOG) and these sit just above it.
constexpr int kChannelTolerance = 4;
constexpr double kDifferingShare = 0.001;

std::expected<image::Rgba8Image, image::DecodeError> decode_reference(const std::string& bytes) {
  return image::decode_image(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The crop matches the committed reference `name` (which exists).
bool matches_reference(const image::Rgba8Image& part, const std::string& name) {
  auto bytes = platform::read_file(reference_path(name));
  if (!bytes) return false;
  auto expected = decode_reference(*bytes);
  return expected && differing_share(part, *expected, kChannelTolerance) <= kDifferingShare;
}
}  // namespace

// With ORVL_E2E_LOOK_LOG naming a file, every comparison appends a line: the reference, the largest
// channel difference, and how many pixels differ at all and by more than 2, 8 and 24 levels, of how many.
// Runs of the same scenario measured this way set the tolerance.
void log_look(const std::string& name, const image::Rgba8Image& part, const image::Rgba8Image& expected) {
  const char* log = std::getenv("ORVL_E2E_LOOK_LOG");
  if (log == nullptr || part.width != expected.width || part.height != expected.height) return;
  int largest = 0;
  size_t over[4] = {};
  const int levels[4] = {0, 2, 8, 24};
  for (size_t i = 0; i + 3 < part.pixels.size(); i += 4) {
    int d = 0;
    if (expected.pixels[i + 3] == 0) continue;
    for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(part.pixels[i + c]) - int(expected.pixels[i + c])));
    largest = std::max(largest, d);
    for (int k = 0; k < 4; ++k) over[k] += d > levels[k] ? 1 : 0;
  }
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s %d %zu %zu %zu %zu %zu\n", name.c_str(), largest, over[0], over[1], over[2], over[3],
                 part.pixels.size() / 4);
    std::fclose(f);
  }
}

::testing::AssertionResult looks_like_reference(const Desktop& desktop, const image::Rgba8Image& shot,
                                                const ScreenRect& area, const std::string& name) {
  const fs::path reference = reference_path(name);
  auto bytes = platform::read_file(reference);
  std::expected<image::Rgba8Image, image::DecodeError> expected = std::unexpected(image::DecodeError::truncated());
  if (bytes) expected = decode_reference(*bytes);
  const image::Rgba8Image part = crop(shot, area);
  const double share = expected ? differing_share(part, *expected, kChannelTolerance) : 1.0;
  if (expected) log_look(name, part, *expected);
  // A reference that still matches is kept as it is, also when updating: pictures change only where the
  // program's look did.
  if (share <= kDifferingShare) return ::testing::AssertionSuccess();
  if (std::getenv("ORVL_E2E_UPDATE_REFERENCES") != nullptr) {
    fs::create_directories(reference.parent_path());
    if (!cut(desktop.last_screenshot_file(), area, reference))
      return ::testing::AssertionFailure() << "could not write " << reference;
    return ::testing::AssertionSuccess();
  }
  const fs::path actual = fs::path(ORVL_BINARY_DIR) / "tests" / "e2e" / "actual" / (name + ".png");
  fs::create_directories(actual.parent_path());
  cut(desktop.last_screenshot_file(), area, actual);
  if (!bytes)
    return ::testing::AssertionFailure() << "no reference " << reference << " (run with ORVL_E2E_UPDATE_REFERENCES=1); "
                                         << "what the screen showed: " << actual;
  if (!expected) return ::testing::AssertionFailure() << reference << " does not decode";
  return ::testing::AssertionFailure() << name << ": " << share * 100 << " % of the pixels differ; what the screen showed: "
                                       << actual;
}

AverageColour average_colour(const image::Rgba8Image& shot, const ScreenRect& area) {
  const image::Rgba8Image part = crop(shot, area);
  AverageColour sum;
  const size_t n = part.pixels.size() / 4;
  if (n == 0) return sum;
  for (size_t i = 0; i < part.pixels.size(); i += 4) {
    sum.r += part.pixels[i];
    sum.g += part.pixels[i + 1];
    sum.b += part.pixels[i + 2];
  }
  return {sum.r / double(n), sum.g / double(n), sum.b / double(n)};
}

}  // namespace orvl::e2e

namespace orvl::e2e {

::testing::AssertionResult wait_for_look(Desktop& desktop, const ScreenRect& area, const std::string& name,
                                         std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const bool updating = std::getenv("ORVL_E2E_UPDATE_REFERENCES") != nullptr;
  const bool exists = fs::exists(reference_path(name));
  image::Rgba8Image previous;
  auto still_since = std::chrono::steady_clock::now();
  while (true) {
    const image::Rgba8Image shot = desktop.screenshot();
    image::Rgba8Image part = crop(shot, area);
    const auto now = std::chrono::steady_clock::now();
    const bool last_try = now >= end;
    if (updating) {
      // A matching reference is kept at once. A new look is written once the area has held still for a
      // second (two equal screenshots in a row also happen while a busy program is between frames, before
      // the state the scenario waits for); an existing reference that never matched, at the limit.
      if (matches_reference(part, name)) return looks_like_reference(desktop, shot, area, name);
      const bool same = !previous.pixels.empty() && differing_share(part, previous, 2) < 0.001;
      if (!same) still_since = now;
      const bool settled = now - still_since >= std::chrono::seconds(1);
      if (last_try || (settled && !exists)) return looks_like_reference(desktop, shot, area, name);
      previous = std::move(part);
      continue;
    }
    auto result = looks_like_reference(desktop, shot, area, name);
    if (result || last_try) return result;
  }
}

void save_readme_picture(const Desktop& desktop, const ScreenRect& area, const std::string& name, int percent) {
  if (std::getenv("ORVL_E2E_UPDATE_REFERENCES") == nullptr) return;
  const fs::path out = fs::path(ORVL_SOURCE_DIR) / "docs" / "screenshots" / (name + ".png");
  fs::create_directories(out.parent_path());
  platform::Command command;
  command.program = "convert";
  command.args = {desktop.last_screenshot_file().string(), "-crop",
                  std::to_string(area.width) + "x" + std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
                      std::to_string(area.y),
                  "+repage", "-resize", std::to_string(percent) + "%", "-strip", "png:" + out.string()};
  (void)platform::run(command);
}

}  // namespace orvl::e2e
