#include <fcntl.h>
#include <unistd.h>

#include "fake_system.hpp"

namespace orvl::fakes {

std::string command_text_after_first_argument() {
  const std::vector<std::string> args = arguments();
  std::string text;
  for (std::size_t i = 1; i < args.size(); ++i) text += (i > 1 ? " " : "") + args[i];
  return text;
}

void append(const std::filesystem::path& file, const std::string& text) {
  // O_APPEND places the single write at the file's end, so concurrent lines stay whole.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
}

void binary_std_streams() {}

std::filesystem::path own_executable() {
  std::error_code ec;
  // On failure ec is set and the returned path is empty.
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace orvl::fakes
