#pragma once
// The launcher's own install and update into base/Launcher: a downloaded update, or a copy of the running
// executable when there is no update address; then the orvl:// scheme, the Uninstall entry and the chosen
// shortcuts.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "installer/launcher_swap.hpp"
#include "installer/pacing.hpp"
#include "common/protocol.hpp"

namespace orvl::installer {

// Performs an InstallPc job for the launcher's own id: progress 15, 32, the download's own (with an update
// address), 82 and 95, then exactly one JobResult. The installed executable is replaced only by a whole new
// build for this system (see launcher_swap.hpp); when that cannot be put in place the job fails and the
// installed one stays.
void install_launcher(const MessageSender& messages, const job::InstallPc& job, const InstallPacing& pacing = {});

// A launcher release found to be no program for this system is remembered beside the installed launcher
// (its address and digest, one line each), so that no later start offers it again; a new upload at the
// same address has another digest and is offered.
inline constexpr const char* kRefusedReleaseName = "orvl-launcher-refused.txt";
std::string launcher_release_key(std::string_view url, const std::optional<std::string>& sha256);
// The remembered release's key, none when there is none.
std::optional<std::string> refused_launcher_release();

}  // namespace orvl::installer
