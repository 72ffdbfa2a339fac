// The first bytes of a downloaded file decide whether it may become the launcher or be started: the check
// reads a file, so each input is one (in memory). A file is a program for this system only when it is
// an ELF header of the running program's own kind; nothing else (a PE image, a script, a cut header) is.

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz_check.hpp"
#include "installer/executable_format.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("orvl-fuzz-exe", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const auto format = installer::executable_format(path);
  const std::string_view bytes = fuzz::as_text(data, size);
  const bool elf = size >= 20 && bytes.starts_with("\x7f" "ELF");
  const bool native = format == installer::ExecutableFormat::kNativeElf;
  fuzz::require(format != installer::ExecutableFormat::kMissing, "a readable file is never missing");
  fuzz::require(!native || elf, "only an ELF header is a program for this system");
  fuzz::require(native == installer::is_program_for_this_system(path), "the check agrees with the format");
  fuzz::require(format != installer::ExecutableFormat::kWindows || bytes.starts_with("MZ"), "a PE image starts MZ");
  fuzz::require(!installer::describe_format(format).empty(), "every format has words");
  return 0;
}
