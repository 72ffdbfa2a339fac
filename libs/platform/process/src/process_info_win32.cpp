// What Windows says about a running process: the owner from its token, the image from
// QueryFullProcessImageNameW.

#include "orvl/platform/process_info.hpp"

#include <windows.h>

#include <vector>

namespace orvl::platform {
namespace {

// A user is a SID, not a number: the SID's bytes are folded into 32 bits (FNV-1a), which tells this
// user's processes from another's with a chance of a mix-up of one in four billion.
std::optional<uint32_t> token_user(HANDLE process) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::optional<uint32_t> id;
  if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    const auto* bytes = static_cast<const unsigned char*>(user->User.Sid);
    uint32_t hash = 2166136261u;
    for (DWORD i = 0, n = ::GetLengthSid(user->User.Sid); i < n; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    id = hash;
  }
  ::CloseHandle(token);
  return id;
}

}  // namespace

std::optional<uint32_t> process_owner(uint32_t pid) {
  if (pid == 0) return std::nullopt;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return std::nullopt;
  auto id = token_user(process);
  ::CloseHandle(process);
  return id;
}

std::optional<std::filesystem::path> process_executable(uint32_t pid) {
  if (pid == 0) return std::nullopt;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return std::nullopt;
  std::wstring name(32768, L'\0');
  DWORD size = static_cast<DWORD>(name.size());
  const BOOL ok = ::QueryFullProcessImageNameW(process, 0, name.data(), &size);
  ::CloseHandle(process);
  if (!ok || size == 0) return std::nullopt;
  name.resize(size);
  return std::filesystem::path(name);
}

uint32_t current_user() { return token_user(::GetCurrentProcess()).value_or(0); }

}  // namespace orvl::platform
