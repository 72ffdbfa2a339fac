// Presenting into an SDL2 window, on SDL's offscreen "dummy" video driver (no display needed).

#include "orvl/platform/webgpu/sdl_surface.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace orvl::wgpu {
namespace {

TEST(SdlSurface, PresentedFramesReachTheWindowSurface) {
  // The hint must be set before the video subsystem starts for the dummy driver to be chosen.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // The window is 8 x 4, the size configured below, so the whole frame fits the window surface.
  SDL_Window* window = SDL_CreateWindow("t", 0, 0, 8, 4, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    Instance instance = create_instance({Backends::All, 1, std::nullopt});
    Adapter adapter = *instance.request_adapter().get();
    Device device = *adapter.request_device().get();
    Surface surface = *instance.create_surface(sdl_window_surface(window));
    const SurfaceCapabilities caps = surface.get_capabilities(adapter);
    ASSERT_FALSE(caps.formats.empty());
    EXPECT_EQ(caps.formats.front(), TextureFormat::BGRA8Unorm);
    SurfaceConfiguration cfg;
    cfg.format = TextureFormat::BGRA8Unorm;
    cfg.width = 8, cfg.height = 4;
    surface.configure(device, cfg);
    SurfaceTexture frame = surface.get_current_texture();
    ASSERT_EQ(frame.status, SurfaceStatus::Success);
    // The presenter hands over the frame's own pixels: give them a colour with a cleared pass.
    CommandEncoder enc = device.create_command_encoder();
    RenderPassEncoder pass = enc.begin_render_pass(
        {"clear", {{frame.texture.create_view(), std::nullopt, LoadOp::Clear, StoreOp::Store, {30 / 255.0, 20 / 255.0, 10 / 255.0, 1}}}});
    pass.end();
    device.queue().submit(enc.finish());
    surface.present();
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    ASSERT_NE(screen, nullptr);
    Uint8 r = 0, g = 0, b = 0;
    Uint32 px = 0;
    // Decoding the first pixel through the screen's own format keeps the check independent of the
    // pixel layout the dummy driver chose.
    std::memcpy(&px, static_cast<const uint8_t*>(screen->pixels), screen->format->BytesPerPixel);
    SDL_GetRGB(px, screen->format, &r, &g, &b);
    EXPECT_EQ(r, 30);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 10);
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace orvl::wgpu
