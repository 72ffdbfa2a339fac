/*
 * Keeps a process-wide override of the registration style in an atomic, where -1 means none.
 * registration_style() returns the built platform's style until select_registration_style picks
 * one.
 */
#include "installer/registration_style.hpp"

#include <atomic>

namespace orvl::installer {

namespace {

#ifdef _WIN32
constexpr RegistrationStyle kBuiltStyle = RegistrationStyle::kWindowsRegistry;
#else
constexpr RegistrationStyle kBuiltStyle = RegistrationStyle::kDesktopEntries;
#endif

// -1: nothing chosen; else the chosen style's value.
std::atomic<int> chosen{-1};

}  // namespace

RegistrationStyle registration_style() {
  const int value = chosen.load(std::memory_order_acquire);
  return value < 0 ? kBuiltStyle : static_cast<RegistrationStyle>(value);
}

void select_registration_style(std::optional<RegistrationStyle> style) {
  chosen.store(style ? static_cast<int>(*style) : -1, std::memory_order_release);
}

}  // namespace orvl::installer
