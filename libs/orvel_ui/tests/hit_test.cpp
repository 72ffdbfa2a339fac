// Widget ids, the inside test, the pointer-capture rule and how popups, modals and toasts block.
#include <array>

#include "harness.hpp"

namespace orvl::ui::test {
namespace {

static_assert(widget_id("") == 0xcbf29ce484222325ull);
static_assert(widget_id("a") == 0xaf63dc4c8601ec8cull);

TEST(UiWidgetId, Fnv1aOfTheBytes) {
  EXPECT_EQ(widget_id("foobar"), 0x85944171f73967e8ull);
  EXPECT_EQ(widget_id_owned(std::string("card_open_pc_") + "0"), widget_id("card_open_pc_0"));
  EXPECT_NE(widget_id("toast0"), widget_id("toast1"));
}

TEST(UiContains, HalfOpenEdges) {
  const Rect r{10, 10, 20, 20};
  struct Case {
    Point p;
    bool inside;
  };
  const Case cases[] = {{{10, 10}, true},  {{29.99f, 29.99f}, true}, {{30, 30}, false}, {{30, 15}, false},
                        {{15, 30}, false}, {{9.99f, 15}, false},     {{-1, -1}, false}};
  for (const Case& c : cases) EXPECT_EQ(contains(r, c.p), c.inside) << c.p.x << "," << c.p.y;
}

class UiHitTest : public UiTest {
 protected:
  // Two page buttons side by side; returns which clicked in the frame.
  struct Clicks {
    bool a = false, b = false;
  };
  static constexpr Rect kA{100, 100, 100, 40};
  static constexpr Rect kB{300, 100, 100, 40};
  Clicks two_buttons(FrameInput in) {
    Clicks c;
    frame(in, [&](Ui& u) {
      c.a = button(u, "btn_a", kA, "A", std::nullopt, ButtonStyle::Primary, true);
      c.b = button(u, "btn_b", kB, "B", std::nullopt, ButtonStyle::Primary, true);
    });
    return c;
  }
};

TEST_F(UiHitTest, PressAndReleaseSequences) {
  // One frame a row: the input, which button clicks, and who holds the pointer afterwards.
  struct Row {
    FrameInput in;
    bool a, b;
    bool active;
    WidgetId holder;
  };
  const WidgetId A = widget_id("btn_a");
  const std::vector<std::vector<Row>> sequences = {
      // Press on A, move to B, release there: nobody clicks.
      {{moved(150, 120), false, false, false, 0},
       {press(150, 120), false, false, true, A},
       {hold(350, 120), false, false, true, A},
       {release(350, 120), false, false, false, A}},
      // Press and release on A within one frame.
      {{tap(150, 120), true, false, false, A}},
      // Leave A while held and come back: only the release position counts.
      {{press(150, 120), false, false, true, A},
       {hold(600, 500), false, false, true, A},
       {hold(160, 110), false, false, true, A},
       {release(160, 110), true, false, false, A}},
      // A release over B without any press.
      {{release(350, 120), false, false, false, 0}},
      // A press outside every widget: the next release clears nothing it did not own.
      {{press(600, 500), false, false, false, 0}, {release(150, 120), false, false, false, 0}},
  };
  for (std::size_t s = 0; s < sequences.size(); ++s) {
    ui = new_ui(blank_atlas(), {.system_fonts = false});
    for (std::size_t f = 0; f < sequences[s].size(); ++f) {
      const Row& r = sequences[s][f];
      const Clicks c = two_buttons(r.in);
      EXPECT_EQ(c.a, r.a) << "sequence " << s << " frame " << f;
      EXPECT_EQ(c.b, r.b) << "sequence " << s << " frame " << f;
      EXPECT_EQ(ui.active, r.active) << "sequence " << s << " frame " << f;
      if (r.active) {
        EXPECT_EQ(ui.active_id, r.holder) << "sequence " << s << " frame " << f;
      }
    }
  }
}

TEST_F(UiHitTest, PointerOverLastFramesPopupBlocksThePageUnderIt) {
  const Rect popup{100, 100, 200, 100};
  const Rect partly_under{250, 150, 100, 40};   // centre (300, 170) just outside the popup
  const Rect wholly_under{150, 130, 60, 30};    // centre inside the popup
  const Rect entry{110, 110, 180, 30};
  struct Row {
    Point pointer;
    Rect target;
    bool in_popup_scope;
    bool hovered;
  };
  const Row rows[] = {
      {{260, 160}, partly_under, false, false},  // pointer over the popup
      {{320, 160}, partly_under, false, true},   // pointer beside it
      {{160, 140}, wholly_under, false, false},  // a covered page button never answers through the popup
      {{160, 140}, wholly_under, true, true},    // the popup's own widget does
      {{150, 120}, entry, true, true},
  };
  for (const Row& r : rows) {
    frame(idle_at(r.pointer.x, r.pointer.y), [&](Ui& u) {
      begin_popup(u, popup);
      reset_layer(u);
    });
    bool hovered = false;
    frame(idle_at(r.pointer.x, r.pointer.y), [&](Ui& u) {
      if (r.in_popup_scope) {
        begin_popup(u, popup);
        hovered = is_hovered(u, r.target);
        reset_layer(u);
      } else {
        hovered = is_hovered(u, r.target);
        begin_popup(u, popup);
        reset_layer(u);
      }
    });
    EXPECT_EQ(hovered, r.hovered) << r.pointer.x << "," << r.pointer.y;
  }
}

TEST_F(UiHitTest, TapOnPopupEntryNeverClicksThePageButtonUnderIt) {
  // The page button lies wholly under the open menu; a tap (down and up in one frame) on the entry must
  // click the entry only, although the page button is built first.
  const Rect popup{100, 100, 200, 100};
  const Rect page{120, 110, 160, 40};
  const Rect entry{110, 110, 180, 40};
  bool page_clicked = false, entry_clicked = false;
  const auto build = [&](Ui& u) {
    page_clicked |= button(u, "page_btn", page, "Page", std::nullopt, ButtonStyle::Primary, true);
    begin_popup(u, popup);
    entry_clicked |= button(u, "menu_entry", entry, "Entry", std::nullopt, ButtonStyle::Ghost, true);
    reset_layer(u);
  };
  frame(moved(200, 130), build);
  frame(tap(200, 130), build);
  EXPECT_FALSE(page_clicked);
  EXPECT_TRUE(entry_clicked);
}

TEST_F(UiHitTest, ToastStackBlocksThePageAlsoWhileAPopupIsOpen) {
  ToastList toasts;
  push_toast(toasts, "Installed", "Done", ui.theme.success);
  const Rect popup{20, 20, 100, 100};  // somewhere else
  const Rect area{0, 0, 800, 600};
  // The toast sits in the bottom-right corner: x 424..784, y 516..584 at scale 1.
  const Rect page{500, 530, 100, 30};
  bool page_clicked = false;
  const auto build = [&](Ui& u) {
    page_clicked |= button(u, "under_toast", page, "Page", std::nullopt, ButtonStyle::Primary, true);
    begin_popup(u, popup);
    reset_layer(u);
    set_layer(u, kOverlayLayer);
    draw_toasts(u, toasts, area);
    set_layer(u, 0);
  };
  for (int i = 0; i < 30; ++i) frame(moved(550, 545), build);  // let the toast settle
  frame(tap(550, 545), build);
  frame(press(550, 545), build);
  frame(release(550, 545), build);
  EXPECT_FALSE(page_clicked);
  // Control: once the stack is gone (and its last frame has passed) the same tap clicks the page button.
  toasts.toasts.clear();
  frame(moved(550, 545), build);
  frame(tap(550, 545), build);
  EXPECT_TRUE(page_clicked);
}

TEST_F(UiHitTest, PopupScopeEndsWhenTheLayerIsSetAgain) {
  const Rect popup{100, 100, 200, 100};
  const Rect inside{120, 120, 60, 30};
  const auto build = [&](Ui& u, bool& in_scope, bool& after_set, bool& after_reset) {
    begin_popup(u, popup);
    in_scope = is_hovered(u, inside);
    set_layer(u, 1);
    after_set = is_hovered(u, inside);
    begin_popup(u, popup);
    reset_layer(u);
    after_reset = is_hovered(u, inside);
  };
  bool a = false, b = false, c = false;
  frame(moved(130, 130), [&](Ui& u) { build(u, a, b, c); });
  frame(moved(130, 130), [&](Ui& u) { build(u, a, b, c); });
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
  EXPECT_FALSE(c);
}

TEST_F(UiHitTest, TapOnAnOpenModalNeverClicksThePageUnderIt) {
  const Rect dialog{200, 150, 400, 300};
  const Rect page{250, 200, 100, 40};
  const Rect ok{260, 205, 80, 30};
  bool page_clicked = false, ok_clicked = false;
  const auto build = [&](Ui& u) {
    page_clicked |= button(u, "page", page, "Page", std::nullopt, ButtonStyle::Primary, true);
    set_layer(u, 1);
    begin_modal(u, dialog);
    ok_clicked |= button(u, "ok", ok, "OK", std::nullopt, ButtonStyle::Primary, true);
    end_modal(u);
    reset_layer(u);
  };
  frame(moved(300, 220), build);
  frame(tap(300, 220), build);
  EXPECT_FALSE(page_clicked);
  EXPECT_TRUE(ok_clicked);
}

TEST_F(UiHitTest, ToastsAnswerAbovePopups) {
  const Rect popup{400, 400, 300, 150};
  const Rect entry{410, 500, 280, 30};
  ToastList toasts;
  push_toast(toasts, "Over", "the menu", {});
  bool entry_hovered = true;
  const auto build = [&](Ui& u) {
    begin_popup(u, popup);
    entry_hovered = is_hovered(u, entry);
    reset_layer(u);
    set_layer(u, kOverlayLayer);
    draw_toasts(u, toasts, {0, 0, 800, 600});
    set_layer(u, 0);
  };
  for (int i = 0; i < 30; ++i) frame(moved(600, 540), build);
  EXPECT_FALSE(entry_hovered);  // the toast (y 516..584) covers the entry there
  EXPECT_TRUE(anim_value(ui, widget_id("toast_x0"), static_cast<uint8_t>(AnimChannel::Reveal)).value() > 0.9f);
}

TEST_F(UiHitTest, DialogButtonsAnswerOverAMenuLeftOpenUnderThem) {
  const Rect menu{300, 200, 226, 114};
  const Rect dialog{200, 150, 400, 300};
  const Rect confirm{320, 260, 112, 36};  // wholly inside the menu's rectangle
  const Rect page_entry{310, 266, 200, 32};
  bool confirmed = false, entry_clicked = false;
  const auto build = [&](Ui& u) {
    begin_popup(u, menu);
    entry_clicked |= button(u, "entry", page_entry, "Entry", std::nullopt, ButtonStyle::Ghost, true);
    reset_layer(u);
    begin_modal(u, dialog);
    confirmed |= button(u, "confirm", confirm, "Uninstall", std::nullopt, ButtonStyle::Danger, true);
    end_modal(u);
  };
  frame(moved(350, 270), build);
  frame(tap(350, 270), build);
  EXPECT_TRUE(confirmed);
  EXPECT_FALSE(entry_clicked);
}

TEST_F(UiHitTest, DialogButtonsStillGiveWayToToasts) {
  const Rect dialog{200, 150, 600, 450};
  const Rect under_toast{500, 530, 100, 30};  // the toast covers x 424..784, y 516..584
  ToastList toasts;
  push_toast(toasts, "Installed", "Done", {});
  bool hovered = true;
  const auto build = [&](Ui& u) {
    begin_modal(u, dialog);
    hovered = is_hovered(u, under_toast);
    end_modal(u);
    draw_toasts(u, toasts, {0, 0, 800, 600});
  };
  for (int i = 0; i < 30; ++i) frame(moved(550, 545), build);
  EXPECT_FALSE(hovered);
}

TEST_F(UiHitTest, ModalScopeAdmitsOnlyItsOwnWidgets) {
  const Rect dialog{200, 150, 400, 300};
  const Rect inside_btn{300, 200, 100, 40};
  const Rect straddling{550, 200, 100, 40};  // centre (600, 220) on the dialog's right edge: outside
  struct Seen {
    bool before, in_scope, straddle, after;
  };
  const auto run = [&](FrameInput in) {
    Seen s{};
    frame(in, [&](Ui& u) {
      s.before = is_hovered(u, inside_btn);
      begin_modal(u, dialog);
      s.in_scope = is_hovered(u, inside_btn);
      s.straddle = is_hovered(u, straddling);
      end_modal(u);
      s.after = is_hovered(u, inside_btn);
    });
    return s;
  };
  const Seen opening = run(moved(320, 210));
  EXPECT_TRUE(opening.before);  // the frame in which it opens: the page built before still reacts
  EXPECT_TRUE(opening.in_scope);
  EXPECT_FALSE(opening.after);
  const Seen open = run(moved(320, 210));
  EXPECT_FALSE(open.before);
  EXPECT_TRUE(open.in_scope);
  EXPECT_FALSE(open.after);
  const Seen edge = run(moved(560, 210));
  EXPECT_FALSE(edge.straddle);
}

TEST_F(UiHitTest, ModalOpensOnTheModalLayerAboveThePageAndPopups) {
  struct Case {
    uint64_t from, inside;
  };
  for (const Case c : {Case{kPageLayer, kModalLayer}, Case{kPopupLayer, kModalLayer}, Case{kModalLayer, kModalLayer},
                       Case{kOverlayLayer, kOverlayLayer}}) {
    frame(idle_at(0, 0), [&](Ui& u) {
      set_layer(u, c.from);
      begin_modal(u, {10, 10, 100, 100});
      EXPECT_EQ(u.draw_list.layer, c.inside);
      // The scrim covers the window and is the first rect of the dialog's layer.
      const RectIn& scrim = u.draw_list.layers[c.inside].rects.front();
      EXPECT_TRUE(rect_near(scrim.rect, {0, 0, 800, 600}));
      EXPECT_FLOAT_EQ(scrim.fill.a, 0.72f);
      EXPECT_EQ(scrim.params.x, 0);
      end_modal(u);
      EXPECT_EQ(u.draw_list.layer, c.from);
    });
  }
}

TEST_F(UiHitTest, PressedOutside) {
  const std::array<Rect, 2> keep{Rect{0, 0, 10, 10}, Rect{20, 0, 10, 10}};
  struct Case {
    FrameInput in;
    bool with_list, want;
  };
  const Case cases[] = {
      {press(50, 50), false, true}, {moved(50, 50), false, false}, {press(5, 5), true, false},
      {press(25, 5), true, false},  {press(15, 5), true, true},    {release(15, 5), true, false},
  };
  for (const Case& c : cases) {
    frame(c.in, [&](Ui& u) {
      EXPECT_EQ(pressed_outside(u, c.with_list ? std::span<const Rect>(keep) : std::span<const Rect>()), c.want);
    });
  }
}

}  // namespace
}  // namespace orvl::ui::test
