#pragma once
// What the system says about a running process: who owns it, which program it runs and, for this process,
// its arguments. A process that has ended, or that we may not look at, gives none.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvl::platform {

// The real user id the process runs as (Windows: its token's user SID, folded into 32 bits).
[[nodiscard]] std::optional<uint32_t> process_owner(uint32_t pid);
// The executable file the process was started from, as the system resolved it. A file renamed while it
// runs reads as its new name; one deleted while it runs keeps its old path.
[[nodiscard]] std::optional<std::filesystem::path> process_executable(uint32_t pid);
// The user id this process runs as.
uint32_t current_user();

}  // namespace orvl::platform
