#pragma once
// Which form the registration of apps and of the launcher takes: the Windows registry and shortcut
// programs, or the desktop's own standards (desktop entries and an x-scheme-handler default). The platform
// the program is built for decides, here and nowhere else; tests may choose the other form to run it
// against its stand-ins.

#include <optional>

namespace orvl::installer {

enum class RegistrationStyle {
  kWindowsRegistry,  // reg, powershell, ie4uinit.exe and cmd with their exact command lines
  kDesktopEntries,   // desktop entries, xdg-mime and update-desktop-database
};

// The form in use: the one chosen by select_registration_style, else the built platform's.
RegistrationStyle registration_style();

// Chooses the form for the whole process (none: back to the built platform's). For tests.
void select_registration_style(std::optional<RegistrationStyle> style);

}  // namespace orvl::installer
