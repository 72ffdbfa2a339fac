/*
 * Turns the start-up facts into a start decision, asking each fact only when the decision reaches
 * that step.
 */
#include "main/mode.hpp"

namespace orvl::main {

StartDecision decide_start(const StartFacts& facts) {
  StartDecision decision;
  if (std::optional<std::string> id = facts.uninstall_switch()) {
    decision.mode = ProcessMode::UninstallRun;
    decision.uninstall_app_id = std::move(id);
    return decision;
  }
  facts.register_launcher();
  decision.link = facts.deep_link();
  if (decision.link) {
    decision.running_window = facts.running_launcher();
    // A link with no running launcher's window (0) is not handed off; it opens in this process's
    // main window.
    decision.mode = decision.running_window != 0 ? ProcessMode::HandOffRun : ProcessMode::MainWindow;
    return decision;
  }
  decision.mode = facts.setup_needed() ? ProcessMode::StandaloneWizard : ProcessMode::MainWindow;
  return decision;
}

}  // namespace orvl::main
