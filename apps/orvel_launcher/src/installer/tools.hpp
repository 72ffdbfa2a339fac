#pragma once
// The Windows tools the installer drives (reg, powershell, ie4uinit.exe, cmd): started by those names through
// the process layer, without a console window. Registration is best effort: a tool that is missing or fails
// never fails what called it.

#include <string>
#include <utility>
#include <vector>

#include "orvl/platform/process.hpp"

namespace orvl::installer {

// A command for `program` with `args`, one argument each, no console window.
platform::Command tool_command(std::string program, std::vector<std::string> args);

// Starts the command, waits for it and discards its output and its outcome.
void run_best_effort(const platform::Command& command);

}  // namespace orvl::installer
