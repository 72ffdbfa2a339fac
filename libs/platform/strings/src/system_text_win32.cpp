/*
 * Converts between UTF-8 and the system's UTF-16 with the Win32 conversion calls, and builds the
 * environment and argument readers on those conversions. Each conversion makes two calls: the
 * first asks for the size and the second fills a string of that size. Callers of env_var and
 * command_line_arguments therefore see only UTF-8.
 */
#include <windows.h>
#include <shellapi.h>

#include <climits>

#include "orvl/platform/strings/system_text.hpp"
#include "orvl/platform/strings/wide.hpp"

namespace orvl::platform {

std::wstring wide_from_utf8(std::string_view text) {
  // The calls take an int length, so text longer than INT_MAX gives an empty result, as empty text
  // does.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  // With no output buffer the call returns the number of UTF-16 units needed.
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), needed);
  return out;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), needed, nullptr, nullptr);
  return out;
}

std::optional<std::string> env_var(const char* name) {
  const std::wstring wide_name = wide_from_utf8(name);
  // The first guess is 256 units; when the value is larger, the loop grows the buffer to the size
  // the call reports and asks again.
  std::wstring value(256, L'\0');
  while (true) {
    // An empty value and a missing variable both give 0; only the last error tells them apart.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A count below the buffer size is the value's length without the NUL, so the value fits;
    // "abc" in 256 units gives 3.
    if (n < value.size()) {
      value.resize(n);
      return utf8_from_wide(value);
    }
    value.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
}

std::vector<std::string> command_line_arguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) return args;
  // Index 0 is the program, which is skipped so the result matches the POSIX reader, which also
  // drops the first argument.
  for (int i = 1; i < count; ++i) args.push_back(utf8_from_wide(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace orvl::platform
