/*
 * Sets up and tears down a test world. The constructor makes the profile folders, caches the phone
 * frames, optionally installs a launcher copy, writes the phone scenario, chooses the file served
 * as the launcher's update, then starts the catalog server and waits for the port it writes.
 * start() gives each program environment(), whose first entry is the session mark. processes()
 * finds the world's processes by scanning /proc for that exact NAME=VALUE entry, and
 * end_processes() kills them. The destructor ends those processes before it kills the server. The
 * reader methods parse the log files that the server and the fakes append to inside the profile.
 */
#include "demo_world.hpp"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "orvl/platform/fs.hpp"
#include "orvl/testing/fakes.hpp"
#include "wait.hpp"

namespace orvl::e2e {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The name of the environment variable that carries the session mark; its value is this world's
// profile path, so two worlds never share a mark.
constexpr const char* kMarkName = "ORVL_E2E_SESSION";

const fs::path kSource = ORVL_SOURCE_DIR;
const fs::path kBuild = ORVL_BINARY_DIR;

// Returns the file's non-empty lines; a missing or unreadable file yields an empty vector, because
// the loop never runs.
std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Splits on tabs, keeping empty middle fields but not a trailing one: "a\t\tb" gives {"a", "",
// "b"}, while "a\tb\t" gives {"a", "b"}.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
  return parts;
}

// Whether process `pid`'s environment holds NAME=VALUE exactly.
bool carries(int pid, const std::string& entry) {
  // Environment entries are NUL-separated; a file that cannot be opened (a process that has ended
  // or cannot be read) simply gives false.
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  for (std::string item; std::getline(in, item, '\0');)
    if (item == entry) return true;
  return false;
}

}  // namespace

fs::path DemoWorld::launcher_program() { return kBuild / "apps" / "orvel_launcher" / "orvl-launcher"; }

DemoWorld::DemoWorld(const Options& options) {
  // The mark is set first so that processes() and end_processes() work even when the server later
  // fails to start.
  mark_ = profile_.path().string();
  for (const char* sub : {"local/Orvel/device_frames", "home/Desktop", "roaming", "xdg/data", "xdg/config", "phone",
                          "user-home/Desktop"})
    fs::create_directories(profile_ / sub);
  // The download host of phone frames is out of reach: every frame starts out cached, as in scripts/run.
  for (const char* frame : {"pixel_9_pro", "pixel_9", "pixel_8_pro", "pixel_8", "pixel_7_pro", "pixel_7", "pixel_6",
                            "galaxy_s24"})
    fs::copy_file(kSource / "tests/e2e/demo/pictures/phone-frame.png",
                  base() / "device_frames" / (std::string(frame) + ".png"));
  // The copy keeps the Windows file name "orvl-launcher.exe" in the Launcher folder.
  if (options.launcher_installed) {
    fs::create_directories(base() / "Launcher");
    fs::copy_file(launcher_program(), base() / "Launcher" / "orvl-launcher.exe");
  }
  // Writes the initial phone scenario file that the fake adb reads through ORVL_FAKE_ADB_SCENARIO.
  phone(options.phone);

  const fs::path demo = kBuild / "tests" / "e2e";
  // The launcher's update is the build itself; a world made before the program exists serves any file.
  std::error_code ec;
  // When the launcher has not been built yet, the catalog file is mapped instead, so the server
  // still has an existing file for the update path.
  fs::path update = fs::exists(launcher_program(), ec) ? launcher_program() : kSource / "tests/e2e/demo/catalog.json";
  if (options.windows_launcher_release) {
    // The smallest file taken for a Windows program: "MZ", and at 0x3C the offset of the "PE\0\0" signature.
    std::string pe(0x80, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x40;
    // The length argument is needed here, because a plain C-string constructor would stop at the
    // first NUL and give only "PE".
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    update = profile_ / "orvl-launcher-windows.exe";
    (void)platform::write_file_atomic(update, pe);
  }
  platform::Command server;
  server.program = (demo / "orvl-demo-catalog").string();
  server.args = {"--catalog", (kSource / "tests/e2e/demo/catalog.json").string(),
                 "--root", (kSource / "tests/e2e/demo").string(),
                 "--root", (demo / "site-files").string(),
                 "--file", "/files/orvl-launcher-0.3.1.exe=" + update.string(),
                 "--throttle", "/files/orvl-atlas-2.1.0.exe=" + std::to_string(options.throttle_bytes_per_s),
                 "--log", (profile_ / "requests.log").string(),
                 "--port-file", (profile_ / "port").string(),
                 "--database", (base() / "launcher_db.json").string()};
  // The server carries the mark too, but processes() skips its pid, so only the destructor ends
  // it.
  server.env = {{kMarkName, mark_}};
  auto child = platform::spawn(server);
  if (!child) {
    error_ = "cannot start the demo catalog server: " + child.error();
    return;
  }
  server_ = std::move(*child);
  std::string port;
  // Takes the port only once the file holds a whole line ending in '\n', so a half-written file is
  // not read: "41234\n" gives "41234". The wait also stops early if the server exits.
  wait_until([&] {
    auto text = platform::read_file(profile_ / "port");
    if (text && !text->empty() && text->back() == '\n') port = text->substr(0, text->size() - 1);
    return !port.empty() || server_->try_wait().has_value();
  }, 20s);
  // On a timeout or a server exit, error_ is set and origin_ stays empty, so ORVL_CATALOG_URL
  // becomes just "/apps".
  if (port.empty()) {
    error_ = "the demo catalog server reported no port";
    return;
  }
  origin_ = "http://127.0.0.1:" + port;
}

DemoWorld::~DemoWorld() {
  // The world's processes are ended first, and the server, which processes() skips, afterwards.
  end_processes();
  if (server_) {
    server_->kill();
    server_->wait();
  }
  // Setting ORVL_E2E_KEEP_PROFILE keeps the temporary profile on disk for inspection.
  if (std::getenv("ORVL_E2E_KEEP_PROFILE") != nullptr) profile_.keep();
}

std::vector<std::pair<std::string, std::string>> DemoWorld::environment() const {
  // The fakes folder comes first on PATH so its programs are found before any system ones; if PATH
  // is unset, a minimal system path follows.
  const char* path = ::getenv("PATH");
  return {
      {kMarkName, mark_},
      {"LOCALAPPDATA", (profile_ / "local").string()},
      {"USERPROFILE", (profile_ / "home").string()},
      {"APPDATA", (profile_ / "roaming").string()},
      {"XDG_DATA_HOME", (profile_ / "xdg" / "data").string()},
      {"XDG_CONFIG_HOME", (profile_ / "xdg" / "config").string()},
      {"XDG_DESKTOP_DIR", desktop_folder().string()},
      {"HOME", user_home().string()},
      {"ORVL_FAKE_LOG", (profile_ / "registration-calls.log").string()},
      {"ORVL_FAKE_REGISTRY", (profile_ / "registry.json").string()},
      {"PATH", orvl::testing::fakes_dir().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
      {"ANDROID_HOME", orvl::testing::fake_adb_sdk_dir().string()},
      {"ANDROID_SDK_ROOT", orvl::testing::fake_adb_sdk_dir().string()},
      {"ORVL_FAKE_ADB_SCENARIO", (profile_ / "phone" / "scenario.txt").string()},
      {"ORVL_FAKE_ADB_LOG", (profile_ / "phone" / "adb-calls.log").string()},
      {"ORVL_FAKE_SCRCPY_LOG", (profile_ / "phone" / "scrcpy.log").string()},
      {"ORVL_DEMO_RUN_LOG", (profile_ / "demo-runs.log").string()},
      {"ORVL_CATALOG_URL", origin_ + "/apps"},
  };
}

// Returns nullopt when the spawn fails, dropping the spawn's error text.
std::optional<platform::Child> DemoWorld::start(const fs::path& program, std::vector<std::string> args) {
  platform::Command command;
  command.program = program.string();
  command.args = std::move(args);
  command.env = environment();
  auto child = platform::spawn(command);
  if (!child) return std::nullopt;
  return std::move(*child);
}

// Only the copy's error is checked; a folder that could not be made shows up as a failed copy,
// because the copy overwrites ec.
bool DemoWorld::install_demo_app(const std::string& app_id, const std::string& file, const std::string& version) const {
  const fs::path folder = base() / "apps" / app_id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::copy_file(kBuild / "tests/e2e/site-files/files" / file, folder / (app_id + ".exe"),
                fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  const nlohmann::json metadata = {{"app_id", app_id}, {"version", version}, {"executable_name", app_id + ".exe"},
                                   {"installed_at", 1}, {"source", "Cloudflare D1 Release"}};
  return platform::write_file_atomic(folder / "installed.json", metadata.dump(2)).has_value();
}

// The scenario is the state's file followed by common.txt; a missing file adds nothing, so an
// unknown state leaves only the common part.
void DemoWorld::phone(const std::string& state) const {
  std::string scenario;
  for (const std::string& part : {state, std::string("common")}) {
    auto text = platform::read_file(kSource / "tests/e2e/demo/phone" / (part + ".txt"));
    if (text) scenario += *text;
  }
  (void)platform::write_file_atomic(profile_ / "phone" / "scenario.txt", scenario);
}

std::vector<std::string> DemoWorld::requests() const { return lines_of(profile_ / "requests.log"); }

// The trailing space in the prefix keeps "/apps" from matching "/apps/x" or "/apps?q".
bool DemoWorld::requested(const std::string& path) const {
  for (const auto& line : requests())
    if (line.starts_with("GET " + path + " ")) return true;
  return false;
}

std::vector<std::vector<std::string>> DemoWorld::adb_calls() const {
  std::vector<std::vector<std::string>> calls;
  for (const auto& line : lines_of(profile_ / "phone" / "adb-calls.log")) {
    // Parses without throwing; lines that are not JSON arrays are skipped.
    auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_array()) calls.push_back(parsed.get<std::vector<std::string>>());
  }
  return calls;
}

std::vector<std::vector<std::string>> DemoWorld::scrcpy_starts() const {
  std::vector<std::vector<std::string>> starts;
  for (const auto& line : lines_of(profile_ / "phone" / "scrcpy.log")) starts.push_back(split_tabs(line));
  return starts;
}

std::vector<DemoRun> DemoWorld::demo_runs() const {
  std::vector<DemoRun> runs;
  for (const auto& line : lines_of(profile_ / "demo-runs.log")) {
    auto parts = split_tabs(line);
    // Lines with fewer than three fields are skipped; a pid that is not a number becomes 0 through
    // atoi.
    if (parts.size() >= 3) runs.push_back({parts[0], std::atoi(parts[1].c_str()), parts[2]});
  }
  return runs;
}

std::vector<int> DemoWorld::processes() const {
  std::vector<int> pids;
  if (mark_.empty()) return pids;
  const std::string entry = std::string(kMarkName) + "=" + mark_;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Skips /proc entries that are not all digits, such as "self", and also skips this test's own
    // process.
    if (end == e->d_name || *end != '\0' || pid == ::getpid()) continue;
    if (server_ && pid == server_->pid()) continue;
    // A zombie keeps its environment file but has no executable any more: it has ended.
    std::error_code ec;
    if (!fs::exists(fs::path("/proc") / e->d_name / "exe", ec)) continue;
    if (carries(static_cast<int>(pid), entry)) pids.push_back(static_cast<int>(pid));
  }
  ::closedir(proc);
  return pids;
}

std::vector<int> DemoWorld::processes_running(const std::string& exe_name) const {
  std::vector<int> matching;
  for (int pid : processes()) {
    std::error_code ec;
    // The kernel appends " (deleted)" (10 characters) when the executable's file is removed or
    // replaced, so it is trimmed before the name is compared.
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    std::string name = exe.filename().string();
    if (name.ends_with(" (deleted)")) name.resize(name.size() - 10);
    if (!ec && name == exe_name) matching.push_back(pid);
  }
  return matching;
}

void DemoWorld::end_processes() const {
  // At most three kill rounds, each waiting up to five seconds, so a process started during one
  // round is caught by the next. It returns as soon as a scan finds nothing, even if processes
  // remain after the last round.
  for (int round = 0; round < 3; ++round) {
    const auto pids = processes();
    if (pids.empty()) return;
    for (int pid : pids) ::kill(pid, SIGKILL);
    wait_until([&] { return processes().empty(); }, 5s);
  }
}

}  // namespace orvl::e2e
