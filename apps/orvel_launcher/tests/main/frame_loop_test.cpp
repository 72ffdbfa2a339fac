// The window's event-loop handler over a whole LauncherApp: synthetic window events, a stub frame that
// records what it was given and pushes scripted actions, and a clock the test moves by hand.
#include <gtest/gtest.h>

#include <functional>

#include "../launcher/launcher_fixture.hpp"
#include "deeplink/deeplink.hpp"
#include "main/frame_loop.hpp"

namespace orvl::main {
namespace {

using namespace std::chrono_literals;
using launcher::testing::LauncherRig;
namespace fs = std::filesystem;

// The handler's own window; events sent with any other id are ignored.
constexpr window::WindowId kMain = 1;

// What the stub frame saw in each frame.
struct FrameSeen {
  ui::FrameInput input;
  // Seconds since the previous frame, capped at 0.1 as the frame-time test shows.
  float dt = 0;
  float scale = 0;
  std::optional<ui::BrandTextures> brand;
  std::optional<launcher::WizardState> wizard;  // the state as the screens saw it, before the frame's actions
};

// Builds a LauncherHandler over the rig's app with a stub frame that records each call and returns
// the scripted actions, and a stub link poll that hands out waiting_link.
class FrameLoopTest : public ::testing::Test {
 protected:
  FrameLoopTest() {
    // A non-zero size is set before the handler exists; a zero-sized window counts as minimised
    // and builds no frame.
    rig.window->size = {1080, 680};
    handler = std::make_unique<LauncherHandler>(
        app(), kMain,
        [this](ui::Ui& ui, launcher::LauncherState& state, const std::optional<ui::BrandTextures>& brand) {
          // Recorded before on_frame runs, so wizard holds the state the screens were built from,
          // before the returned actions are applied.
          frames.push_back({ui.input, ui.dt, ui.scale, brand, state.wizard});
          if (on_frame) on_frame(ui, state);
          // Exchanging empties the list, so each scripted list is applied by one frame only.
          return std::exchange(next_actions, {});
        },
        [this]() -> std::optional<DeepLinkCommand> {
          ++link_polls;
          // Each waiting link is handed out once; later polls see none.
          return std::exchange(waiting_link, std::nullopt);
        },
        BrandCache{});
  }

  launcher::LauncherApp& app() { return *rig.app; }
  // Moves the clock.
  void advance(std::chrono::milliseconds d) { rig.hooks_log.now += d; }
  void event(const window::WindowEvent& e, window::WindowId id = kMain) { handler->window_event(loop, id, e); }
  void redraw() { event(window::RedrawRequested{}); }
  // One about-to-wait call; true when it asked for a redraw.
  bool wait_pass() {
    // The fake window counts redraw requests; a rise during the call means the pass asked for one.
    const int before = rig.window->log.redraws;
    handler->about_to_wait(loop);
    return rig.window->log.redraws > before;
  }
  int redraws() const { return rig.window->log.redraws; }

  launcher::testing::LauncherRig rig;
  // The loop whose control flow and exit flag the tests read after each call.
  window::ActiveEventLoop loop;
  std::unique_ptr<LauncherHandler> handler;
  std::vector<FrameSeen> frames;
  launcher::ActionList next_actions;
  std::function<void(ui::Ui&, launcher::LauncherState&)> on_frame;
  std::optional<DeepLinkCommand> waiting_link;
  int link_polls = 0;
};

struct WheelCase {
  const char* name;
  std::vector<window::MouseWheel> turns;
  float wheel_y;
};

class WheelTest : public FrameLoopTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, AddsUpUntilTheNextFrame) {
  for (const auto& turn : GetParam().turns) event(turn);
  // The first frame takes the summed turns; the second shows the sum was reset once taken.
  redraw();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FLOAT_EQ(frames[0].input.wheel_y, GetParam().wheel_y);
  redraw();
  EXPECT_FLOAT_EQ(frames[1].input.wheel_y, 0) << "taken once";
}

// One line up gives -40, 30 pixels up -30, two lines -80; horizontal parts are dropped; -0.5 line
// gives +20 and -5 pixels +5, so the mix totals 25.
INSTANTIATE_TEST_SUITE_P(
    Turns, WheelTest,
    ::testing::Values(WheelCase{"OneNotchAway", {{window::LineDelta{0, 1}}}, -40},
                      WheelCase{"TouchpadPixels", {{window::PixelDelta{0, 30}}}, -30},
                      WheelCase{"TwoNotches", {{window::LineDelta{0, 1}}, {window::LineDelta{0, 1}}}, -80},
                      WheelCase{"HorizontalDropped", {{window::LineDelta{3, 0}}, {window::PixelDelta{25, 0}}}, 0},
                      WheelCase{"NotchAndPixelsMix", {{window::LineDelta{0, -0.5f}}, {window::PixelDelta{0, -5}}}, 25}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FrameLoopTest, PointerAndButtonsReachTheNextFrameOnce) {
  event(window::CursorMoved{120.5, 64.25});
  event(window::MouseInput{window::ButtonState::Pressed, window::MouseButton::Left});
  event(window::MouseInput{window::ButtonState::Released, window::MouseButton::Left});
  // Press, release and press again before one frame: pressed and released are both set, and held
  // follows the last state, down.
  event(window::MouseInput{window::ButtonState::Pressed, window::MouseButton::Left});
  redraw();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FLOAT_EQ(frames[0].input.pointer.x, 120.5f);
  EXPECT_FLOAT_EQ(frames[0].input.pointer.y, 64.25f);
  EXPECT_TRUE(frames[0].input.pressed);
  EXPECT_TRUE(frames[0].input.released);
  EXPECT_TRUE(frames[0].input.held);

  // Leaving puts the pointer at -1, -1; the first frame took pressed and released, while held
  // stays true because no release came.
  event(window::CursorLeft{});
  redraw();
  EXPECT_FLOAT_EQ(frames[1].input.pointer.x, -1);
  EXPECT_FLOAT_EQ(frames[1].input.pointer.y, -1);
  EXPECT_FALSE(frames[1].input.pressed);
  EXPECT_FALSE(frames[1].input.released);
  EXPECT_TRUE(frames[1].input.held) << "still down";
  EXPECT_EQ(rig.window->log.drags, 0) << "the main window never drags";
}

// A button change is judged where it happened: when the pointer moves on before the next frame, a frame
// is drawn first at the old place. Judged at the new place, the release would miss its button.
struct MoveOnCase {
  const char* name;
  std::vector<window::WindowEvent> events;  // after the pointer went to (100, 50); then one redraw
  std::vector<std::pair<Point, std::pair<bool, bool>>> frames;  // pointer, pressed and released of each
};

class MoveOnTest : public FrameLoopTest, public ::testing::WithParamInterface<MoveOnCase> {};

TEST_P(MoveOnTest, FramesTakeButtonChangesWhereTheyHappened) {
  // Every case starts from (100, 50) with no button change yet.
  event(window::CursorMoved{100, 50});
  for (const auto& e : GetParam().events) event(e);
  redraw();
  ASSERT_EQ(frames.size(), GetParam().frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& [at, buttons] = GetParam().frames[i];
    EXPECT_FLOAT_EQ(frames[i].input.pointer.x, at.x) << "frame " << i;
    EXPECT_FLOAT_EQ(frames[i].input.pointer.y, at.y) << "frame " << i;
    EXPECT_EQ(frames[i].input.pressed, buttons.first) << "frame " << i;
    EXPECT_EQ(frames[i].input.released, buttons.second) << "frame " << i;
  }
}

const window::WindowEvent kPress{window::MouseInput{window::ButtonState::Pressed, window::MouseButton::Left}};
const window::WindowEvent kRelease{window::MouseInput{window::ButtonState::Released, window::MouseButton::Left}};

// In ClickThenMoveAway the move after a button change first draws a frame at (100, 50) with both
// flags, then the one redraw draws at (300, 200). In PressThenDrag only the first move forces a
// frame and the second joins the redraw. A move to the same place, or moves with no button change,
// add no frame.
INSTANTIATE_TEST_SUITE_P(
    Pointer, MoveOnTest,
    ::testing::Values(
        MoveOnCase{"ClickThenMoveAway",
                   {kPress, kRelease, window::CursorMoved{300, 200}},
                   {{{100, 50}, {true, true}}, {{300, 200}, {false, false}}}},
        MoveOnCase{"ReleaseThenMoveAway",
                   {kPress, window::RedrawRequested{}, kRelease, window::CursorMoved{300, 200}},
                   {{{100, 50}, {true, false}}, {{100, 50}, {false, true}}, {{300, 200}, {false, false}}}},
        MoveOnCase{"PressThenDrag",
                   {kPress, window::CursorMoved{110, 50}, window::CursorMoved{120, 50}},
                   {{{100, 50}, {true, false}}, {{120, 50}, {false, false}}}},
        MoveOnCase{"ClickThenLeave",
                   {kPress, kRelease, window::CursorLeft{}},
                   {{{100, 50}, {true, true}}, {{-1, -1}, {false, false}}}},
        MoveOnCase{"MoveToTheSamePlaceDrawsNothingExtra",
                   {kPress, kRelease, window::CursorMoved{100, 50}},
                   {{{100, 50}, {true, true}}}},
        MoveOnCase{"MovesWithoutButtonsWaitForTheFrame",
                   {window::CursorMoved{110, 50}, window::CursorMoved{120, 60}},
                   {{{120, 60}, {false, false}}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FrameLoopTest, InputEventsAskForARedrawAndOtherButtonsDoNothing) {
  const int before = redraws();
  // Right and middle buttons neither ask for a redraw nor reach the input.
  event(window::MouseInput{window::ButtonState::Pressed, window::MouseButton::Right});
  event(window::MouseInput{window::ButtonState::Pressed, window::MouseButton::Middle});
  event(window::MouseInput{window::ButtonState::Released, window::MouseButton::Right});
  EXPECT_EQ(redraws(), before);
  // Another window's events are not ours.
  event(window::CursorMoved{5, 5}, kMain + 1);
  event(window::MouseInput{window::ButtonState::Pressed, window::MouseButton::Left}, kMain + 1);
  EXPECT_EQ(redraws(), before);
  redraw();
  // Nothing from the other window arrived: no press, pointer still at -1, held false.
  EXPECT_FALSE(frames[0].input.pressed);
  EXPECT_FLOAT_EQ(frames[0].input.pointer.x, -1);
  EXPECT_FALSE(frames[0].input.held);

  for (const window::WindowEvent& e :
       {window::WindowEvent{window::CursorMoved{1, 2}}, window::WindowEvent{window::CursorLeft{}},
        window::WindowEvent{window::MouseWheel{window::LineDelta{0, 1}}},
        window::WindowEvent{window::MouseInput{window::ButtonState::Pressed, window::MouseButton::Left}},
        window::WindowEvent{window::MouseInput{window::ButtonState::Released, window::MouseButton::Left}},
        window::WindowEvent{window::Resized{{800, 600}}}, window::WindowEvent{window::ScaleFactorChanged{1.0}}}) {
    const int n = redraws();
    event(e);
    // index() is the variant index, printed to tell which event failed.
    EXPECT_EQ(redraws(), n + 1) << e.index();
  }
}

struct DragCase {
  bool standalone;
  double scale;
  double y;
  bool drags;
};

class DragTest : public FrameLoopTest, public ::testing::WithParamInterface<DragCase> {};

// The drag starts on the press itself, before any frame is built.
TEST_P(DragTest, OnlyTheStandaloneWizardsTopBandDrags) {
  const DragCase& c = GetParam();
  app().state.standalone = c.standalone;
  rig.window->scale = c.scale;
  event(window::CursorMoved{200, c.y});
  event(window::MouseInput{window::ButtonState::Pressed, window::MouseButton::Left});
  EXPECT_EQ(rig.window->log.drags, c.drags ? 1 : 0);
  redraw();
  EXPECT_TRUE(frames[0].input.pressed) << "the press still reaches the frame";
}

// The cursor position is in physical pixels and the band is 48 logical pixels tall, edge included:
// at scale 1, y 48 drags and 49 does not; at scale 2, 96 (48 logical) drags and 97 (48.5) does
// not. Outside the standalone wizard nothing drags.
INSTANTIATE_TEST_SUITE_P(Presses, DragTest,
                         ::testing::Values(DragCase{true, 1, 47, true}, DragCase{true, 1, 48, true},
                                           DragCase{true, 1, 49, false}, DragCase{true, 1, 0, true},
                                           DragCase{true, 2, 96, true}, DragCase{true, 2, 97, false},
                                           DragCase{false, 1, 10, false}));

TEST_F(FrameLoopTest, PointerOutsideTheWindowNeverDrags) {
  app().state.standalone = true;
  // Although -1 lies above the band's lower edge, a press after the pointer left starts no drag.
  event(window::CursorLeft{});
  event(window::MouseInput{window::ButtonState::Pressed, window::MouseButton::Left});
  EXPECT_EQ(rig.window->log.drags, 0);
}

TEST_F(FrameLoopTest, FrameTimeIsMeasuredAndCapped) {
  // The first frame's dt is not checked; 10 ms later the next frame gets 0.010 s, and a 2 s stall
  // is cut to 0.1 s.
  redraw();
  advance(10ms);
  redraw();
  advance(2s);
  redraw();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NEAR(frames[1].dt, 0.010f, 1e-6);
  EXPECT_FLOAT_EQ(frames[2].dt, 0.1f) << "after a stall";
}

TEST_F(FrameLoopTest, AMinimisedWindowDrawsNothingButTheLoopKeepsAsking) {
  redraw();
  const auto drawn_at = app().last_frame;
  // A zero size counts as minimised: the redraw builds no frame and last_frame keeps its old
  // value.
  rig.window->size = {0, 0};
  advance(40ms);
  redraw();
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_EQ(app().last_frame, drawn_at);
  for (int i = 0; i < 3; ++i) {
    advance(16ms);
    EXPECT_TRUE(wait_pass());
    // Each pass still asks for a redraw and sleeps until 16 ms after the current time.
    EXPECT_EQ(loop.control_flow().kind, window::ControlFlow::Kind::WaitUntil);
    EXPECT_EQ(loop.control_flow().deadline, rig.hooks_log.now + 16ms);
  }
}

TEST_F(FrameLoopTest, BrandTexturesFollowTheScaleAndAreKeptPerScale) {
  // At scale 1 the large brand texture is 48 wide; scale 1.25 gives 60 and two new uploads.
  redraw();
  ASSERT_TRUE(frames[0].brand.has_value());
  EXPECT_EQ(frames[0].brand->large.width, 48u);
  const std::size_t uploads = app().renderer.uploaded.size();

  rig.window->scale = 1.005;
  event(window::ScaleFactorChanged{1.005});
  redraw();
  EXPECT_EQ(frames[1].brand->large.index, frames[0].brand->large.index) << "within 0.01: kept";
  // The frame gets the new scale even though the textures were kept.
  EXPECT_FLOAT_EQ(frames[1].scale, 1.005f);

  rig.window->scale = 1.25;
  event(window::ScaleFactorChanged{1.25});
  redraw();
  EXPECT_EQ(frames[2].brand->large.width, 60u);
  EXPECT_EQ(app().renderer.uploaded.size(), uploads + 2);

  // Back on the first monitor: the textures made for it come back, nothing is uploaded.
  rig.window->scale = 1.0;
  event(window::ScaleFactorChanged{1.0});
  redraw();
  EXPECT_EQ(frames[3].brand->large.index, frames[0].brand->large.index);
  EXPECT_EQ(app().renderer.uploaded.size(), uploads + 2);
}

TEST_F(FrameLoopTest, ResizeReachesTheSurfaceOnlyWithBothSides) {
  event(window::Resized{{800, 600}});
  EXPECT_EQ(app().renderer.config.width, 800u);
  EXPECT_EQ(app().renderer.config.height, 600u);
  // A size with a zero side leaves the surface at its last size.
  event(window::Resized{{0, 600}});
  event(window::Resized{{800, 0}});
  EXPECT_EQ(app().renderer.config.width, 800u);
  EXPECT_EQ(app().renderer.config.height, 600u);
  // A scale change takes the window's inner size.
  rig.window->size = {1620, 1020};
  // The new surface width comes from the window's inner size, not from the factor.
  event(window::ScaleFactorChanged{1.5});
  EXPECT_EQ(app().renderer.config.width, 1620u);
}

TEST_F(FrameLoopTest, CursorIsSetOnlyWhenTheRequestChanges) {
  window::CursorIcon wanted = window::CursorIcon::Pointer;
  on_frame = [&](ui::Ui& ui, launcher::LauncherState&) { ui.cursor_request = wanted; };
  // Five frames ask for Pointer, Pointer, EwResize, Default, Default; only the three changes reach
  // the window.
  redraw();
  redraw();
  wanted = window::CursorIcon::EwResize;
  redraw();
  wanted = window::CursorIcon::Default;
  redraw();
  redraw();
  EXPECT_EQ(rig.window->log.cursors, (std::vector<window::CursorIcon>{
                                          window::CursorIcon::Pointer, window::CursorIcon::EwResize,
                                          window::CursorIcon::Default}));
}

TEST_F(FrameLoopTest, ActionsApplyInOrderAfterTheFrameWasBuilt) {
  // The actions are applied after the frame returns, in list order; these two leave a catalog sync
  // job queued before a device poll.
  next_actions = {action(launcher::ActionKind::OpenWizardPc, "dev.orvl.mirel"), action(launcher::ActionKind::CheckSync)};
  redraw();
  EXPECT_FALSE(frames[0].wizard.has_value()) << "the screens saw the state before the actions";
  ASSERT_TRUE(app().state.wizard.has_value());
  EXPECT_EQ(app().state.wizard->app_id, "dev.orvl.mirel");
  const auto jobs = rig.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(job_kind(jobs[0]), JobKind::SyncCatalog);
  EXPECT_EQ(job_kind(jobs[1]), JobKind::PollDevices);

  // Closing and then opening in one list leaves the phone wizard open.
  next_actions = {action(launcher::ActionKind::CloseWizard), action(launcher::ActionKind::OpenWizardPhone, "dev.orvl.mirel")};
  redraw();
  ASSERT_TRUE(app().state.wizard.has_value());
  EXPECT_TRUE(app().state.wizard->to_phone) << "the later action wins";
}

TEST_F(FrameLoopTest, ThePanesRectangleGoesToTheMirrorEveryFrame) {
  const mirror::EmbedRect pane{700, 120, 240, 520, 17, true};
  // The frame writes the rectangle into the state; after the frame the handler copies it under
  // rect_mutex into the mirror's shared target_rect.
  on_frame = [&](ui::Ui&, launcher::LauncherState& state) { state.pane_rect = pane; };
  redraw();
  auto& shared = *app().mirror->shared();
  {
    std::lock_guard lock(shared.rect_mutex);
    EXPECT_EQ(shared.target_rect, pane);
  }
  // Hiding must reach the mirror too, not only new positions.
  on_frame = [&](ui::Ui&, launcher::LauncherState& state) { state.pane_rect.visible = false; };
  redraw();
  std::lock_guard lock(shared.rect_mutex);
  EXPECT_FALSE(shared.target_rect.visible);
}

TEST_F(FrameLoopTest, RedrawsEvery16MillisecondsAndAtOnceOnNews) {
  redraw();
  advance(5ms);
  // 5 ms after a frame is too early; at 16 ms the pass asks for a redraw.
  EXPECT_FALSE(wait_pass());
  advance(11ms);
  EXPECT_TRUE(wait_pass());

  // News from the worker, 1 ms after a frame: a redraw at once.
  redraw();
  advance(1ms);
  // The pass drains the worker's message into the state and redraws without waiting out the 16 ms,
  // then sets the next wake-up 16 ms ahead.
  rig.messages.send(msg::Progress{"dev.orvl.mirel", "Downloading", 40});
  EXPECT_TRUE(wait_pass());
  ASSERT_TRUE(app().state.progress.contains("dev.orvl.mirel"));
  EXPECT_EQ(app().state.progress.at("dev.orvl.mirel").percent, 40);
  EXPECT_EQ(loop.control_flow().deadline, rig.hooks_log.now + 16ms);

  // The mirror's running flag: a change redraws at once and is remembered, so the next change shows too.
  redraw();
  // The shared running flag is compared with state.mirror_running; a pass with no change asks for
  // nothing.
  app().mirror->shared()->running = true;
  EXPECT_TRUE(wait_pass());
  EXPECT_TRUE(app().state.mirror_running);
  EXPECT_FALSE(wait_pass());
  app().mirror->shared()->running = false;
  EXPECT_TRUE(wait_pass());
  EXPECT_FALSE(app().state.mirror_running);
}

TEST_F(FrameLoopTest, HandedOffLinksArePolledEvery250Milliseconds) {
  redraw();
  EXPECT_FALSE(wait_pass());
  EXPECT_EQ(link_polls, 0) << "the start counts as the last look";
  // 249 ms after the start is one short of the interval; at 250 ms the poll runs.
  advance(249ms);
  redraw();
  wait_pass();
  EXPECT_EQ(link_polls, 0);
  advance(1ms);
  redraw();
  // A link for a catalog app raises the window and opens its wizard, here toward the phone.
  waiting_link = DeepLinkCommand{"dev.orvl.mirel", DeepLinkTarget::AndroidApk};
  EXPECT_TRUE(wait_pass()) << "a handled link redraws at once";
  EXPECT_EQ(link_polls, 1);
  EXPECT_EQ(rig.window->log.raises, 1);
  ASSERT_TRUE(app().state.wizard.has_value());
  EXPECT_TRUE(app().state.wizard->to_phone);
  advance(100ms);
  wait_pass();
  EXPECT_EQ(link_polls, 1);
  // The interval counts from the last poll: 100 plus 150 ms here.
  advance(150ms);
  wait_pass();
  EXPECT_EQ(link_polls, 2);

  // An app the catalog does not know: the window still comes forward, nothing opens.
  app().state.wizard.reset();
  advance(250ms);
  waiting_link = DeepLinkCommand{"dev.orvl.unknown", DeepLinkTarget::WindowsExe};
  wait_pass();
  EXPECT_EQ(rig.window->log.raises, 2);
  EXPECT_FALSE(app().state.wizard.has_value());
}

TEST_F(FrameLoopTest, TheStandaloneWizardKeepsItsSetupAndPassesTheLinkToTheInstalledCopy) {
  app().state.standalone = true;
  // The standalone wizard is installing the launcher itself under its own id.
  launcher::WizardState own;
  own.app_id = "dev.orvl.launcher";
  app().state.wizard = own;
  advance(250ms);
  const DeepLinkCommand link{"dev.orvl.mirel", DeepLinkTarget::WindowsExe};
  waiting_link = link;
  // The link raises the window but does not replace the launcher's own wizard; it is kept for the
  // installed copy.
  EXPECT_TRUE(wait_pass());
  EXPECT_EQ(rig.window->log.raises, 1);
  EXPECT_EQ(app().state.wizard->app_id, "dev.orvl.launcher") << "the launcher's own setup stays";

  // Finish starts the installed copy; the link is in the hand-off file for it by then.
  const fs::path exe = catalog::launcher_exe_path();
  fs::create_directories(exe.parent_path());
  std::ofstream(exe) << "launcher";
  std::optional<DeepLinkCommand> handed_over;
  // Nothing is started; the stub reads the hand-off file at the moment the copy would start, so
  // the link must already be written.
  app().hooks.start_detached = [&](const platform::Command&) -> std::expected<void, std::string> {
    handed_over = deeplink::take_deeplink_ipc();
    return {};
  };
  next_actions = {launcher::step_action(launcher::ActionKind::FinishStandalone, 1)};
  redraw();
  EXPECT_EQ(handed_over, link);
  // After starting the copy, the standalone window exits with code 0.
  EXPECT_EQ(rig.hooks_log.exits, std::vector<int>{0});
}

TEST_F(FrameLoopTest, AStandaloneWizardThatBecomesTheMainWindowOpensTheKeptLink) {
  app().state.standalone = true;
  app().state.standalone_link = DeepLinkCommand{"dev.orvl.mirel", DeepLinkTarget::AndroidApk};
  // With the installed copy failing to start, the standalone window becomes the main window and
  // does not exit.
  rig.hooks_log.start_fails = true;
  next_actions = {launcher::step_action(launcher::ActionKind::FinishStandalone, 1)};
  redraw();
  EXPECT_FALSE(app().state.standalone);
  EXPECT_TRUE(rig.hooks_log.exits.empty());
  // This window's own poll finds the link again.
  LauncherHandler real_poll(app(), kMain, [](ui::Ui&, launcher::LauncherState&, const auto&) { return launcher::ActionList{}; },
                            [] { return deeplink::take_deeplink_ipc(); }, BrandCache{});
  // A handler with the real hand-off poll; after its 250 ms interval it reads the link that
  // FinishStandalone wrote and opens the phone wizard.
  advance(250ms);
  real_poll.about_to_wait(loop);
  ASSERT_TRUE(app().state.wizard.has_value());
  EXPECT_EQ(app().state.wizard->app_id, "dev.orvl.mirel");
  EXPECT_TRUE(app().state.wizard->to_phone);
}

// The standalone wizard's own install arrives among other news. When the installed copy takes over, the
// pass ends the loop at once; when it cannot be started, this window becomes the main window and the pass
// ends there, without a redraw or a new wake-up, the news behind it left for the next pass.
TEST_F(FrameLoopTest, TheWizardsOwnInstallEndsThePassOrTheLoop) {
  for (const bool copy_starts : {true, false}) {
    SCOPED_TRACE(copy_starts ? "installed copy starts" : "no installed copy");
    rig.hooks_log.exits.clear();
    // Each pass starts with no launcher folder, so the installed copy exists only when created
    // below.
    fs::remove_all(catalog::launcher_dir());
    if (copy_starts) {
      fs::create_directories(catalog::launcher_dir());
      std::ofstream(catalog::launcher_exe_path()) << "launcher";
    }
    // Reset what the previous pass may have changed.
    app().exit_requested = false;
    app().state.standalone = true;
    launcher::WizardState own;
    own.app_id = "dev.orvl.launcher";
    own.step = launcher::WizardStep::Installing;
    own.launch_on_finish = true;
    app().state.wizard = own;
    app().state.progress.clear();
    // A fresh loop per pass, so its exit flag and deadline reflect this pass alone.
    window::ActiveEventLoop pass;
    const auto flow_before = pass.control_flow().deadline;
    // The launcher's own install result comes first, progress for another app after it.
    rig.messages.send(msg::JobResult{std::string("Installed"), "dev.orvl.launcher", "Desktop", JobKind::InstallPc});
    rig.messages.send(msg::Progress{"dev.orvl.mirel", "Downloading", 40});
    const int before = redraws();
    handler->about_to_wait(pass);
    EXPECT_EQ(pass.exiting(), copy_starts);
    EXPECT_EQ(rig.hooks_log.exits, copy_starts ? std::vector<int>{0} : std::vector<int>{});
    EXPECT_FALSE(app().state.progress.contains("dev.orvl.mirel")) << "news behind the hand-over waits";
    // An unchanged deadline means the pass set no new wake-up.
    EXPECT_EQ(pass.control_flow().deadline, flow_before);
    if (!copy_starts) {
      EXPECT_FALSE(app().state.standalone);
      EXPECT_EQ(redraws(), before);
      // The next pass picks up the progress left in the channel.
      handler->about_to_wait(pass);
      EXPECT_TRUE(app().state.progress.contains("dev.orvl.mirel"));
    }
    // Drain what is left so the next case starts with an empty channel.
    while (app().msg_rx.try_recv()) {
    }
  }
}

TEST_F(FrameLoopTest, ClosingStopsTheMirrorThenEndsTheLoop) {
  mirror::request_mirror_serial(*app().mirror, "R58N123");
  const int before = redraws();
  event(window::CloseRequested{});
  // Closing clears the mirror request and tells the loop to exit, asking for no redraw.
  EXPECT_EQ(rig.mirror_request(), std::nullopt);
  EXPECT_TRUE(loop.exiting());
  EXPECT_EQ(redraws(), before);
}

}  // namespace
}  // namespace orvl::main
