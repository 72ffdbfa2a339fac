#pragma once
// Shared pieces of the installer tests: the stand-ins' harness plus helpers to spell expected commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvl/testing/fake_registration.hpp"
#include "installer/registration.hpp"
#include "installer/windows_registration.hpp"

namespace orvl::installer::testing {

namespace fs = std::filesystem;

inline std::string uninstall_key(const std::string& id) { return kUninstallKeyPrefix + id; }
inline std::string app_paths_key(const std::string& exe_name) { return kAppPathsKeyPrefix + exe_name; }

// One expected call in the form FakeRegistration::call_lines() gives.
inline std::string line(const std::string& program, const std::vector<std::string>& args) {
  std::string out = program;
  for (const auto& arg : args) out += " [" + arg + "]";
  return out;
}
inline std::string reg_add(const std::string& key, const std::string& value, const std::string& data) {
  return line("reg", {"add", key, "/v", value, "/d", data, "/f"});
}
inline std::string reg_add_default(const std::string& key, const std::string& data) {
  return line("reg", {"add", key, "/ve", "/d", data, "/f"});
}
inline std::string reg_add_dword(const std::string& key, const std::string& value) {
  return line("reg", {"add", key, "/v", value, "/t", "REG_DWORD", "/d", "1", "/f"});
}
inline std::string reg_delete(const std::string& key) { return line("reg", {"delete", key, "/f"}); }
inline std::string powershell() {
  return line("powershell", {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", shortcut_script()});
}

// The eleven reg runs of one app registration.
inline std::vector<std::string> registration_lines(const std::string& id, const std::string& name, const fs::path& exe,
                                                   const fs::path& uninstaller) {
  const std::string key = uninstall_key(id);
  const std::string uninstall = "\"" + uninstaller.string() + "\" --uninstall=\"" + id + "\"";
  const std::string app_paths = app_paths_key(exe.filename().string());
  return {reg_add(key, "DisplayName", name),
          reg_add(key, "Publisher", "ORVL"),
          reg_add(key, "DisplayIcon", exe.string() + ",0"),
          reg_add(key, "InstallLocation", exe.parent_path().string()),
          reg_add(key, "DisplayVersion", "0.3.2"),
          reg_add(key, "UninstallString", uninstall),
          reg_add(key, "QuietUninstallString", uninstall),
          reg_add_dword(key, "NoModify"),
          reg_add_dword(key, "NoRepair"),
          reg_add_default(app_paths, exe.string()),
          reg_add(app_paths, "Path", exe.parent_path().string())};
}

inline std::vector<std::string> uri_lines(const fs::path& exe) {
  const std::string key = kUriSchemeKey;
  return {reg_add_default(key, "URL:ORVL Launcher Protocol"), reg_add(key, "URL Protocol", ""),
          reg_add_default(key + "\\DefaultIcon", "\"" + exe.string() + "\",0"),
          reg_add_default(key + "\\shell\\open\\command", "\"" + exe.string() + "\" \"%1\"")};
}

// The smallest file that reads as a Windows program: an "MZ" header pointing at a "PE\0\0" signature.
inline std::string windows_program_bytes() {
  std::string pe(0x80, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[0x3C] = 0x40;
  pe.replace(0x40, 4, std::string("PE\0\0", 4));
  return pe;
}

inline std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The stand-ins' environment with the Start Menu's Programs folder already there, as on a real machine,
// and the Windows form of the registration chosen, the one the stand-ins answer.
class InstallerTest : public ::testing::Test {
 protected:
  InstallerTest() {
    fs::create_directories(env.start_menu().parent_path());
    select_registration_style(RegistrationStyle::kWindowsRegistry);
  }
  ~InstallerTest() override { select_registration_style(std::nullopt); }
  fakes::FakeRegistration env;
  fs::path launcher_exe() const { return env.local_app_data() / "Orvel" / "Launcher" / "orvl-launcher.exe"; }
  fs::path app_folder(const std::string& id) const { return env.local_app_data() / "Orvel" / "apps" / id; }
};

}  // namespace orvl::installer::testing

#include <unistd.h>

#include <chrono>
#include <optional>

#include "common/protocol.hpp"

namespace orvl::installer::testing {

// What a job sent, in order: progress as "<percent> <text>", the result separately.
struct Sent {
  std::vector<std::string> progress;
  std::vector<msg::JobResult> results;
  std::vector<unsigned> percents() const {
    std::vector<unsigned> out;
    for (const auto& p : progress) out.push_back(static_cast<unsigned>(std::stoul(p.substr(0, p.find(' ')))));
    return out;
  }
};

inline Sent drain(MessageReceiver& rx) {
  Sent sent;
  while (auto m = rx.try_recv()) {
    if (auto* p = std::get_if<msg::Progress>(&*m)) sent.progress.push_back(std::to_string(p->percent) + " " + p->text);
    else if (auto* r = std::get_if<msg::JobResult>(&*m)) sent.results.push_back(*r);
  }
  return sent;
}

// A folder laid out as a cargo workspace root, made the current folder while the object lives.
class WorkspaceRoot {
 public:
  explicit WorkspaceRoot(const fs::path& root) : root_(root) {
    write_text(root / "Cargo.toml", "[workspace]\n");
    fs::create_directories(root / "crates");
    saved_ = fs::current_path();
    fs::current_path(root);
  }
  ~WorkspaceRoot() { fs::current_path(saved_); }
  WorkspaceRoot(const WorkspaceRoot&) = delete;
  WorkspaceRoot& operator=(const WorkspaceRoot&) = delete;
  const fs::path& path() const { return root_; }

 private:
  fs::path root_;
  fs::path saved_;
};

// The stand-in cargo program: a real executable that, started under another name, logs its start.
inline fs::path runnable_program() { return orvl::testing::fakes_dir() / "cargo"; }

}  // namespace orvl::installer::testing
