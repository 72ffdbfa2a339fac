// Smoothing and eased ramps: the formulas, first use, frame-rate independence.
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "harness.hpp"

namespace orvl::ui::test {
namespace {

class UiAnimTest : public UiTest {
 protected:
  float step(float frame_dt, const std::function<float(Ui&)>& f) {
    dt = frame_dt;
    float v = 0;
    frame(idle_at(0, 0), [&](Ui& u) { v = f(u); });
    return v;
  }
};

TEST_F(UiAnimTest, SmoothingFormula) {
  const WidgetId id = widget_id("w");
  // First use: the target, whatever the rate.
  EXPECT_EQ(step(0.1f, [&](Ui& u) { return animate_id(u, id, AnimChannel::Hover, 0.0f, 14.0f); }), 0.0f);
  const float after_one = 1.0f - std::exp(-1.4f);  // 0.7534: target 1 from 0, rate 14, dt 0.1
  EXPECT_NEAR(step(0.1f, [&](Ui& u) { return animate_id(u, id, AnimChannel::Hover, 1.0f, 14.0f); }), after_one, 1e-6f);
  EXPECT_NEAR(after_one, 0.7534f, 1e-4f);
  // dt 0: the value does not move, whatever the target.
  EXPECT_EQ(step(0.0f, [&](Ui& u) { return animate_id(u, id, AnimChannel::Hover, 0.0f, 14.0f); }), after_one);
  // Channels of one widget are separate values.
  EXPECT_EQ(step(1.0f / 60, [&](Ui& u) { return animate_id(u, id, AnimChannel::Press, 1.0f, 30.0f); }), 1.0f);
}

TEST_F(UiAnimTest, OneSixtiethOfASecondCoversTheShareOfTheRate) {
  // From 0 toward 1 in one 60 Hz frame: the share of the distance each of the toolkit's rates covers.
  struct Row {
    float rate, share;
  };
  const Row rows[] = {{14.0f, 0.2081f}, {30.0f, 0.3935f}, {18.75f, 0.2684f}, {10.5f, 0.1605f}};
  for (const Row& r : rows) {
    const std::string id = "share" + std::to_string(r.rate);
    step(1.0f / 60, [&](Ui& u) { return animate(u, id, 0, 0.0f, r.rate); });
    EXPECT_NEAR(step(1.0f / 60, [&](Ui& u) { return animate(u, id, 0, 1.0f, r.rate); }), r.share, 1e-4f) << r.rate;
  }
}

TEST_F(UiAnimTest, BadTargetsAndRatesLeaveTheValueFinite) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Row {
    float target, rate;
  };
  const Row rows[] = {{kNaN, 14}, {kInf, 14}, {-kInf, 14}, {1, kNaN}, {1, kInf}, {1, -kInf}, {1, -3}};
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const std::string id = "bad" + std::to_string(k);
    step(0.1f, [&](Ui& u) { return animate(u, id, 0, 0.25f, 14.0f); });
    // The bad step changes nothing, and the channel goes on animating from where it was.
    EXPECT_EQ(step(0.1f, [&](Ui& u) { return animate(u, id, 0, rows[k].target, rows[k].rate); }), 0.25f) << k;
    const float next = step(0.1f, [&](Ui& u) { return animate(u, id, 0, 1.0f, 14.0f); });
    EXPECT_NEAR(next, 0.25f + 0.75f * (1.0f - std::exp(-1.4f)), 1e-5f) << k;
  }
  // A key whose first target is not a number starts at 0, not at NaN.
  const float first = step(0.1f, [](Ui& u) { return animate(u, "fresh_nan", 0, kNaN, 14.0f); });
  EXPECT_EQ(first, 0.0f);
  EXPECT_EQ(step(0.1f, [](Ui& u) { return animate(u, "fresh_nan", 0, 0.0f, 14.0f); }), 0.0f);
}

TEST_F(UiAnimTest, SmoothingIsFrameRateIndependent) {
  step(0.1f, [](Ui& u) { return animate(u, "a", 0, 0.0f, 14.0f); });
  step(0.1f, [](Ui& u) { return animate(u, "b", 0, 0.0f, 14.0f); });
  const float one = step(0.05f, [](Ui& u) { return animate(u, "a", 0, 1.0f, 14.0f); });
  step(0.025f, [](Ui& u) { return animate(u, "b", 0, 1.0f, 14.0f); });
  const float two = step(0.025f, [](Ui& u) { return animate(u, "b", 0, 1.0f, 14.0f); });
  EXPECT_NEAR(one, two, 1e-5f);
}

TEST_F(UiAnimTest, ToggleRampsLinearlyAndEasesItsOutput) {
  // One frame a row of animate_toggle("t", on, 0.16, 0.12).
  struct Row {
    float dt;
    bool on;
    float want;
  };
  const Row rows[] = {
      {0.04f, true, 0.578125f},  // t 0.25 from a first use at 0
      {0.04f, true, 0.875f},     // t 0.5
      {0.04f, true, 1.0f - 0.25f * 0.25f * 0.25f},
      {0.04f, true, 1.0f},
      {0.04f, true, 1.0f},  // stays
      {0.06f, false, 0.875f},  // 0.06 / 0.12 down: t 0.5
      {0.0f, false, 0.875f},
      {1.0f, false, 0.0f},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(step(r.dt, [&](Ui& u) { return animate_toggle(u, "t", r.on, 0.16f, 0.12f); }), r.want, 1e-5f);
  // The stored value stays linear.
  EXPECT_EQ(*anim_value(ui, widget_id("t"), static_cast<uint8_t>(AnimChannel::Toggle)), 0.0f);
}

TEST_F(UiAnimTest, TooltipRampAndZeroDurations) {
  const WidgetId id = widget_id("tip");
  step(0.16f, [&](Ui& u) { return animate_toggle_id(u, id, true); });
  EXPECT_NEAR(step(0.06f, [&](Ui& u) { return animate_toggle_id(u, id, false); }), 0.875f, 1e-5f);
  // A zero or negative duration ramps in one step of dt / 0.001.
  EXPECT_EQ(step(0.0005f, [](Ui& u) { return animate_toggle(u, "z", true, 0.0f, -1.0f); }), 1.0f - 0.125f);
  EXPECT_EQ(step(0.01f, [](Ui& u) { return animate_toggle(u, "z", false, 0.0f, -1.0f); }), 0.0f);
}

// The value table against a plain model while it grows from empty through several doublings: widgets
// with every channel (keys of one id differ in their low bits only), ids whose low bits agree (long probe
// runs), found again after each growth, and keys never added staying absent.
TEST(AnimValuesTable, KeepsEveryValueThroughGrowth) {
  AnimValues values;
  std::map<std::pair<WidgetId, uint8_t>, float> model;
  const uint8_t channels[] = {0, 1, 4, 6, 8};
  const auto id_of = [](int n) {
    return n % 3 == 0 ? WidgetId{uint64_t(n) << 40} : widget_id("w" + std::to_string(n));
  };
  for (int n = 0; n < 400; ++n) {
    for (const uint8_t c : channels) {
      if ((n + c) % 3 == 0) continue;  // some widgets use only some channels
      bool inserted = false;
      float& v = values.try_emplace(AnimKey{id_of(n), c}, static_cast<float>(n) + c / 10.0f, &inserted);
      ASSERT_TRUE(inserted);
      v += 1000;  // the reference is the stored value
      model[{id_of(n), c}] = static_cast<float>(n) + c / 10.0f + 1000;
    }
    if (n % 50 != 49) continue;
    ASSERT_EQ(values.size(), model.size());
    for (int m = 0; m <= n + 5; ++m) {
      for (const uint8_t c : channels) {
        const auto it = model.find({id_of(m), c});
        const std::optional<float> got = values.find(AnimKey{id_of(m), c});
        ASSERT_EQ(got.has_value(), it != model.end()) << m << " channel " << int{c};
        if (got) {
          ASSERT_EQ(*got, it->second) << m << " channel " << int{c};
          bool inserted = true;
          ASSERT_EQ(values.try_emplace(AnimKey{id_of(m), c}, -1, &inserted), it->second);
          ASSERT_FALSE(inserted);
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvl::ui::test
