#include "installer/tools.hpp"

namespace orvl::installer {

platform::Command tool_command(std::string program, std::vector<std::string> args) {
  platform::Command command;
  command.program = std::move(program);
  command.args = std::move(args);
  command.creation_flags = platform::kCreateNoWindow;
  return command;
}

void run_best_effort(const platform::Command& command) {
  // Output is captured only so that it goes nowhere; how the tool ended is of no consequence here.
  (void)platform::run(command);
}

}  // namespace orvl::installer
