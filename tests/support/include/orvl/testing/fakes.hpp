#pragma once
// Where the stand-in programs built by tests/fakes are. Every target that links the test support has them
// built before it.

#include <filesystem>

namespace orvl::testing {

// The folder holding reg, powershell, ie4uinit.exe, cmd, cargo and scrcpy; tests put it first on PATH.
std::filesystem::path fakes_dir();
// A folder laid out like the Android SDK whose platform-tools hold the fake adb (kept out of fakes_dir()
// so that a PATH with the other stand-ins does not also find an adb).
std::filesystem::path fake_adb_sdk_dir();

}  // namespace orvl::testing
