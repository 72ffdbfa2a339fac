// Surfaces: configuration, the ring of textures, and presenting into a window with only the changed rows.

#include <algorithm>
#include <cstring>
#include <utility>

#include "internal.hpp"

namespace orvl::wgpu {

using namespace detail;

// ---- surfaces -----------------------------------------------------------------------------------------

std::expected<Surface, std::string> Instance::create_surface(SurfaceSource source) {
  auto s = std::make_shared<SurfaceState>();
  s->instance = s_;
  if (auto* off = std::get_if<OffscreenSurfaceDescriptor>(&source)) {
    // Each of the three lists must hold at least one entry, or configure could never accept
    // anything.
    if (off->formats.empty() || off->present_modes.empty() || off->alpha_modes.empty())
      return std::unexpected(
          std::string("an offscreen surface must offer at least one format, present mode and alpha mode"));
    s->formats = off->formats;
    s->present_modes = off->present_modes;
    s->alpha_modes = off->alpha_modes;
  } else {
    // Not offscreen means the variant holds a presenter descriptor; its present modes and single
    // alpha mode are fixed below rather than taken from it.
    auto& pres = std::get<PresenterSurfaceDescriptor>(source);
    if (!pres.present) return std::unexpected(std::string("the window surface has no presenter"));
    if (pres.formats.empty()) return std::unexpected(std::string("the window surface offers no format"));
    s->formats = pres.formats;
    s->present_modes = {PresentMode::Fifo, PresentMode::Immediate};
    s->alpha_modes = {CompositeAlphaMode::Opaque};
  }
  // The lists were copied out first because off and pres point into source, which is moved only
  // now.
  s->source = std::move(source);
  return Access::make<Surface>(s);
}

SurfaceCapabilities Surface::get_capabilities(const Adapter&) const {
  return {s_->formats, s_->present_modes, s_->alpha_modes, TextureUsage::RenderAttachment | TextureUsage::CopySrc};
}

void Surface::configure(const Device& device, const SurfaceConfiguration& config) {
  const auto& d = Access::state(device);
  std::string problem;
  // Checks run in order and only the first failure is reported; an Auto alpha mode passes whatever
  // is offered.
  if (std::find(s_->formats.begin(), s_->formats.end(), config.format) == s_->formats.end())
    problem = strf("format {} is not offered", format_name(config.format));
  else if (std::find(s_->present_modes.begin(), s_->present_modes.end(), config.present_mode) ==
           s_->present_modes.end())
    problem = "the present mode is not offered";
  else if (config.alpha_mode != CompositeAlphaMode::Auto &&
           std::find(s_->alpha_modes.begin(), s_->alpha_modes.end(), config.alpha_mode) == s_->alpha_modes.end())
    problem = "the alpha mode is not offered";
  else if (config.width == 0 || config.height == 0)
    problem = strf("size {}x{} has a zero side", config.width, config.height);
  else if (config.width > d->limits.max_texture_dimension_2d || config.height > d->limits.max_texture_dimension_2d)
    problem = "the size exceeds max_texture_dimension_2d";
  else if (config.usage & ~(TextureUsage::RenderAttachment | TextureUsage::CopySrc))
    problem = "the usage is not offered";
  // A failed configure leaves the surface unconfigured rather than keeping its old setup, so
  // get_current_texture then answers Validation.
  if (!problem.empty()) {
    s_->forget_shown();
    s_->config.reset();
    s_->ring.clear();
    return d->report(ErrorType::Validation, "surface configure: " + problem);
  }
  s_->config = config;
  s_->device = d;
  s_->forget_shown();
  s_->ring.clear();
  s_->ring_next = 0;
  s_->acquired = {};
  Device dev = device;
  // The latency is clamped to 1..3, plus one: 2 gives three textures, 0 gives two and 7 gives
  // four; CopySrc is always added to the requested usage.
  const uint32_t frames = std::clamp<uint32_t>(config.desired_maximum_frame_latency, 1, 3) + 1;
  for (uint32_t i = 0; i < frames; ++i) {
    s_->ring.push_back(dev.create_texture({"surface-texture",
                                           {config.width, config.height, 1},
                                           1,
                                           1,
                                           TextureDimension::D2,
                                           config.format,
                                           config.usage | TextureUsage::CopySrc,
                                           config.view_formats}));
  }
}

void Surface::unconfigure() {
  s_->forget_shown();
  s_->config.reset();
  s_->ring.clear();
  s_->acquired = {};
}

std::optional<SurfaceConfiguration> Surface::configuration() const { return s_->config; }

SurfaceTexture Surface::get_current_texture() {
  // A forced status is used once; statuses other than Success and Suboptimal hand out no texture,
  // and those two answer Outdated without a configuration.
  if (s_->forced) {
    const SurfaceStatus st = *s_->forced;
    s_->forced.reset();
    if (st != SurfaceStatus::Success && st != SurfaceStatus::Suboptimal) return {Texture{}, st};
    if (!s_->config) return {Texture{}, SurfaceStatus::Outdated};
    // Textures are taken round-robin: ring_next counts acquisitions and wraps by the ring's size,
    // so with three textures the fourth acquire returns the first again.
    s_->acquired = s_->ring[s_->ring_next++ % s_->ring.size()];
    return {s_->acquired, st};
  }
  if (!s_->config) return {Texture{}, SurfaceStatus::Validation};
  if (s_->device->is_lost()) return {Texture{}, SurfaceStatus::Lost};
  s_->acquired = s_->ring[s_->ring_next++ % s_->ring.size()];
  return {s_->acquired, SurfaceStatus::Success};
}

namespace {

// Hands `frame`'s changed rows to the presenter, unless it is known to hold what the presenter was last
// handed; the rows it compared with that.
uint32_t hand_over(SurfaceState& s, const PresenterSurfaceDescriptor& pres, const TextureState& frame) {
  const std::vector<uint8_t>& pixels = frame.data;
  const std::size_t row = frame.row_bytes;
  const uint32_t rows = frame.desc.size.height;
  // Rows can be compared only when shown holds a frame of the same byte size; otherwise the whole
  // frame is handed over.
  const bool known = s.shown.size() == pixels.size();
  if (known)
    for (const SurfaceState::SameAsShown& same : s.same_as_shown)
      if (same.serial == frame.serial && same.version == frame.version) return 0;
  RowRange changed{0, rows};
  uint32_t compared = 0;
  if (known && row != 0) {
    auto same_row = [&](uint32_t y) {
      ++compared;
      return std::memcmp(&pixels[y * row], &s.shown[y * row], row) == 0;
    };
    // Scans down from the top and up from the bottom; the upward scan stops short of first so no
    // row is compared twice. With 16 rows and only row 12 different, the first scan compares rows
    // 0 to 12 and the second 15 down to 13, giving {12, 1} after 16 comparisons; an identical
    // frame gives a count of 0.
    uint32_t first = 0, last = rows;
    while (first < rows && same_row(first)) ++first;
    while (last > first + 1 && same_row(last - 1)) --last;
    changed = {first, last - first};
  }
  // The ring's other textures still hold what is shown only when the frame changed nothing.
  if (changed.count != 0) {
    s.same_as_shown.clear();
    // Only the changed rows are copied into shown, since the others already match; for an unknown
    // frame the range is the whole frame.
    s.shown.resize(pixels.size());
    std::memcpy(s.shown.data() + changed.first * row, pixels.data() + changed.first * row, changed.count * row);
    pres.present(pixels, frame.desc.size.width, rows, frame.desc.format, changed);
  }
  // One entry a texture of the ring, at its latest version.
  auto same = std::find_if(s.same_as_shown.begin(), s.same_as_shown.end(),
                           [&](const SurfaceState::SameAsShown& e) { return e.serial == frame.serial; });
  // The entry marks this ring texture, at this version, as holding the shown picture, so
  // presenting it unchanged returns at the check above without comparing.
  if (same == s.same_as_shown.end()) same = s.same_as_shown.insert(same, {frame.serial, 0});
  same->version = frame.version;
  return compared;
}

}  // namespace

void Surface::present() {
  // The error is reported only once a configure has given the surface a device.
  if (!s_->acquired) {
    if (s_->device) s_->device->report(ErrorType::Validation, "surface present without an acquired texture");
    return;
  }
  // Taking the texture out of acquired makes a second present without a new acquire fail the check
  // above.
  Texture frame = std::exchange(s_->acquired, {});
  s_->last_presented = frame;
  ++s_->presents;
  LogPresent logged{frame.width(), frame.height(), 0};
  if (auto* pres = std::get_if<PresenterSurfaceDescriptor>(&s_->source)) {
    const TextureState& st = *Access::state(frame);
    // Lost news is taken before comparing, so a window that lost its picture gets the whole frame.
    if (pres->take_lost && pres->take_lost()) s_->forget_shown();
    logged.compared_rows = hand_over(*s_, *pres, st);
  }
  s_->shown_version = Access::state(frame)->version;
  s_->device->append_log(std::move(logged));
}

bool Surface::still_shows_last_present() {
  if (!s_->config || !s_->last_presented || !s_->shown_version) return false;
  // Taking the lost news here also forgets the shown picture, so the next present still hands over
  // the whole frame.
  if (auto* pres = std::get_if<PresenterSurfaceDescriptor>(&s_->source); pres && pres->take_lost && pres->take_lost()) {
    s_->forget_shown();
    return false;
  }
  // True only while the presented texture is still at the version it had when presented.
  return Access::state(s_->last_presented)->version == *s_->shown_version;
}

void Surface::force_next_status(SurfaceStatus status) { s_->forced = status; }
void Surface::invalidate_presented() { s_->forget_shown(); }
Texture Surface::last_presented() const { return s_->last_presented; }
uint64_t Surface::present_count() const { return s_->presents; }

}  // namespace orvl::wgpu
