#pragma once
// How this process runs, decided at its start: an uninstall run, a hand-off of a deep link to the launcher
// that is already running, the main window, or the standalone setup wizard.
//
// There is no lock file: only a start that carries a link looks for a running launcher (by its window), and
// only a start without one asks whether setup is needed, so two launchers may run side by side.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/records.hpp"

namespace orvl::main {

enum class ProcessMode : uint8_t {
  UninstallRun,      // run the uninstall the switch names, then end; no window
  HandOffRun,        // pass the link to the running launcher's window, then end; no window
  MainWindow,        // the launcher's main window
  StandaloneWizard,  // the launcher's own setup wizard in a small borderless window
};

// What the decision learns from the world, each asked only when the decision gets that far, in this order.
struct StartFacts {
  std::function<std::optional<std::string>()> uninstall_switch;  // the app id an uninstall switch names
  std::function<void()> register_launcher;                       // start-up registration; every start but an uninstall run
  std::function<std::optional<DeepLinkCommand>()> deep_link;     // the command line's link
  // The running launcher's window for a hand-off, 0 when there is none (asked only with a link).
  std::function<uint64_t()> running_launcher;
  std::function<bool()> setup_needed;  // asked only without a link
};

struct StartDecision {
  ProcessMode mode = ProcessMode::MainWindow;
  std::optional<std::string> uninstall_app_id;  // UninstallRun: whose
  std::optional<DeepLinkCommand> link;          // HandOffRun: the link to pass on; MainWindow: the link to open
  uint64_t running_window = 0;                  // HandOffRun: the window that receives it
};

// Runs the start-up's first steps in their order: the uninstall switch wins over everything (a link beside
// it is ignored and nothing is registered); otherwise the launcher registers itself, then a link goes to a
// running launcher when there is one, else opens in this process's main window (setup is not asked about),
// and without a link the setup-needed test picks the standalone wizard or the main window.
StartDecision decide_start(const StartFacts& facts);

}  // namespace orvl::main
