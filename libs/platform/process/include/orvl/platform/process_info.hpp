#pragma once
// What the system says about another running process: who owns it and which program it runs. Read from
// /proc; a process that has ended, or that we may not look at, gives none.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvl::platform {

// The real user id the process runs as.
std::optional<uint32_t> process_owner(uint32_t pid);
// The executable file the process was started from, as the system resolved it. A file renamed while it
// runs reads as its new name; one deleted while it runs keeps its old path.
std::optional<std::filesystem::path> process_executable(uint32_t pid);
// The user id this process runs as.
uint32_t current_user();

}  // namespace orvl::platform
