/*
 * Classifies a file by reading at most its first 64 bytes, plus four more at an offset taken from
 * those bytes. executable_format first requires a regular file, then tests for ELF before PE. An
 * ELF header is compared field by field with the running program's own header, which is read once
 * and cached. is_program_for_this_system picks the expected format for the platform, and
 * describe_format turns a result into words for messages.
 */
#include "installer/executable_format.hpp"

#include <cstdint>
#include <fstream>
#include <optional>

namespace orvl::installer {
namespace fs = std::filesystem;

namespace {

// ELF identification (class, byte order) and e_machine: the first 20 bytes of the header.
constexpr std::size_t kElfHeadBytes = 20;

// A short file gives fewer bytes than asked for, and an offset past the end gives an empty string,
// because the failed read leaves gcount at 0; none comes back only when the file cannot be opened.
std::optional<std::string> read_prefix(const fs::path& file, std::size_t count, std::size_t offset = 0) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Requiring all 20 bytes lets same_machine index up to byte 19 without its own bounds checks.
bool is_elf(std::string_view head) { return head.size() >= kElfHeadBytes && head.substr(0, 4) == "\x7f" "ELF"; }

// The running program's own header is the reference for "this machine": no table of machine numbers.
const std::optional<std::string>& own_elf_head() {
  // This is initialised on first use and kept for the process; if the running image is unreadable
  // or not ELF, none is kept and every ELF file then counts as foreign.
  static const std::optional<std::string> head = [] () -> std::optional<std::string> {
    auto bytes = read_prefix("/proc/self/exe", kElfHeadBytes);
    if (!bytes || !is_elf(*bytes)) return std::nullopt;
    return bytes;
  }();
  return head;
}

// Both heads must hold at least kElfHeadBytes bytes, which is_elf has checked for each.
bool same_machine(std::string_view a, std::string_view b) {
  // EI_CLASS (4), EI_DATA (5) and e_machine (18..19, in the file's byte order).
  return a[4] == b[4] && a[5] == b[5] && a[18] == b[18] && a[19] == b[19];
}

bool is_pe(const fs::path& file, std::string_view head) {
  if (head.size() < 0x40 || head.substr(0, 2) != "MZ") return false;
  std::uint32_t offset = 0;
  // The PE header offset at 0x3C is little-endian and read from its top byte down; for example,
  // bytes 80 00 00 00 give 0, 0, 0, then (0<<8)|0x80 = 0x80.
  for (int i = 3; i >= 0; --i) offset = (offset << 8) | static_cast<unsigned char>(head[0x3C + i]);
  // An offset past the end yields a short string, which fails the comparison, so the file is not
  // PE.
  const auto signature = read_prefix(file, 4, offset);
  return signature && *signature == std::string_view("PE\0\0", 4);
}

}  // namespace

ExecutableFormat executable_format(const fs::path& file) {
  std::error_code ec;
  // This follows symlinks, so a directory or a dangling link counts as missing.
  if (!fs::is_regular_file(file, ec)) return ExecutableFormat::kMissing;
  // A file of 20 to 63 bytes can still be ELF, but PE needs the full 64.
  const auto head = read_prefix(file, 0x40);
  if (!head) return ExecutableFormat::kMissing;
  if (is_elf(*head)) {
    const auto& own = own_elf_head();
    return own && same_machine(*head, *own) ? ExecutableFormat::kNativeElf : ExecutableFormat::kForeignElf;
  }
  if (is_pe(file, *head)) return ExecutableFormat::kWindows;
  return ExecutableFormat::kOther;
}

bool is_program_for_this_system(const fs::path& file) {
#ifdef _WIN32
  return executable_format(file) == ExecutableFormat::kWindows;
#else
  return executable_format(file) == ExecutableFormat::kNativeElf;
#endif
}

std::string describe_format(ExecutableFormat format) {
  switch (format) {
    case ExecutableFormat::kMissing: return "no readable file";
    case ExecutableFormat::kNativeElf: return "a program for this system";
    case ExecutableFormat::kForeignElf: return "a program for another kind of machine";
    case ExecutableFormat::kWindows: return "a Windows program";
    case ExecutableFormat::kOther: return "not a program";
  }
  // This is reached only for a value outside the listed enumerators.
  return "not a program";
}

}  // namespace orvl::installer
