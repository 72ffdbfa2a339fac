#include <windows.h>

#include "orvl/platform/strings/wide.hpp"
#include "run_self.hpp"

namespace orvl::platform::testing {

// Each argument in double quotes, which is enough for the tests' arguments (no quote or backslash in them).
int run_self(const std::vector<std::string>& args) {
  wchar_t exe[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, exe, MAX_PATH) == 0) return -1;
  std::wstring line = L"\"" + std::wstring(exe) + L"\"";
  for (const std::string& arg : args) line += L" \"" + wide_from_utf8(arg) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return -1;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace orvl::platform::testing
