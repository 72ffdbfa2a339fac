#include "orvl/platform/webgpu/sdl_surface.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdio>

namespace orvl::wgpu {

namespace {

// Converts the changed rows of a frame into the window's framebuffer surface and shows just those. A
// frame made before a resize reached the surface shows as much of it as fits.
void present_rows(SDL_Window* window, SDL_Surface* screen, std::span<const uint8_t> pixels, uint32_t width,
                  uint32_t height, Uint32 src, RowRange changed) {
  const int w = std::min<int>(static_cast<int>(width), screen->w);
  const int h = std::min<int>(static_cast<int>(height), screen->h);
  if (w <= 0 || h <= 0 || pixels.size() < std::size_t(width) * height * 4) return;
  const int first = static_cast<int>(std::min<uint32_t>(changed.first, static_cast<uint32_t>(h)));
  const int count = static_cast<int>(std::min<uint32_t>(changed.count, static_cast<uint32_t>(h - first)));
  if (count <= 0) return;
  const bool lock = SDL_MUSTLOCK(screen);
  if (lock && SDL_LockSurface(screen) != 0) return;
  SDL_ConvertPixels(w, count, src, pixels.data() + std::size_t(first) * width * 4, static_cast<int>(width * 4),
                    screen->format->format,
                    static_cast<uint8_t*>(screen->pixels) + std::ptrdiff_t(first) * screen->pitch, screen->pitch);
  if (lock) SDL_UnlockSurface(screen);
  const SDL_Rect rect{0, first, w, count};
  SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

// Notes every event after which the window no longer shows the last frame handed to it. SDL calls event
// watches as it takes events from the window system, on the thread that pumps them.
class LostPictureWatch {
 public:
  explicit LostPictureWatch(SDL_Window* window) : window_id_(SDL_GetWindowID(window)) {
    SDL_AddEventWatch(&LostPictureWatch::on_event, this);
  }
  ~LostPictureWatch() { SDL_DelEventWatch(&LostPictureWatch::on_event, this); }
  LostPictureWatch(const LostPictureWatch&) = delete;
  LostPictureWatch& operator=(const LostPictureWatch&) = delete;

  bool take() { return lost_.exchange(false); }

 private:
  static int on_event(void* self, SDL_Event* e) {
    auto* watch = static_cast<LostPictureWatch*>(self);
    if (e->type == SDL_WINDOWEVENT && e->window.windowID == watch->window_id_) {
      switch (e->window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          watch->lost_ = true;
          break;
        default:
          break;
      }
    }
    return 0;
  }

  Uint32 window_id_;
  std::atomic<bool> lost_{true};
};

}  // namespace

SurfaceSource sdl_window_surface(SDL_Window* window) {
  PresenterSurfaceDescriptor d;
  d.formats = {TextureFormat::BGRA8Unorm, TextureFormat::BGRA8UnormSrgb, TextureFormat::RGBA8Unorm};
  auto watch = std::make_shared<LostPictureWatch>(window);
  d.take_lost = [watch] { return watch->take(); };
  d.present = [window](std::span<const uint8_t> pixels, uint32_t width, uint32_t height, TextureFormat format,
                       RowRange changed) {
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (!screen) {
      std::fprintf(stderr, "wgpu: no window surface to present into: %s\n", SDL_GetError());
      return;
    }
    // SDL names packed formats by their 32-bit value: on a little-endian machine ARGB8888 is B, G, R, A
    // in memory and ABGR8888 is R, G, B, A.
    const Uint32 src = remove_srgb_suffix(format) == TextureFormat::RGBA8Unorm ? SDL_PIXELFORMAT_ABGR8888
                                                                               : SDL_PIXELFORMAT_ARGB8888;
    present_rows(window, screen, pixels, width, height, src, changed);
  };
  return d;
}

}  // namespace orvl::wgpu
