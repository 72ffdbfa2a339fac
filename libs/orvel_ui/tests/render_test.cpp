// Every widget in one frame through the renderer on the CPU device: a few pixels of known colour are
// checked, and the frames are written to the build folder (orvel-ui-gallery.pam, orvel-ui-modal.pam) to be
// looked at.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include <orvl_gpu/render/frame.hpp>
#include <orvl_gpu/render/renderer.hpp>

#include "harness.hpp"

namespace orvl::ui::test {
namespace {

using Pixel = std::array<int, 4>;

// The surface size, also the row width used by at() to index the read-back pixels.
constexpr uint32_t kW = 800, kH = 600;

// Each test gets its own offscreen RGBA8 surface, renderer, Ui and uploaded images.
class UiRenderTest : public ::testing::Test {
 protected:
  // The order matters: the atlas is needed by both init_renderer and new_ui, and every upload goes
  // through renderer_, so it must exist first. A failed ASSERT here stops the test before any
  // rendering.
  void SetUp() override {
    atlas_ = load_icon_atlas();
    wgpu::Instance instance = create_gpu_instance();
    wgpu::OffscreenSurfaceDescriptor desc;
    desc.formats = {wgpu::TextureFormat::RGBA8Unorm};
    auto surface = instance.create_surface(desc);
    ASSERT_TRUE(surface.has_value());
    renderer_ = init_renderer(instance, *surface, kW, kH, atlas_);
    ASSERT_TRUE(renderer_.has_value());
    ui_ = std::make_unique<Ui>(new_ui(atlas_, {.system_fonts = false}));
    // The uploader captures renderer_ by reference and is only valid while the fixture lives.
    const ImageUploader upload = [&](const image::Rgba8Image& img) { return upload_image(*renderer_, img); };
    brand_ = make_brand_textures(upload, 2.0f);
    ASSERT_TRUE(brand_);
    picture_ = upload_image(*renderer_, rasterize_brand_icon(64));
    ASSERT_TRUE(picture_);
  }

  // Builds frames until the last one, which is drawn and returned (RGBA8).
  std::vector<uint8_t> run(int frames, FrameInput input, const std::function<void(Ui&)>& build) {
    // Every frame gets the same input and a dt of 0.1, so hover and reveal animations advance, but
    // only the last frame's draw list reaches render_frame.
    for (int i = 0; i < frames; ++i) {
      begin_frame(*ui_, input, kW, kH, 1.0f, 0.1f);
      build(*ui_);
      end_frame(*ui_);
    }
    EXPECT_EQ(render_frame(*renderer_, ui_->draw_list, ui_->text_engine, ui_->theme.bg), FrameOutcome::Drawn);
    // The read-back is row-major RGBA8, kW pixels wide, which is the layout at() assumes.
    const wgpu::Texture t = renderer_->surface->last_presented();
    EXPECT_TRUE(t);
    return t.read_back();
  }

  // Byte offset is (y * kW + x) * 4, e.g. (30, 86) gives (86 * 800 + 30) * 4 = 275320.
  static Pixel at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
  }
  // Only the three colour channels are compared; the alpha in the wanted pixel is never checked.
  static void expect_near(Pixel got, Pixel want, int tol, const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tol) << what << " channel " << c;
  }
  // Writes a PAM header (P7, RGB_ALPHA, depth 4) followed by the raw bytes into the build
  // directory; a failed open or write is not reported.
  static void write_pam(const std::vector<uint8_t>& px, const std::string& name) {
    std::ofstream out(std::string(ORVL_BINARY_DIR) + "/" + name, std::ios::binary);
    out << "P7\nWIDTH " << kW << "\nHEIGHT " << kH << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
  }

  // The build order is significant: page widgets first, then the popup with its entries, then the
  // toasts at layer 2, ending back on layer 0 so later builds start on the page.
  void gallery(Ui& u) {
    const Theme& t = u.theme;
    set_layer(u, kPageLayer);
    draw_backdrop_blur(u, {0, 0, 800, 60}, 0);
    draw_rect(u, {0, 0, 800, 60}, {Fill::solid(), with_alpha(t.surface, 0.78f), 0, {}, 0, 0});
    draw_image(u, {24, 18, 24, 24}, brand_->large, ImageFit::Contain, 0);
    draw_image(u, {64, 17, 120, 26}, brand_->small, ImageFit::Contain, 0);
    draw_text(u, 200, 20, "Widget gallery", {t.text, 15, 600});

    const ButtonStyle styles[] = {ButtonStyle::Primary, ButtonStyle::Secondary, ButtonStyle::Danger, ButtonStyle::Ghost,
                                  ButtonStyle::Success};
    const char* names[] = {"Primary", "Secondary", "Danger", "Ghost", "Success"};
    for (int i = 0; i < 5; ++i) {
      // x runs 24, 174, 324, 474, 624, which leaves 10 px between the 140-wide buttons; the pixel
      // checks at x 30, 330 and 480 land in the Primary, Danger and Ghost bodies.
      const float x = 24 + 150 * static_cast<float>(i);
      button(u, std::string("g_btn_") + names[i], {x, 80, 140, 44}, names[i], icon::kPlay, styles[i], true);
      button(u, std::string("g_small_") + names[i], {x, 132, 140, 32}, names[i], std::nullopt, styles[i], true);
    }
    button(u, "g_disabled", {24, 172, 140, 44}, "Disabled", icon::kTrash, ButtonStyle::Primary, false);
    button(u, "g_long", {174, 172, 140, 44}, "A label far too long for it", icon::kUpload, ButtonStyle::Secondary, true);
    button(u, "g_tip", {324, 172, 140, 44}, "Hover me", std::nullopt, ButtonStyle::Secondary, true);
    // The tooltip uses the same id and rectangle as the g_tip button; the test's pointer (390,
    // 200) lies inside it.
    tooltip(u, "g_tip", {324, 172, 140, 44}, "Sync app catalog & check for updates");

    draw_progress_bar(u, {24, 240, 200, 7}, 0.0f, t.primary);
    draw_progress_bar(u, {24, 256, 200, 7}, 0.5f, t.primary);
    draw_progress_bar(u, {24, 272, 200, 7}, 1.0f, t.success);
    draw_paragraph(u, 24, 290, 220, "A wrapped paragraph in Noto Sans: it breaks between words and keeps to its width.",
                   {t.text_muted, 13, 400, FontFamily::NotoSans});
    draw_ellipsized(u, 24, 360, "An ellipsized line that does not fit its space", {t.text, 14, 500}, 200);
    draw_text(u, 24, 384, "Fira Mono v0.3.0", {t.text_dim, 12, 400, FontFamily::FiraMono});
    draw_image(u, {24, 410, 160, 100}, *picture_, ImageFit::Cover, 12);
    draw_image(u, {194, 410, 100, 100}, *picture_, ImageFit::Contain, 0);
    draw_rect(u, {24, 520, 270, 40}, {Fill::linear(0.35f, with_alpha(t.control, 0.9f)), t.surface, 12, t.border, 1, 0});

    // split is a local reset on every call, so a drag on the splitter would not carry over to the
    // next frame.
    float split = 0.5f;
    splitter(u, "g_split", {300, 240, 2, 320}, 1000, split, 0.2f, 0.8f);

    const Rect view{320, 240, 200, 160};
    // Children are shifted by the returned offset, and end_scroll_area receives the content
    // bottom, 240 + 8 + 48 * 8 = 632 minus that offset.
    const float o = begin_scroll_area(u, "g_scroll", view);
    for (int i = 0; i < 8; ++i)
      draw_panel(u, {view.x + 8, view.y + 8 + 48 * static_cast<float>(i) - o, view.w - 24, 40}, 8, t.panel);
    end_scroll_area(u, "g_scroll", view.y + 8 + 48 * 8 - o);

    draw_panel(u, {540, 240, 236, 120}, t.radius_lg, t.panel);
    draw_text(u, 556, 256, "Frosted panel", {t.text, 14, 500});

    begin_popup(u, {560, 380, 216, 78});
    button(u, "g_menu_1", {566, 386, 204, 32}, "Re-download EXE", icon::kUpload, ButtonStyle::Ghost, true);
    button(u, "g_menu_2", {566, 420, 204, 32}, "Uninstall", icon::kTrash, ButtonStyle::Ghost, true);
    reset_layer(u);

    set_layer(u, 2);
    draw_toasts(u, toasts_, {24, 84, 752, 492});
    set_layer(u, 0);
  }

  IconAtlas atlas_;
  std::optional<Renderer> renderer_;
  std::unique_ptr<Ui> ui_;
  std::optional<BrandTextures> brand_;
  std::optional<ImageHandle> picture_;
  ToastList toasts_;
};

TEST_F(UiRenderTest, GalleryOfEveryWidget) {
  // Both toasts are pushed once and stay in toasts_ across all the frames run() builds.
  push_toast(toasts_, "Installed Notes", "Version 1.4.0 is ready", ui_->theme.success);
  push_toast(toasts_, "Download failed", "Network error: timed out", ui_->theme.danger);
  // The pointer rests on the tooltip's button for a second: hovered, tooltip fully shown.
  const std::vector<uint8_t> px = run(10, {{390, 200}, 0, false, false, false}, [&](Ui& u) { gallery(u); });
  // Ten frames at dt 0.1 give one second of hover on the g_tip button.
  write_pam(px, "orvel-ui-gallery.pam");
  expect_near(at(px, 790, 590), {9, 9, 11, 255}, 1, "window background");
  expect_near(at(px, 30, 86), {250, 250, 250, 255}, 1, "primary button body");
  expect_near(at(px, 30, 178), {20, 20, 23, 255}, 1, "disabled button body");
  expect_near(at(px, 480, 86), {9, 9, 11, 255}, 1, "ghost button at rest shows the page");
  expect_near(at(px, 330, 86), {239, 68, 68, 255}, 1, "danger button body");
  expect_near(at(px, 200, 276), {16, 185, 129, 255}, 1, "full progress bar");
  expect_near(at(px, 200, 244), {39, 39, 42, 255}, 1, "empty progress track");
  // The five texts are the tooltip's one plus a title and a message for each of the two toasts.
  EXPECT_EQ(ui_->draw_list.layers[kOverlayLayer].texts.size(), 5u);  // the tooltip and two toasts' title and message
}

TEST_F(UiRenderTest, ModalScrimAndDialog) {
  // A pointer at (-1, -1) is outside the window, so nothing in the gallery is hovered.
  const std::vector<uint8_t> px = run(1, {{-1, -1}, 0, false, false, false}, [&](Ui& u) {
    gallery(u);
    begin_modal(u, {200, 150, 400, 260});
    draw_text(u, 224, 174, "Uninstall Notes?", {u.theme.text, 18, 600});
    draw_paragraph(u, 224, 206, 352, "The app and its shortcuts are removed from this PC.",
                   {u.theme.text_muted, 13, 400, FontFamily::NotoSans});
    button(u, "m_cancel", {376, 350, 100, 40}, "Cancel", std::nullopt, ButtonStyle::Secondary, true);
    button(u, "m_ok", {484, 350, 100, 40}, "Uninstall", icon::kTrash, ButtonStyle::Danger, true);
    end_modal(u);
  });
  write_pam(px, "orvel-ui-modal.pam");
  // The primary button under the scrim: #fafafa covered by #09090b at 0.72.
  const int under = static_cast<int>(250 * 0.28 + 9 * 0.72 + 0.5);
  // 250 * 0.28 + 9 * 0.72 + 0.5 = 76.98, truncated to 76; the blue channel blends 11 instead of 9
  // and lands near 77, hence under + 1.
  expect_near(at(px, 30, 86), {under, under, under + 1, 255}, 2, "scrimmed page");
  expect_near(at(px, 490, 355), {239, 68, 68, 255}, 1, "dialog's danger button");
}

TEST_F(UiRenderTest, MenuCoversItsCardAndADialogCoversTheMenu) {
  // Four by four pixels of four bytes each make 64 bytes, all zero before the loop.
  image::Rgba8Image red{4, 4, std::vector<uint8_t>(64, 0)};
  // Only the red and alpha bytes of each pixel are set, giving an opaque pure-red image.
  for (std::size_t i = 0; i < 16; ++i) red.pixels[i * 4] = 255, red.pixels[i * 4 + 3] = 255;
  const std::optional<ImageHandle> picture = upload_image(*renderer_, red);
  ASSERT_TRUE(picture);
  const Rect menu{150, 150, 226, 78};
  const auto page_with_menu = [&](Ui& u) {
    set_layer(u, kPageLayer);
    draw_rect(u, {0, 0, 800, 600}, {Fill::solid(), u.theme.bg, 0, {}, 0, 0});
    draw_panel(u, {100, 100, 300, 272}, u.theme.radius_lg, u.theme.panel);
    // The banner spans x 101..399, y 101..209, so it lies partly under the menu's x 150..376, y
    // 150..228.
    draw_image(u, {101, 101, 298, 108}, *picture, ImageFit::Cover, 0);  // the card's banner
    begin_popup(u, menu);
    button(u, "m_entry", {156, 156, 214, 32}, "Download EXE (17.9 MB)", std::nullopt, ButtonStyle::Primary, true);
    reset_layer(u);
    // Page drawing after reset_layer must still appear below the menu.
    draw_text(u, 110, 240, "drawn after the menu", {u.theme.text, 14, 500});
  };
  const std::vector<uint8_t> open = run(1, {{-1, -1}, 0, false, false, false}, page_with_menu);
  write_pam(open, "orvel-ui-menu.pam");
  expect_near(at(open, 120, 120), {255, 0, 0, 255}, 1, "the banner beside the menu");
  // Inside the menu, over the banner: the frosted menu panel, not the card's picture.
  EXPECT_LT(at(open, 160, 200)[0], 110) << "banner drawn over the menu";
  expect_near(at(open, 163, 172), {250, 250, 250, 255}, 2, "the menu entry");

  // A dialog elsewhere in the window: its scrim lies over the menu and its entry as over the page.
  const std::vector<uint8_t> modal = run(1, {{-1, -1}, 0, false, false, false}, [&](Ui& u) {
    page_with_menu(u);
    // The dialog spans x 420..760, y 300..476 and does not overlap the menu; its full-window scrim
    // must still darken the menu.
    begin_modal(u, {420, 300, 340, 176});
    end_modal(u);
  });
  write_pam(modal, "orvel-ui-menu-modal.pam");
  const int under = static_cast<int>(250 * 0.28 + 9 * 0.72 + 0.5);
  expect_near(at(modal, 163, 172), {under, under, under + 1, 255}, 3, "menu entry under the scrim");
  // Red blends to 255 * 0.28 + 9 * 0.72 + 0.5 = 78.38, giving 78; green 0 blends to about 6.5 and
  // blue 0 to about 8, which is why 7 and 8 are expected with a tolerance of 3.
  const int red_under = static_cast<int>(255 * 0.28 + 9 * 0.72 + 0.5);
  expect_near(at(modal, 120, 120), {red_under, 7, 8, 255}, 3, "banner under the scrim");
}

}  // namespace
}  // namespace orvl::ui::test
