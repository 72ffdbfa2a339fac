// The start-up decision over every combination that matters: what wins, and which questions are asked
// (and in which order), since asking too much has effects of its own (registering, looking at windows).
#include <gtest/gtest.h>

#include <string>

#include "main/mode.hpp"

namespace orvl::main {
namespace {

struct ModeCase {
  const char* name;
  std::optional<std::string> uninstall;  // the app id the switch names
  bool link;                             // a deep link on the command line
  uint64_t running;                      // the running launcher's window, 0 for none
  bool setup_needed;
  ProcessMode mode;
  const char* asked;  // the questions in order: u(ninstall) r(egister) l(ink) w(indow) s(etup)
};

const DeepLinkCommand kLink{"dev.orvl.mirel", DeepLinkTarget::AndroidApk};

class ModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, DecidesAndAsksOnlyWhatItNeeds) {
  const ModeCase& c = GetParam();
  std::string asked;
  StartFacts facts{
      .uninstall_switch = [&] { asked += 'u'; return c.uninstall; },
      .register_launcher = [&] { asked += 'r'; },
      .deep_link = [&] { asked += 'l'; return c.link ? std::optional(kLink) : std::nullopt; },
      .running_launcher = [&] { asked += 'w'; return c.running; },
      .setup_needed = [&] { asked += 's'; return c.setup_needed; },
  };
  const StartDecision d = decide_start(facts);
  EXPECT_EQ(d.mode, c.mode);
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(d.uninstall_app_id, c.mode == ProcessMode::UninstallRun ? c.uninstall : std::nullopt);
  // The link travels on for a hand-off and for the main window it opens in.
  EXPECT_EQ(d.link.has_value(), c.link && c.mode != ProcessMode::UninstallRun);
  if (d.link) {
    EXPECT_EQ(*d.link, kLink);
  }
  EXPECT_EQ(d.running_window, c.mode == ProcessMode::HandOffRun ? c.running : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ModeTest,
    ::testing::Values(
        ModeCase{"UninstallWinsOverALink", "dev.orvl.mirel", true, 7, false, ProcessMode::UninstallRun, "u"},
        ModeCase{"UninstallOfTheLauncher", "dev.orvl.launcher", false, 0, true, ProcessMode::UninstallRun, "u"},
        ModeCase{"LinkWithRunningLauncherHandsOff", std::nullopt, true, 7, false, ProcessMode::HandOffRun, "urlw"},
        ModeCase{"LinkWithoutRunningLauncherOpensMainWindow", std::nullopt, true, 0, false, ProcessMode::MainWindow,
                 "urlw"},
        // Setup would be needed, but a link never starts the standalone wizard and never asks.
        ModeCase{"LinkWhereSetupIsNeededStillOpensMainWindow", std::nullopt, true, 0, true, ProcessMode::MainWindow,
                 "urlw"},
        ModeCase{"NoLinkSetupNeeded", std::nullopt, false, 7, true, ProcessMode::StandaloneWizard, "urls"},
        ModeCase{"NoLinkNoSetup", std::nullopt, false, 7, false, ProcessMode::MainWindow, "urls"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace orvl::main
