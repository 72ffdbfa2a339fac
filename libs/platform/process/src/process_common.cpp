// The parts of starting and waiting for programs that are the same on every system; the system's own
// calls are in process_posix.cpp and process_win32.cpp.

#include "orvl/platform/process.hpp"

#include <algorithm>

namespace orvl::platform {

void Child::keep(std::string& sink, const char* data, std::size_t size) {
  const std::size_t room = output_cap_ > sink.size() ? output_cap_ - sink.size() : 0;
  sink.append(data, std::min(size, room));
  if (size > room) truncated_ = true;  // read on regardless, so the program never stalls on the pipe
}

ExitStatus Child::wait() { return *wait_until(std::chrono::steady_clock::time_point::max()); }

Output Child::take_output(ExitStatus status) {
  Output o;
  o.status = status;
  o.out = std::move(out_);
  o.err = std::move(err_);
  o.truncated = truncated_;
  out_.clear();
  err_.clear();
  return o;
}

Output Child::wait_with_output() { return take_output(wait()); }

std::expected<Output, std::string> run(const Command& command) {
  Command captured = command;
  captured.capture_output = true;
  auto child = spawn(captured);
  if (!child) return std::unexpected(child.error());
  if (command.time_limit.count() <= 0) return child->wait_with_output();
  if (auto status = child->wait_until(std::chrono::steady_clock::now() + command.time_limit))
    return child->take_output(*status);
  child->kill();
  child->wait();
  return std::unexpected(command.program + " did not finish within " + std::to_string(command.time_limit.count()) +
                         " ms");
}

}  // namespace orvl::platform
