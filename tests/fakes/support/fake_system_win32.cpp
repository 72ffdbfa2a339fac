#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string_view>

#include "fake_system.hpp"

namespace orvl::fakes {
namespace {

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  // A first call with no buffer returns the UTF-8 byte count; zero on failure yields an empty
  // result.
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Steps over one command-line word the way the C runtime reads it: quotes toggle, a backslash run before a
// quote escapes; the blanks after it too.
std::size_t skip_word(std::wstring_view line, std::size_t i, bool program_name) {
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  bool quoted = false;
  while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
    // The program name takes backslashes literally, so only later words treat them as escapes.
    if (!program_name && line[i] == L'\\') {
      std::size_t run = 0;
      while (i < line.size() && line[i] == L'\\') ++i, ++run;
      // With an odd run, e.g. one backslash, the quote is literal and skipped; an even run, e.g.
      // two, leaves it to toggle quoting on the next pass.
      if (i < line.size() && line[i] == L'"' && run % 2 == 1) ++i;
      continue;
    }
    if (line[i] == L'"') quoted = !quoted;
    ++i;
  }
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return i;
}

}  // namespace

std::string command_text_after_first_argument() {
  const std::wstring_view line = ::GetCommandLineW();
  // Skips the program name, then the first argument (e.g. /C); the rest is returned unparsed, as
  // cmd would read it.
  const std::size_t after_program = skip_word(line, 0, true);
  return narrow(line.substr(skip_word(line, after_program, false)));
}

void append(const std::filesystem::path& file, const std::string& text) {
  // FILE_APPEND_DATA alone: every write goes to the end as one piece.
  const HANDLE h = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(h);
}

void binary_std_streams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::filesystem::path own_executable() {
  std::wstring name(32768, L'\0');
  // The call returns the characters copied without the terminator, or 0 on failure, which leaves
  // an empty path.
  name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  return std::filesystem::path(name);
}

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

}  // namespace orvl::fakes
