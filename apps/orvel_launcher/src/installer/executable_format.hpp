#pragma once
// What kind of program a file holds, judged from its first bytes: a program for this system can be swapped
// in as the launcher or started directly; a Windows program here needs Wine.

#include <filesystem>
#include <string>

namespace orvl::installer {

enum class ExecutableFormat {
  kMissing,        // nothing readable at the path
  kNativeElf,      // ELF of the running program's class, byte order and machine
  kForeignElf,     // ELF for another machine (or another class or byte order)
  kWindows,        // a PE image ("MZ" header pointing at "PE\0\0")
  kOther,          // anything else: a script, data, an empty file
};

ExecutableFormat executable_format(const std::filesystem::path& file);

// True when the file is a program the running system executes itself: ELF for this machine here, a PE
// image on Windows.
bool is_program_for_this_system(const std::filesystem::path& file);

// A few words for messages: "a Windows program", "a program for another machine", ...
std::string describe_format(ExecutableFormat format);

}  // namespace orvl::installer
