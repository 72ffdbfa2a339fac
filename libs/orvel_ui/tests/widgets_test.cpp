// Primitives as instance records, text functions, and the button, tooltip and splitter.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "harness.hpp"

namespace orvl::ui::test {
namespace {

// Tests use the shared UiTest fixture unchanged; each builds a frame with frame() and then reads
// the draw records that layer(n) holds.
class UiWidgetsTest : public UiTest {};

// The rect record keeps the fill kind as a code in grad.x (0 solid, 1 linear, 2 radial, 3 hero),
// with the kind's numbers in grad.y and grad.z; only linear and radial carry their own second
// colour, while solid and hero leave fill2 at the base colour c1.
TEST_F(UiWidgetsTest, RectFillsMapOntoTheRecord) {
  const Rgba c1{0.1f, 0.2f, 0.3f, 0.4f}, c2{0.5f, 0.6f, 0.7f, 0.8f};
  struct Case {
    Fill fill;
    Rgba fill2;
    Vec4 grad;
  };
  const Case cases[] = {
      {Fill::linear(0.35f, c2), c2, {1, 0.35f, 0, 0}},
      {Fill::radial(c2), c2, {2, 0, 0, 0}},
      {Fill::hero(2.5f, 0.7f), c1, {3, 2.5f, 0.7f, 0}},
      {Fill::solid(), c1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    frame(idle_at(0, 0), [&](Ui& u) {
      // The two rects differ only in border width, 0 then 2, so one frame checks both that a zero
      // width hides the border colour and that width 2 keeps its 0.9 alpha; the style's last
      // field, 7, ends up in params.z.
      draw_rect(u, {1, 2, 3, 4}, {c.fill, c1, 5, {1, 1, 1, 0.9f}, 0, 7});
      draw_rect(u, {1, 2, 3, 4}, {c.fill, c1, 5, {1, 1, 1, 0.9f}, 2, 7});
    });
    ASSERT_EQ(layer(0).rects.size(), 2u);
    const RectIn& r = layer(0).rects[0];
    EXPECT_EQ(r.fill2.a, c.fill2.a);
    EXPECT_EQ(r.grad.x, c.grad.x);
    EXPECT_EQ(r.grad.y, c.grad.y);
    EXPECT_EQ(r.grad.z, c.grad.z);
    EXPECT_EQ(r.border.a, 0.0f);  // no border width: the border colour does not show
    EXPECT_EQ(r.params.x, 5);
    EXPECT_EQ(r.params.z, 7);
    // With no clip pushed, the record's bounds start at -1e9, so the rect is not cut anywhere.
    EXPECT_EQ(r.bounds.x0, -1e9f);
    EXPECT_EQ(layer(0).rects[1].border.a, 0.9f);
    EXPECT_EQ(layer(0).rects[1].params.y, 2);
  }
}

TEST_F(UiWidgetsTest, ImageFits) {
  const ImageHandle wide{3, 200, 100};
  struct Case {
    ImageFit fit;
    Rect r;
    Rect quad;
    UvRect uv;
  };
  // The picture is 200 x 100, aspect 2. Cover into 100 x 100 scales it to 200 wide and shows the
  // middle half of u, 0.25 to 0.75. Contain into 100 x 100 gives a 100 x 50 quad centred at y 25.
  // Contain into 400 x 100 gives 200 x 100 centred at x 100. Cover into 400 x 100 scales to 400 x
  // 200 and shows v 0.25 to 0.75.
  const Case cases[] = {
      {ImageFit::Cover, {0, 0, 100, 100}, {0, 0, 100, 100}, {0.25f, 0, 0.75f, 1}},
      {ImageFit::Contain, {0, 0, 100, 100}, {0, 25, 100, 50}, {0, 0, 1, 1}},
      {ImageFit::Contain, {0, 0, 400, 100}, {100, 0, 200, 100}, {0, 0, 1, 1}},
      {ImageFit::Cover, {0, 0, 400, 100}, {0, 0, 400, 100}, {0, 0.25f, 1, 0.75f}},
      {ImageFit::Stretch, {5, 5, 10, 90}, {5, 5, 10, 90}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    frame(idle_at(0, 0), [&](Ui& u) { draw_image(u, c.r, wide, c.fit, 12); });
    ASSERT_EQ(layer(0).images.size(), 1u);
    const ImageDraw& d = layer(0).images[0];
    // The image handle's first field, 3, goes through as the draw's image id, and the last
    // argument, 12, goes through as params.x.
    EXPECT_EQ(d.image, 3u);
    EXPECT_TRUE(rect_near(d.quad.rect, c.quad));
    EXPECT_FLOAT_EQ(d.quad.uv.u0, c.uv.u0);
    EXPECT_FLOAT_EQ(d.quad.uv.v0, c.uv.v0);
    EXPECT_FLOAT_EQ(d.quad.uv.u1, c.uv.u1);
    EXPECT_FLOAT_EQ(d.quad.uv.v1, c.uv.v1);
    EXPECT_EQ(d.quad.params.x, 12);
  }
  // A zero-height image counts as height 1 rather than dividing by zero.
  frame(idle_at(0, 0), [](Ui& u) { draw_image(u, {0, 0, 10, 10}, {0, 4, 0}, ImageFit::Contain, 0); });
  // Contain with a picture of height 0 must still give a finite quad height.
  EXPECT_TRUE(std::isfinite(layer(0).images[0].quad.rect.h));
}

TEST_F(UiWidgetsTest, ProgressBarClampsItsFraction) {
  struct Case {
    float fraction;
    std::size_t rects;
    float bar_w;
  };
  // A fraction above 1 fills the whole 200 px track, 0.25 fills 50 px, and negative, zero or NaN
  // fractions draw the track alone, as one rect with no bar rect.
  const Case cases[] = {{1.5f, 2, 200}, {0.25f, 2, 50}, {-1, 1, 0}, {0, 1, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 1, 0}};
  for (const Case& c : cases) {
    frame(idle_at(0, 0), [&](Ui& u) { draw_progress_bar(u, {10, 10, 200, 8}, c.fraction, u.theme.primary); });
    ASSERT_EQ(layer(0).rects.size(), c.rects) << c.fraction;
    // The track's corner radius is 4, which here is half the bar's 8 px height.
    EXPECT_EQ(layer(0).rects[0].params.x, 4);
    if (c.rects == 2) {
      EXPECT_EQ(layer(0).rects[1].rect.w, c.bar_w);
    }
  }
}

TEST_F(UiWidgetsTest, PanelFrostsOnlyAboveThePage) {
  const Rgba color{0.1f, 0.1f, 0.1f, 1.0f};
  // Layer 0 is the page; on any layer above it the panel adds one backdrop blur and drops its fill
  // alpha from 1 to 0.8.
  for (uint64_t l : {0u, 1u}) {
    frame(idle_at(0, 0), [&](Ui& u) {
      set_layer(u, l);
      draw_panel(u, {10, 20, 100, 50}, 12, color);
    });
    const DrawLayer& d = layer(l);
    ASSERT_EQ(d.rects.size(), 3u);
    EXPECT_EQ(d.blurs.size(), l == 0 ? 0u : 1u);
    // Two shadow rects come before the panel body: one moved 8 px down (y 28) with params.z 24,
    // one moved 2 px down (y 22) with params.z 6.
    EXPECT_EQ(d.rects[0].rect.y, 28);
    EXPECT_EQ(d.rects[0].params.z, 24);
    EXPECT_EQ(d.rects[1].rect.y, 22);
    EXPECT_EQ(d.rects[1].params.z, 6);
    EXPECT_FLOAT_EQ(d.rects[2].fill.a, l == 0 ? 1.0f : 0.8f);
    EXPECT_EQ(d.rects[2].params.y, 1);  // hairline border, at least a pixel
  }
}

TEST_F(UiWidgetsTest, EllipsizeByCharacters) {
  const TextStyle st{{1, 1, 1, 1}, 14, 400, FontFamily::Inter, false};
  std::string got;
  frame(idle_at(0, 0), [&](Ui& u) {
    // The two-byte character takes bytes 4 and 5, so any cut after "abcd" must keep both bytes or
    // neither.
    const std::string text = "abcd\xc3\xa9" "fghij";  // a two-byte character must not be cut in half
    const float three = measure_text(u, "abc\xe2\x80\xa6", st);
    const float four = measure_text(u, "abcd\xe2\x80\xa6", st);
    const float five = measure_text(u, "abcd\xc3\xa9\xe2\x80\xa6", st);
    const float dots = measure_text(u, "\xe2\x80\xa6", st);
    ASSERT_LT(three, four);
    ASSERT_LT(five, measure_text(u, text, st));
    // Halfway between the widths of "abc" and "abcd" plus ellipsis, only the three-letter prefix
    // fits.
    EXPECT_EQ(ellipsize(u, text, st, (three + four) / 2), "abc\xe2\x80\xa6");
    EXPECT_EQ(ellipsize(u, text, st, five), "abcd\xc3\xa9\xe2\x80\xa6");
    // A width equal to the whole text's own measure returns the text as it is, with no ellipsis
    // added.
    EXPECT_EQ(ellipsize(u, text, st, measure_text(u, text, st)), text);
    // Below the ellipsis's own width nothing fits, so the result is empty instead of a bare
    // prefix; zero and NaN widths do the same.
    EXPECT_EQ(ellipsize(u, text, st, dots / 2), "");
    EXPECT_EQ(ellipsize(u, text, st, dots), "\xe2\x80\xa6");
    EXPECT_EQ(ellipsize(u, text, st, 0), "");
    EXPECT_EQ(ellipsize(u, text, st, std::numeric_limits<float>::quiet_NaN()), "");
  });
}

// ellipsize_line is measure_line of what ellipsize gives, on each of ellipsize's ways out: the whole text
// fitting at once or after the character table (more bytes than the first guess has characters), a cut
// prefix, the ellipsis alone, nothing.
TEST_F(UiWidgetsTest, EllipsizedLineIsTheMeasuredLineOfTheEllipsizedText) {
  const TextStyle st{{1, 1, 1, 1}, 14, 400, FontFamily::Inter, false};
  // Nine two-byte characters make 18 bytes, more than the 16 characters the first guess allows, so
  // this case reaches the character table path.
  std::string narrow;  // nine two-byte characters, narrow enough to fit in a width whose guess is 16
  for (int i = 0; i < 9; ++i) narrow += "\xc3\xad";
  frame(idle_at(0, 0), [&](Ui& u) {
    ASSERT_LT(measure_text(u, narrow, st), 44.0f);
    const struct Case {
      std::string text;
      float width;
    } cases[] = {
        {"Download APK", 500},
        {"Download APK", measure_text(u, "Download APK", st)},
        {narrow, 44},
        {"Download APK", 40},
        {"Download APK", measure_text(u, "\xe2\x80\xa6", st)},
        {"Download APK", 1},
        {"Download APK", 0},
        {"", 100},
    };
    // For each width, ellipsize_line must equal measure_line of ellipsize's string in key, text,
    // hash, width and height, so the two functions cannot drift apart.
    for (const Case& c : cases) {
      const std::string shown = ellipsize(u, c.text, st, c.width);
      const MeasuredLine expected = measure_line(u, shown, st);
      const MeasuredLine got = ellipsize_line(u, c.text, st, c.width);
      EXPECT_EQ(got.key, expected.key) << c.text << " in " << c.width;
      EXPECT_EQ(got.key.text, shown) << c.text << " in " << c.width;
      EXPECT_EQ(got.key.hash, expected.key.hash) << c.text << " in " << c.width;
      EXPECT_EQ(got.width, expected.width) << c.text << " in " << c.width;
      EXPECT_EQ(got.height, expected.height) << c.text << " in " << c.width;
    }
  });
}

TEST_F(UiWidgetsTest, EllipsizingALongTextLaysOutNoMoreThanALinesWorth) {
  const TextStyle st{{1, 1, 1, 1}, 14, 400, FontFamily::Inter, false};
  std::string text;
  // Appending "wordN " until the text reaches 20000 bytes gives a text of ASCII only, so every
  // byte is a character.
  for (int i = 0; text.size() < 20000; ++i) text += "word" + std::to_string(i) + " ";
  std::string got;
  frame(idle_at(0, 0), [&](Ui& u) { got = ellipsize(u, text, st, 300); });
  // The same answer the character search gives: the longest prefix that fits with the ellipsis.
  ASSERT_GE(got.size(), 4u);
  // The ellipsis takes the last three bytes; what is left must be a prefix of the source text.
  const std::string_view kept = std::string_view(got).substr(0, got.size() - 3);
  EXPECT_EQ(text.substr(0, kept.size()), kept);
  frame(idle_at(0, 0), [&](Ui& u) {
    EXPECT_LE(measure_text(u, got, st), 300.0f);
    // Adding one more character before the ellipsis must go over 300, which shows the kept prefix
    // is the longest one that fits.
    const std::string one_more = text.substr(0, kept.size() + 1) + "\xe2\x80\xa6";
    EXPECT_GT(measure_text(u, one_more, st), 300.0f);
  });
  // Nothing near the whole 20 KB was ever laid out.
  std::size_t longest = 0;
  // The layout cache is keyed by text, so its longest key bounds what the search ever laid out.
  for (const auto& [key, layout] : ui.text_engine.layouts) longest = std::max(longest, key.text.size());
  EXPECT_LT(longest, 1000u);
}

TEST_F(UiWidgetsTest, ParagraphWithoutUsableWidthDrawsNothing) {
  const TextStyle st{{1, 1, 1, 1}, 13, 400, FontFamily::NotoSans, false};
  const std::string text(5000, 'x');
  // Zero, negative and NaN widths, and 5 px, which is below one em at size 13, all give height 0
  // and no text record.
  for (const float w : {0.0f, -40.0f, 5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    float h = -1;
    frame(idle_at(0, 0), [&](Ui& u) { h = draw_paragraph(u, 10, 10, w, text, st); });
    EXPECT_EQ(h, 0.0f) << w;
    EXPECT_TRUE(layer(0).texts.empty()) << w;
  }
  // None of these widths may leave a cached layout of the full 5000-character text.
  for (const auto& [key, layout] : ui.text_engine.layouts) EXPECT_NE(key.text, text);
  // One em is enough to wrap into.
  float h = 0;
  // A width of 13, exactly one em at size 13, is enough to lay out "a b" with some height.
  frame(idle_at(0, 0), [&](Ui& u) { h = draw_paragraph(u, 10, 10, 13, "a b", st); });
  EXPECT_GT(h, 0.0f);
}

// Every primitive and widget given a NaN or infinite rectangle, position, size or radius draws nothing,
// and none of them converts such a value to an integer on the way (a build with
// -fsanitize=float-cast-overflow checks the latter on this table).
TEST_F(UiWidgetsTest, NonFiniteGeometryDrawsNothing) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const TextStyle st{{1, 1, 1, 1}, 14, 400, FontFamily::Inter, false};
  TextStyle nan_size = st;
  nan_size.size = nan;
  RectStyle nan_radius;
  nan_radius.radius = nan;
  const ImageHandle img{0, 40, 20};
  struct Case {
    const char* what;
    std::function<void(Ui&)> draw;
  };
  const Case cases[] = {
      {"rect x NaN", [](Ui& u) { draw_rect(u, {nan, 0, 10, 10}, {}); }},
      {"rect width inf", [](Ui& u) { draw_rect(u, {0, 0, inf, 10}, {}); }},
      {"rect radius NaN", [&](Ui& u) { draw_rect(u, {0, 0, 10, 10}, nan_radius); }},
      {"icon y -inf", [](Ui& u) { draw_icon(u, {0, -inf, 10, 10}, IconIndex{}, {1, 1, 1, 1}); }},
      {"image stretch NaN", [&](Ui& u) { draw_image(u, {nan, 0, 30, 30}, img, ImageFit::Stretch, 0); }},
      {"image contain inf", [&](Ui& u) { draw_image(u, {0, 0, inf, 30}, img, ImageFit::Contain, 0); }},
      {"image cover NaN height", [&](Ui& u) { draw_image(u, {0, 0, 30, nan}, img, ImageFit::Cover, 0); }},
      {"image cover zero-sized picture", [&](Ui& u) { draw_image(u, {0, 0, inf, 0}, {0, 0, 0}, ImageFit::Cover, 0); }},
      {"image radius NaN", [&](Ui& u) { draw_image(u, {0, 0, 30, 30}, img, ImageFit::Cover, nan); }},
      {"panel NaN", [](Ui& u) { set_layer(u, 1); draw_panel(u, {nan, nan, 40, 40}, 8, {1, 1, 1, 1}); }},
      {"panel radius inf", [](Ui& u) { set_layer(u, 1); draw_panel(u, {0, 0, 40, 40}, inf, {1, 1, 1, 1}); }},
      {"blur inf", [](Ui& u) { set_layer(u, 1); draw_backdrop_blur(u, {0, 0, inf, inf}, 8); }},
      {"progress NaN", [](Ui& u) { draw_progress_bar(u, {0, nan, 100, 6}, 0.5f, {1, 1, 1, 1}); }},
      {"text x NaN", [&](Ui& u) { draw_text(u, nan, 0, "Hello", st); }},
      {"text y inf", [&](Ui& u) { draw_text(u, 0, inf, "Hello", st); }},
      {"text size NaN", [&](Ui& u) { draw_text(u, 0, 0, "Hello", nan_size); }},
      {"paragraph x NaN", [&](Ui& u) { draw_paragraph(u, nan, 0, 200, "Hello there", st); }},
      {"ellipsized size NaN", [&](Ui& u) { draw_ellipsized(u, 0, 0, "Hello there", nan_size, 50); }},
      {"ellipsized width inf", [&](Ui& u) { draw_ellipsized(u, nan, 0, "Hello there", st, inf); }},
      {"button NaN", [](Ui& u) { button(u, "b", {nan, 0, 80, 30}, "Go", IconIndex{}, ButtonStyle::Primary, true); }},
      {"button inf", [](Ui& u) { button(u, "b", {0, 0, inf, inf}, "Go", std::nullopt, ButtonStyle::Ghost, true); }},
  };
  // A text record whose layout is empty (a NaN size lays out nothing) draws no glyph either.
  auto shows_glyphs = [&](const TextDraw& t) {
    // A record with no cached layout shows nothing; otherwise it counts as drawn as soon as any
    // line has a glyph.
    const CachedLayout* layout = find_layout(ui.text_engine, t.key);
    if (layout == nullptr) return false;
    for (const auto& line : layout->buffer.lines())
      if (!line.glyphs.empty()) return true;
    return false;
  };
  // Every layer is checked, so a bad value that leaks onto the overlay or a panel's layer 1 also
  // fails the case.
  for (const Case& c : cases) {
    frame(idle_at(5, 5), [&](Ui& u) { c.draw(u); });
    for (std::size_t l = 0; l < kLayerCount; ++l) {
      const DrawLayer& d = layer(l);
      EXPECT_TRUE(d.rects.empty() && d.blurs.empty() && d.paths.empty() && d.images.empty() && d.icons.empty() &&
                  std::none_of(d.texts.begin(), d.texts.end(), shows_glyphs))
          << c.what << " on layer " << l;
    }
  }
  // ellipsizing with a NaN size is defined too (no layout has any width)
  frame(idle_at(0, 0), [&](Ui& u) { EXPECT_EQ(ellipsize(u, "Hello there", nan_size, 50), "Hello there"); });
}

TEST_F(UiWidgetsTest, ClickableAreaFollowsThePointerCaptureRule) {
  const Rect r{100, 100, 80, 30};
  // One frame a row: input, then hovered, pressed, clicked and the cursor asked for.
  struct Row {
    FrameInput in;
    bool hovered, pressed, clicked;
    window::CursorIcon cursor;
  };
  // Capture rule, row by row: the press at 120,110 owns the pointer, so holding at 20,20 still
  // reports pressed while not hovered; releasing back inside clicks once; a second release with no
  // press does not click; a tap outside followed by a release inside does not click either.
  const Row rows[] = {
      {moved(10, 10), false, false, false, window::CursorIcon::Default},
      {moved(120, 110), true, false, false, window::CursorIcon::Pointer},
      {press(120, 110), true, true, false, window::CursorIcon::Pointer},
      {hold(20, 20), false, true, false, window::CursorIcon::Default},  // still holds it away from the area
      {release(130, 115), true, false, true, window::CursorIcon::Pointer},
      {release(130, 115), true, false, false, window::CursorIcon::Pointer},  // no second click without a press
      {tap(20, 20), false, false, false, window::CursorIcon::Default},
      {release(130, 115), true, false, false, window::CursorIcon::Pointer},  // pressed elsewhere: no click
  };
  // Keeps the hover value of the frame before, so the press row can check that hover still rises
  // while the pointer stays inside.
  float last_hover = 0;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    ClickArea a;
    frame(rows[i].in, [&](Ui& u) { a = clickable_area(u, "area", r); });
    EXPECT_EQ(a.hovered, rows[i].hovered) << i;
    EXPECT_EQ(a.pressed, rows[i].pressed) << i;
    EXPECT_EQ(a.clicked, rows[i].clicked) << i;
    EXPECT_EQ(ui.cursor_kind, rows[i].cursor) << i;
    EXPECT_GE(a.hover, 0.0f);
    EXPECT_LE(a.hover, 1.0f);
    if (i == 2) {
      EXPECT_GT(a.hover, last_hover);  // rising while hovered
    }
    last_hover = a.hover;
  }
  // The hover value that clickable_area returns is the value stored in the Hover animation channel
  // under the widget's id.
  EXPECT_EQ(*anim_value(ui, widget_id("area"), static_cast<uint8_t>(AnimChannel::Hover)), last_hover);
}

TEST_F(UiWidgetsTest, TextClips) {
  const TextStyle st{{1, 1, 1, 1}, 16, 500, FontFamily::NotoSans, false};
  float h = 0;
  frame(idle_at(0, 0), [&](Ui& u) {
    draw_text(u, 5, 6, "Hello", st);
    h = draw_paragraph(u, 10, 20, 60, "one two three four five six seven", st);
    draw_ellipsized(u, 30, 40, "a long line that will not fit", st, 50);
  });
  const auto& texts = layer(0).texts;
  ASSERT_EQ(texts.size(), 3u);
  // Plain text is clipped to the whole 800 x 600 window, not to its own extent.
  EXPECT_TRUE(rect_near(texts[0].clip, {0, 0, 800, 600}));
  EXPECT_EQ(texts[0].origin.x, 5);
  // Line height is 16 x 1.5 = 24 px, so the paragraph's height divided by 24 must be a whole
  // number of at least 2: the 60 px width forces wrapping.
  const float lines = h / (16 * 1.5f);
  EXPECT_GT(lines, 1.5f);
  EXPECT_FLOAT_EQ(lines, std::round(lines));
  EXPECT_TRUE(rect_near(texts[1].clip, {10, 20, 60, h}));
  // The ellipsized line's clip is its 50 px width and one 24 px line high, and its layout fits
  // inside the 50.
  EXPECT_TRUE(rect_near(texts[2].clip, {30, 40, 50, 24}));
  EXPECT_LE(layout_width(ui.text_engine, texts[2].key), 50.0f);
}

TEST_F(UiWidgetsTest, ButtonMetricsSmallAndRegular) {
  // (height, small?) at scale 1 and 2: label size, icon size, gap.
  struct Case {
    float scale, h;
    float label_px, icon, gap;
  };
  // At scale 1 a 40 px button counts as small (label 13.5, icon 15, gap 6) and a 42 px one as
  // regular (16, 18, 8); at scale 2 the heights and every metric double.
  const Case cases[] = {{1, 40, 13.5f, 15, 6}, {1, 42, 16, 18, 8}, {2, 80, 27, 30, 12}, {2, 84, 32, 36, 16}};
  for (const Case& c : cases) {
    scale = c.scale;
    const Rect r{100, 100, 300, c.h};
    frame(moved(0, 0), [&](Ui& u) { button(u, "b", r, "Go", icon::kPlay, ButtonStyle::Primary, true); });
    ASSERT_EQ(layer(0).texts.size(), 1u);
    ASSERT_EQ(layer(0).icons.size(), 1u);
    const TextDraw& t = layer(0).texts[0];
    EXPECT_EQ(t.key.size, quantize_font_size(c.label_px)) << c.h;
    EXPECT_EQ(t.key.weight, 500);
    const IconIn& ic = layer(0).icons[0];
    EXPECT_FLOAT_EQ(ic.rect.w, c.icon);
    EXPECT_FLOAT_EQ(t.origin.x - (ic.rect.x + ic.rect.w), c.gap);
    // The row is centred in the button.
    const float tw = layout_width(ui.text_engine, t.key);
    // The row of icon, gap and label is centred as a unit: the icon's left edge plus half the
    // row's width lands on 250, the button's middle.
    EXPECT_NEAR(ic.rect.x + (c.icon + c.gap + tw) / 2, r.x + r.w / 2, 1e-3f);
    EXPECT_NEAR(ic.rect.y + c.icon / 2, r.y + r.h / 2, 1e-3f);
    EXPECT_TRUE(rect_near(t.clip, layer(0).rects[0].rect));
    // Corner radius is 8 px times scale, capped at half the height: 8 for the 40 px button at
    // scale 1, 16 for the 80 px button at scale 2.
    EXPECT_EQ(layer(0).rects[0].params.x, std::min(8 * c.scale, c.h / 2));
  }
}

TEST_F(UiWidgetsTest, ButtonPressScaleFollowsWindowWidth) {
  const Rect r{100, 100, 200, 50};
  struct Case {
    float window_w;
    float factor;
  };
  for (const Case c : {Case{800, 0.975f}, Case{600, 0.98f}}) {
    // Each case starts from a new Ui so no press animation carries over from the case before.
    ui = new_ui(blank_atlas(), {.system_fonts = false});
    width = c.window_w;
    const auto build = [&](Ui& u) { button(u, "b", r, "", std::nullopt, ButtonStyle::Secondary, true); };
    frame(moved(150, 120), build);
    // The first frame presses and 199 more hold, so the press shrink has settled: 0.975 of the
    // size in an 800 px window and 0.98 in a 600 px one, about the fixed centre x 200.
    for (int i = 0; i < 200; ++i) frame(i == 0 ? press(150, 120) : hold(150, 120), build);
    const Rect d = layer(0).rects[0].rect;
    EXPECT_NEAR(d.w, 200 * c.factor, 1e-3f);
    EXPECT_NEAR(d.h, 50 * c.factor, 1e-3f);
    EXPECT_NEAR(d.x + d.w / 2, 200, 1e-3f);
  }
}

TEST_F(UiWidgetsTest, ButtonColoursAndCursor) {
  const Rect r{100, 100, 200, 50};
  struct Case {
    ButtonStyle style;
    bool enabled;
    Rgba fill, label;
    window::CursorIcon cursor;
  };
  const Theme t = dark_theme();
  const Case cases[] = {
      {ButtonStyle::Primary, true, t.primary, t.on_primary, window::CursorIcon::Pointer},
      {ButtonStyle::Danger, true, t.danger, t.on_accent, window::CursorIcon::Pointer},
      {ButtonStyle::Success, true, t.success, t.on_accent, window::CursorIcon::Pointer},
      {ButtonStyle::Secondary, true, t.control, t.text, window::CursorIcon::Pointer},
      {ButtonStyle::Ghost, false, t.fill_disabled, t.text_disabled, window::CursorIcon::NotAllowed},
  };
  for (const Case& c : cases) {
    // A new Ui for each style means the first frame shows the resting colour with no hover left
    // over from earlier.
    ui = new_ui(blank_atlas(), {.system_fonts = false});
    bool clicked = false;
    // At rest (pointer away) the button shows its resting colour exactly; then tapped.
    frame(moved(0, 0), [&](Ui& u) { button(u, "b", r, "Label", std::nullopt, c.style, c.enabled); });
    EXPECT_EQ(layer(0).rects[0].fill.r, c.fill.r);
    EXPECT_EQ(layer(0).texts[0].color.g, c.label.g);
    frame(tap(150, 120), [&](Ui& u) { clicked = button(u, "b", r, "Label", std::nullopt, c.style, c.enabled); });
    // A disabled button reports no click on a tap and asks for the NotAllowed cursor instead of
    // Pointer.
    EXPECT_EQ(clicked, c.enabled);
    EXPECT_EQ(ui.cursor_kind, c.cursor);
  }
  // Ghost at full hover is the control colour.
  EXPECT_EQ(button_colors(t, ButtonStyle::Ghost, 1, true).fill.a, 1);
  EXPECT_EQ(button_colors(t, ButtonStyle::Ghost, 0, true).fill.a, 0);
  EXPECT_NEAR(button_colors(t, ButtonStyle::Primary, 1, true).fill.r,
              t.primary.r + (t.text_muted.r - t.primary.r) * 0.12f, 1e-6f);
}

TEST_F(UiWidgetsTest, TooltipDelayAndFade) {
  const Rect anchor{380, 100, 40, 20};
  const auto build = [&](Ui& u) { tooltip(u, "tip", anchor, "Sync the catalog"); };
  dt = 0.0625f;  // exact in binary, so 8 frames make the 0.5 s delay exactly
  // One frame a row: input and whether the tooltip's panel is on the overlay layer afterwards.
  struct Row {
    FrameInput in;
    bool shown;
  };
  // With 0.0625 s frames the first seven hovered frames stay under 0.5 s and hide the tooltip; the
  // eighth reaches exactly 0.5 s and shows it.
  std::vector<Row> rows(7, Row{moved(390, 110), false});
  rows.push_back({moved(390, 110), true});  // 0.5 s of hover: wanted, the ramp starts in this frame
  rows.push_back({moved(390, 110), true});
  rows.push_back({hold(390, 110), true});    // held: the delay restarts, fading out over 0.12 s
  // The 0.12 s fade outlasts one 0.0625 s frame but not two, so the tooltip shows on the first
  // held frame and is gone on the second.
  rows.push_back({hold(390, 110), false});
  rows.push_back({moved(390, 110), false});  // the delay counts again from 0
  for (std::size_t i = 0; i < rows.size(); ++i) {
    frame(rows[i].in, build);
    EXPECT_EQ(!layer(kOverlayLayer).rects.empty(), rows[i].shown) << "frame " << i;
  }
  // An empty text does nothing at all, not even counting the delay.
  frame(moved(390, 110), [&](Ui& u) { tooltip(u, "empty", anchor, ""); });
  // With an empty text no TooltipDelay entry is created, so anim_value gives an empty optional.
  EXPECT_FALSE(anim_value(ui, widget_id("empty"), static_cast<uint8_t>(AnimChannel::TooltipDelay)));
}

TEST_F(UiWidgetsTest, TooltipOpensAboveAnAnchorAtTheBottomAndSlidesAway) {
  struct Case {
    Rect anchor;
    bool below;
  };
  for (const Case c : {Case{{380, 100, 40, 20}, true}, Case{{380, 570, 40, 20}, false}}) {
    ui = new_ui(blank_atlas(), {.system_fonts = false});
    const auto build = [&](Ui& u) { tooltip(u, "tip", c.anchor, "Hint"); };
    // At 0.25 s frames, the second hovered frame completes the 0.5 s delay, and the test comment
    // treats that frame as fully shown.
    dt = 0.25f;
    frame(moved(390, c.anchor.y + 5), build);
    frame(moved(390, c.anchor.y + 5), build);  // fully shown
    ASSERT_EQ(layer(kOverlayLayer).rects.size(), 3u);
    const Rect at_rest = layer(kOverlayLayer).rects[2].rect;
    if (c.below) {
      // An anchor near the top puts the tooltip 6 px below it (y 126); an anchor at y 570 has no
      // room below in the 600 px window, so the tooltip's bottom sits 6 px above it, at 564.
      EXPECT_NEAR(at_rest.y, c.anchor.y + c.anchor.h + 6, 1e-3f);
    }
    else EXPECT_NEAR(at_rest.y + at_rest.h, c.anchor.y - 6, 1e-3f);
    // The panel is centred on the anchor's middle, 380 + 40 / 2 = 400.
    EXPECT_NEAR(at_rest.x + at_rest.w / 2, 400, 1e-3f);
    dt = 0.06f;  // pointer gone: t 0.5, eased 0.875, half a pixel back toward the anchor
    frame(moved(0, 0), build);
    ASSERT_EQ(layer(kOverlayLayer).rects.size(), 3u);
    const Rect fading = layer(kOverlayLayer).rects[2].rect;
    // Sliding away moves it toward the anchor: up 0.5 px when it sits below and down 0.5 px when
    // it sits above, while alpha is 0.875 of the resting 0.8.
    EXPECT_NEAR(fading.y - at_rest.y, c.below ? -0.5f : 0.5f, 1e-4f);
    EXPECT_NEAR(layer(kOverlayLayer).rects[2].fill.a, 0.875f * 0.8f, 1e-5f);
    EXPECT_EQ(ui.draw_list.layer, 0u);
  }
}

TEST_F(UiWidgetsTest, TooltipKeepsToTheWindow) {
  // A one-second frame passes the delay and the fade at once, so three frames leave the tooltip at
  // rest.
  dt = 1;
  const Rect anchor{0, 100, 10, 10};
  const auto build = [&](Ui& u) { tooltip(u, "tip", anchor, "Install the new update"); };
  frame(moved(5, 105), build);
  frame(moved(5, 105), build);
  frame(moved(5, 105), build);
  ASSERT_FALSE(layer(kOverlayLayer).rects.empty());
  // Centred on an anchor at x 0 to 10 the panel would pass the window's left edge, so it is pushed
  // right to x 8.
  EXPECT_EQ(layer(kOverlayLayer).rects[2].rect.x, 8);
}

TEST_F(UiWidgetsTest, SplitterDragsWithinItsRange) {
  const Rect r{400, 0, 2, 600};
  float value = 0.5f;
  // One frame a row: input, value afterwards, changed flag, cursor.
  struct Row {
    FrameInput in;
    float value;
    bool changed;
    window::CursorIcon cursor;
  };
  // The drag scale is 1000 px per unit: moving from 404 to 454 adds 50 / 1000 = 0.05, giving 0.55.
  // Going on to 900 would pass 0.99, so the value stops at the 0.8 maximum, and further moves
  // change nothing and report no change.
  const Row rows[] = {
      {moved(404, 300), 0.5f, false, window::CursorIcon::EwResize},  // inside the widened hit area
      {press(404, 300), 0.5f, false, window::CursorIcon::EwResize},  // taking the pointer moves nothing
      {hold(454, 300), 0.55f, true, window::CursorIcon::EwResize},
      {hold(454, 300), 0.55f, false, window::CursorIcon::EwResize},
      {hold(900, 300), 0.8f, true, window::CursorIcon::EwResize},  // dragged far outside: still ours, clamped
      {hold(1000, 300), 0.8f, false, window::CursorIcon::EwResize},
      {release(1000, 300), 0.8f, false, window::CursorIcon::Default},
      {moved(500, 300), 0.8f, false, window::CursorIcon::Default},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    bool changed = false;
    // splitter writes value in place and returns true only in frames where the value actually
    // moved.
    frame(rows[i].in, [&](Ui& u) { changed = splitter(u, "split", r, 1000, value, 0.2f, 0.8f); });
    EXPECT_NEAR(value, rows[i].value, 1e-6f) << "frame " << i;
    EXPECT_EQ(changed, rows[i].changed) << "frame " << i;
    EXPECT_EQ(ui.cursor_kind, rows[i].cursor) << "frame " << i;
  }
  // A drag scale of 1 or less never moves it.
  float v2 = 0.5f;
  // With the range 0 to 1 and a scale of 1, a 49 px move is tested to leave the value at 0.5.
  frame(press(401, 10), [&](Ui& u) { splitter(u, "s2", r, 1, v2, 0, 1); });
  frame(hold(450, 10), [&](Ui& u) { splitter(u, "s2", r, 1, v2, 0, 1); });
  EXPECT_EQ(v2, 0.5f);
}

}  // namespace
}  // namespace orvl::ui::test
