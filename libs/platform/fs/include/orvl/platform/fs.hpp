#pragma once
// Files the program owns: atomic replacement, environment access, the running executable.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvl::platform {

// The variable's value; set-but-empty is "" (set), unset is none.
std::optional<std::string> env_var(const char* name);

// The full path of the running executable.
std::filesystem::path current_exe_path();

// Replaces `path` with `bytes`: writes a temporary file in the same folder, flushes it to disk and renames
// it over the target, so a reader sees either the old file or the new one, never half of it. On failure the
// old file is untouched and the temporary file is gone; the text says what failed.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const uint8_t> bytes);
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view text);

// The whole file, or the reason it could not be read.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace orvl::platform
