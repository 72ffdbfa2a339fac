#pragma once
// The few system calls the stand-in programs need, one file per system (fake_system_posix.cpp,
// fake_system_win32.cpp), so that each stand-in builds as a Linux and as a Windows program. Text is UTF-8
// on both; the arguments, the environment and paths cross through the strings library's system_text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvl/platform/strings/system_text.hpp"

namespace orvl::fakes {

// This program's arguments after its own name.
inline std::vector<std::string> arguments() { return platform::command_line_arguments(); }
// The text after this program's name and its first argument on its command line, as the program got it:
// what a program that reads its own command line (cmd after "/C") sees. On POSIX, where there is no
// command line, the remaining arguments joined by single spaces.
std::string command_text_after_first_argument();
// An environment variable's value, none when it is not set.
inline std::optional<std::string> env(const char* name) { return platform::env_var(name); }
// Appends `text` to the file with one write, so that stand-ins writing at once never interleave lines.
void append(const std::filesystem::path& file, const std::string& text);
// Standard output and error pass bytes as they are written: Windows' text mode would turn each line feed
// into CR LF, which the program a stand-in stands for does not write.
void binary_std_streams();
// The file this program runs from.
std::filesystem::path own_executable();
std::uint32_t own_pid();

// A path from UTF-8 text, and back.
inline std::filesystem::path utf8_path(const std::string& text) { return platform::path_from_utf8(text); }
inline std::string utf8_text(const std::filesystem::path& path) { return platform::utf8_from_path(path); }

}  // namespace orvl::fakes
