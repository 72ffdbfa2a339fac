// Opens a window and draws the demo scene with the renderer: every primitive, the icon atlas, texts in
// the embedded fonts, a frosted panel and a tooltip. For trying the renderer by hand and for screenshots
// under Xvfb; --headless draws one frame offscreen and writes it as a PAM file instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <orvl/platform/window/window.hpp>
#include <orvl_gpu/render/frame.hpp>
#include <orvl_gpu/render/window_surface.hpp>

#include "demo_scene.hpp"

namespace {

using namespace orvl;
using namespace orvl::window;

constexpr const char* kUsage =
    "usage: orvl-render-demo [--animate] [--exit-after-ms N] [--headless OUT.pam [WIDTH HEIGHT]]\n"
    "Opens a 960 x 640 window with a static scene of every primitive the renderer draws.\n"
    "  --animate          redraw every 16 ms so the wave field moves\n"
    "  --exit-after-ms N  close after N milliseconds\n"
    "  --headless OUT     draw one frame offscreen (default 960 x 640) and write it to OUT as PAM (RGBA)\n";

// Colour render_frame clears the surface to before drawing the list.
constexpr Rgba kClear{0.05f, 0.05f, 0.07f, 1};
// Side in pixels of the demo picture, shown in a 150-unit quad.
constexpr uint32_t kPictureSide = 192;

// Writes a PAM header with four 8-bit channels, then the pixel bytes. With swap set, bytes 0 and 2
// of each 4-byte pixel are exchanged on a copy, turning BGRA into RGBA and leaving the caller's
// buffer intact; an incomplete last pixel is left as is. The result is the stream state after
// writing, so an unopenable path or failed write gives false.
bool write_pam(const std::string& path, const std::vector<uint8_t>& bgra, uint32_t w, uint32_t h, bool swap) {
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<uint8_t> rgba = bgra;
  if (swap)
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
  return static_cast<bool>(out);
}

int run_headless(const std::string& path, uint32_t w, uint32_t h) {
  const IconAtlas atlas = load_icon_atlas();
  wgpu::Instance instance = create_gpu_instance();
  wgpu::OffscreenSurfaceDescriptor desc;
  // An RGBA8 target matches PAM's RGB_ALPHA order, so write_pam is called without a swap.
  desc.formats = {wgpu::TextureFormat::RGBA8Unorm};
  auto surface = instance.create_surface(desc);
  if (!surface) {
    std::fprintf(stderr, "failed to create a GPU surface: %s\n", surface.error().c_str());
    return 1;
  }
  std::optional<Renderer> r = init_renderer(instance, *surface, w, h, atlas);
  if (!r) {
    std::fputs("no compatible GPU adapter found\n", stderr);
    return 1;
  }
  TextEngine text = new_text_engine();
  const std::optional<ImageHandle> picture = upload_image(*r, demo::demo_picture(kPictureSide));
  DrawList list = new_draw_list();
  // When the upload fails, UINT32_MAX is an index the renderer does not know, so the image is
  // skipped and the rest is drawn.
  demo::build_demo_scene(list, text, atlas, picture ? picture->index : UINT32_MAX, static_cast<float>(w),
                         static_cast<float>(h), 0);
  // Any outcome but Drawn, including Reconfigure, fails the run; there is no retry offscreen.
  if (render_frame(*r, list, text, kClear) != FrameOutcome::Drawn) {
    std::fputs("the frame was not drawn\n", stderr);
    return 1;
  }
  const wgpu::Texture frame = r->surface->last_presented();
  // Width and height come from the read-back texture, not from the requested w and h.
  if (!write_pam(path, frame.read_back(), frame.width(), frame.height(), false)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

// Holds one window session. Members initialise in declaration order, so window and atlas exist
// before create_renderer reads them in the initializer list.
struct Demo : ApplicationHandler {
  Window window;
  IconAtlas atlas;
  Renderer renderer;
  TextEngine text = new_text_engine();
  DrawList list = new_draw_list();
  uint32_t picture = UINT32_MAX;
  bool animate = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // The largest time point means no exit deadline.
  std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max();

  Demo(Window w, IconAtlas a)
      : window(std::move(w)),
        atlas(std::move(a)),
        renderer(create_renderer(window, window.inner_size().width, window.inner_size().height, atlas)) {
    if (auto h = upload_image(renderer, demo::demo_picture(kPictureSide))) picture = h->index;
  }

  // Rebuilds the whole list from the current window size each redraw; the time passed stays 0
  // unless animating.
  void draw() {
    const PhysicalSize size = window.inner_size();
    const float t = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    text.frame += 1;
    demo::build_demo_scene(list, text, atlas, picture, static_cast<float>(size.width),
                           static_cast<float>(size.height), animate ? t : 0.0f);
    evict_stale_layouts(text);
    // On Reconfigure the surface is rebuilt and another redraw requested, so the frame is retried
    // on the next event.
    if (render_frame(renderer, list, text, kClear) == FrameOutcome::Reconfigure) {
      reconfigure_surface(renderer);
      window.request_redraw();
    }
  }

  void window_event(ActiveEventLoop& loop, WindowId, const WindowEvent& event) override {
    if (std::holds_alternative<CloseRequested>(event)) {
      loop.exit();
    } else if (auto* r = std::get_if<Resized>(&event)) {
      resize_surface(renderer, r->size.width, r->size.height);
      window.request_redraw();
    } else if (std::holds_alternative<ScaleFactorChanged>(event)) {
      // The scene scales from inner_size alone, so a scale change only needs a redraw.
      window.request_redraw();
    } else if (std::holds_alternative<RedrawRequested>(event)) {
      draw();
    }
  }

  // Exits once the deadline has passed. When animating, it requests a redraw and wakes after 16 ms
  // or at the deadline, whichever comes first; otherwise it sleeps until an event or the deadline.
  void about_to_wait(ActiveEventLoop& loop) override {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) {
      loop.exit();
      return;
    }
    if (animate) {
      window.request_redraw();
      loop.set_control_flow(ControlFlow::wait_until(std::min(end, now + std::chrono::milliseconds(16))));
    } else {
      loop.set_control_flow(end == std::chrono::steady_clock::time_point::max() ? ControlFlow::wait()
                                                                                : ControlFlow::wait_until(end));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool animate = false;
  long exit_after = -1;
  // Options are read left to right; --help and --headless return at once, so anything after them
  // is ignored.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--animate") {
      animate = true;
    } else if (a == "--exit-after-ms" && i + 1 < argc) {
      exit_after = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--headless" && i + 1 < argc) {
      const std::string path = argv[++i];
      uint32_t w = 960, h = 640;
      // Size is read only when two more arguments follow: for "--headless out.pam 800" the 800 is
      // ignored and 960 x 640 is used.
      if (i + 2 < argc) {
        w = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        h = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      }
      return run_headless(path, w, h);
    } else {
      std::fprintf(stderr, "unknown argument: %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  IconAtlas atlas = load_icon_atlas();
  auto loop = EventLoop::create();
  if (!loop) {
    std::fprintf(stderr, "failed to create the event loop: %s\n", loop.error().c_str());
    return 1;
  }
  WindowAttributes attributes;
  attributes.title = "ORVL render demo";
  attributes.inner_size = {demo::kSceneWidth, demo::kSceneHeight};
  attributes.min_inner_size = LogicalSize{320, 220};
  auto window = loop->create_window(attributes);
  if (!window) {
    std::fprintf(stderr, "failed to create the window: %s\n", window.error().c_str());
    return 1;
  }
  Demo demo(*window, std::move(atlas));
  demo.animate = animate;
  // The deadline is counted from here, before the loop starts.
  if (exit_after >= 0) demo.end = std::chrono::steady_clock::now() + std::chrono::milliseconds(exit_after);
  // Asks for the first frame so it is drawn without waiting for another event.
  window->request_redraw();
  if (auto r = loop->run(demo); !r) {
    std::fprintf(stderr, "event loop terminated with an error: %s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
