/*
 * Renders draw lists offscreen through the renderer and compares the resulting pixels with PNG
 * references kept in the source tree. GoldenCanvas owns the icon atlas, the renderer and the Ui
 * context: draw runs a caller's build callback for some frames, then draw_current renders the last
 * draw list and reads back the presented texture. matches_golden counts the pixels whose largest
 * channel difference exceeds kChannelTolerance. When the frame fails, it writes the drawn frame
 * and a difference picture under the build folder. With ORVL_UPDATE_GOLDEN=1 it rewrites the
 * reference and skips the comparison.
 */
#include "golden.hpp"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <orvl_gpu/render/frame.hpp>

namespace orvl::screens::test {
namespace {

// The path is under ORVL_SOURCE_DIR, so update mode writes straight into the checkout rather than
// the build folder.
std::filesystem::path reference_path(std::string_view name) {
  return std::filesystem::path(ORVL_SOURCE_DIR) / "apps/orvel_launcher/tests/screens/golden" / (std::string(name) + ".png");
}
std::filesystem::path output_dir() { return std::filesystem::path(ORVL_BINARY_DIR) / "golden"; }

// Only the exact value "1" turns on update mode; any other value, such as "true", still compares
// normally.
bool updating_references() {
  const char* v = std::getenv("ORVL_UPDATE_GOLDEN");
  return v != nullptr && std::string_view(v) == "1";
}

// The parent directories are created first so that the first failing test can write into a fresh
// build folder; trunc replaces any output left by an earlier run.
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns nullopt only when the file cannot be opened; an empty file gives an empty vector, which
// the decoder is then left to reject.
std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Changed pixels in red over a dimmed copy of the frame.
image::Rgba8Image difference_picture(const image::Rgba8Image& frame, const image::Rgba8Image& ref) {
  // Starts as a copy of the frame. A pixel's verdict uses the largest difference over all four
  // channels, alpha included. It is called only after matches_golden has checked that both
  // pictures have the same size.
  image::Rgba8Image out{frame.width, frame.height, frame.pixels};
  for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int{frame.pixels[i + c]} - int{ref.pixels[i + c]}));
    if (worst > kChannelTolerance) {
      out.pixels[i] = 255, out.pixels[i + 1] = 0, out.pixels[i + 2] = 0;
    } else {
      // An unchanged pixel is dimmed to a quarter, e.g. (200, 100, 40) becomes (50, 25, 10), so
      // the red marks stand out.
      for (int c = 0; c < 3; ++c) out.pixels[i + c] = static_cast<uint8_t>(out.pixels[i + c] / 4);
    }
    // Alpha is forced opaque so that both the dimmed and the red pixels stay visible whatever the
    // source alpha was.
    out.pixels[i + 3] = 255;
  }
  return out;
}

}  // namespace

// Failures are reported with ADD_FAILURE instead of throwing. If there is no surface, the
// constructor returns early, leaving both renderer_ and ui_ unset. Fonts are limited to the
// embedded ones so that every machine lays out text alike.
GoldenCanvas::GoldenCanvas(uint32_t width, uint32_t height) : width_(width), height_(height) {
  atlas_ = load_icon_atlas();
  wgpu::Instance instance = create_gpu_instance();
  wgpu::OffscreenSurfaceDescriptor desc;
  desc.formats = {wgpu::TextureFormat::RGBA8Unorm};
  auto surface = instance.create_surface(desc);
  if (!surface) {
    ADD_FAILURE() << "no offscreen surface";
    return;
  }
  renderer_ = init_renderer(instance, *surface, width, height, atlas_);
  if (!renderer_) ADD_FAILURE() << "no renderer on the CPU device";
  ui_ = std::make_unique<ui::Ui>(ui::new_ui(atlas_, {.system_fonts = false}));
}

// If the renderer refuses the picture, the failure is recorded and a default handle is returned,
// so the test keeps running.
ImageHandle GoldenCanvas::upload(const image::Rgba8Image& picture) {
  const std::optional<ImageHandle> handle = upload_image(*renderer_, picture);
  EXPECT_TRUE(handle.has_value()) << "picture of " << picture.width << " x " << picture.height << " refused";
  return handle.value_or(ImageHandle{});
}

image::Rgba8Image GoldenCanvas::draw(int frames, ui::FrameInput input, float scale,
                                     const std::function<void(ui::Ui&)>& build) {
  // Every frame uses the same input and a step of 1/60 s; for example, 40 frames advance
  // animations by about 0.67 s before anything is rendered.
  for (int i = 0; i < frames; ++i) {
    ui::begin_frame(*ui_, input, static_cast<float>(width_), static_cast<float>(height_), scale, 1.0f / 60.0f);
    build(*ui_);
    ui::end_frame(*ui_);
  }
  return draw_current();
}

// Without a renderer this returns an image with no pixels, which matches_golden then reports as
// "no frame was drawn".
image::Rgba8Image GoldenCanvas::draw_current() {
  image::Rgba8Image out{width_, height_, {}};
  if (!renderer_) return out;
  EXPECT_EQ(render_frame(*renderer_, ui_->draw_list, ui_->text_engine, ui_->theme.bg), FrameOutcome::Drawn);
  const wgpu::Texture presented = renderer_->surface->last_presented();
  if (presented) out.pixels = presented.read_back();
  return out;
}

// On a missing or undecodable file this returns an empty image, so the later comparison also fails
// instead of crashing.
image::Rgba8Image project_picture(std::string_view file) {
  const std::filesystem::path path = std::filesystem::path(ORVL_SOURCE_DIR) / "assets/pictures" / file;
  const std::optional<std::vector<uint8_t>> bytes = read_file(path);
  if (!bytes) {
    ADD_FAILURE() << "missing picture " << path;
    return {};
  }
  auto picture = image::decode_image(*bytes);
  if (!picture) {
    ADD_FAILURE() << path << " does not decode: " << image::to_string(picture.error());
    return {};
  }
  return std::move(*picture);
}

std::vector<uint8_t> encode_png(const image::Rgba8Image& picture) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = picture.width;
  img.height = picture.height;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // libpng's simplified API is called twice: first with a null buffer so it only reports the size
  // needed, then again to write; a row stride of 0 means tightly packed rows.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, picture.pixels.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, picture.pixels.data(), 0, nullptr)) return {};
  // The second call may report fewer bytes than the first estimate, so the buffer is trimmed to
  // what was actually written.
  out.resize(size);
  return out;
}

::testing::AssertionResult matches_golden(const image::Rgba8Image& frame, std::string_view name) {
  // Checking the size here guards the per-pixel loop below against reading past a short or empty
  // pixel buffer.
  const std::size_t expected_bytes = std::size_t{frame.width} * frame.height * 4;
  if (frame.width == 0 || frame.height == 0 || frame.pixels.size() != expected_bytes)
    return ::testing::AssertionFailure() << name << ": no frame was drawn";
  const std::filesystem::path ref_path = reference_path(name);
  const std::filesystem::path actual_path = output_dir() / (std::string(name) + ".png");
  // Update mode rewrites the reference and passes without comparing, so a broken frame would be
  // accepted silently here.
  if (updating_references()) {
    write_file(ref_path, encode_png(frame));
    return ::testing::AssertionSuccess() << "reference rewritten: " << ref_path;
  }
  const std::optional<std::vector<uint8_t>> bytes = read_file(ref_path);
  if (!bytes) {
    // When no reference exists yet, the drawn frame is still written so that it can be inspected
    // or promoted.
    write_file(actual_path, encode_png(frame));
    return ::testing::AssertionFailure() << name << ": no reference " << ref_path << "; the frame drawn is "
                                         << actual_path << " (ORVL_UPDATE_GOLDEN=1 writes references)";
  }
  const auto ref = image::decode_image(*bytes);
  if (!ref) return ::testing::AssertionFailure() << name << ": reference does not decode: " << image::to_string(ref.error());
  if (ref->width != frame.width || ref->height != frame.height) {
    write_file(actual_path, encode_png(frame));
    return ::testing::AssertionFailure() << name << ": reference is " << ref->width << " x " << ref->height
                                         << ", frame is " << frame.width << " x " << frame.height << "; see "
                                         << actual_path;
  }
  std::size_t changed = 0;
  int worst = 0;
  for (std::size_t i = 0; i < expected_bytes; i += 4) {
    int pixel_worst = 0;
    for (int c = 0; c < 4; ++c)
      pixel_worst = std::max(pixel_worst, std::abs(int{frame.pixels[i + c]} - int{ref->pixels[i + c]}));
    worst = std::max(worst, pixel_worst);
    if (pixel_worst > kChannelTolerance) ++changed;
  }
  // The allowance is truncated to whole pixels: at 280 x 210 (58800 pixels), 0.0002 of them gives
  // 11.76, so up to 11 pixels may differ.
  const auto allowed = static_cast<std::size_t>(kChangedPixelShare * static_cast<double>(expected_bytes / 4));
  if (changed <= allowed) return ::testing::AssertionSuccess();
  write_file(actual_path, encode_png(frame));
  write_file(output_dir() / (std::string(name) + ".diff.png"), encode_png(difference_picture(frame, *ref)));
  return ::testing::AssertionFailure() << name << ": " << changed << " pixels differ from the reference (at most "
                                       << allowed << " may; largest channel difference " << worst
                                       << "); the frame drawn is " << actual_path;
}

}  // namespace orvl::screens::test
