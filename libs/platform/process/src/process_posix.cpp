// Starting programs on POSIX: fork and execve, poll over the pipes, process groups for ending a tree.

#include "orvl/platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace orvl::platform {
namespace {

// What the child reports through the error pipe when it cannot become the program.
struct StartFailure {
  int stage;  // kStageChdir or kStageExec or kStageFork
  int error;  // errno
};
constexpr int kStageChdir = 1;
constexpr int kStageExec = 2;
constexpr int kStageFork = 3;

// Used when PATH is unset, as the C library's execvp does.
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

bool is_executable_file(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(p.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> lookup(const std::string& program, const char* path_value) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    if (is_executable_file(program)) return std::filesystem::path(program);
    return std::nullopt;
  }
  std::string_view rest = path_value ? path_value : kDefaultPath;
  while (true) {
    const auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    std::filesystem::path candidate = dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir);
    candidate /= program;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::string errno_text(int error) { return std::strerror(error); }

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Everything the child needs, built before fork: after fork only async-signal-safe calls are allowed.
struct Prepared {
  std::string exe;
  std::vector<std::string> arg_storage;
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string working_dir;
  bool has_working_dir = false;
};

std::expected<Prepared, std::string> prepare(const Command& command) {
  Prepared p;
  const char* path_value = std::getenv("PATH");
  for (const auto& [key, value] : command.env) {
    if (key == "PATH") path_value = value.c_str();
  }
  auto exe = lookup(command.program, path_value);
  if (!exe) {
    if (command.program.find('/') != std::string::npos) {
      // Let exec say precisely what is wrong with an explicit path.
      exe = std::filesystem::path(command.program);
    } else {
      return std::unexpected("program not found: " + command.program);
    }
  }
  // Resolved against our own current folder: the child changes folder before exec.
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(*exe, ec);
  p.exe = ec ? exe->string() : absolute.string();
  p.arg_storage.push_back(command.program);
  for (const auto& a : command.args) p.arg_storage.push_back(a);
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    const std::string_view key = entry.substr(0, eq);
    bool overridden = false;
    for (const auto& kv : command.env) {
      if (kv.first == key) overridden = true;
    }
    if (!overridden) p.env_storage.emplace_back(entry);
  }
  for (const auto& [key, value] : command.env) p.env_storage.push_back(key + "=" + value);
  for (auto& a : p.arg_storage) p.argv.push_back(a.data());
  p.argv.push_back(nullptr);
  for (auto& e : p.env_storage) p.envp.push_back(e.data());
  p.envp.push_back(nullptr);
  if (command.working_dir) {
    p.working_dir = command.working_dir->string();
    p.has_working_dir = true;
  }
  return p;
}

void report_and_exit(int fd, int stage, int error) {
  const StartFailure f{stage, error};
  ssize_t ignored = ::write(fd, &f, sizeof f);
  (void)ignored;
  ::_exit(127);
}

// Runs in the child after fork: becomes the program or reports why not. `own_group`: the program leads a
// process group of its own, so that ending it ends whatever it started too (a hung tool's helpers).
[[noreturn]] void become(const Prepared& p, int null_fd, int out_fd, int err_fd, int report_fd,
                         bool own_group = false) {
  if (own_group) ::setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);
  if (null_fd >= 0) ::dup2(null_fd, 0);
  if (out_fd >= 0) ::dup2(out_fd, 1);
  if (err_fd >= 0) ::dup2(err_fd, 2);
  if (p.has_working_dir && ::chdir(p.working_dir.c_str()) != 0) report_and_exit(report_fd, kStageChdir, errno);
  ::execve(p.exe.c_str(), p.argv.data(), p.envp.data());
  report_and_exit(report_fd, kStageExec, errno);
  ::_exit(127);
}

std::string failure_text(const Command& command, const StartFailure& f) {
  switch (f.stage) {
    case kStageChdir:
      return "cannot enter working folder " + (command.working_dir ? command.working_dir->string() : "") +
             ": " + errno_text(f.error);
    case kStageFork:
      return "cannot start " + command.program + ": " + errno_text(f.error);
    default:
      return "cannot start " + command.program + ": " + errno_text(f.error);
  }
}

// Reads the error pipe until the child has exec'd (end of file, nothing read) or reported a failure.
std::optional<StartFailure> read_failure(int fd) {
  StartFailure f{};
  size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&f);
  while (got < sizeof f) {
    const ssize_t n = ::read(fd, bytes + got, sizeof f - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got == sizeof f) return f;
  return std::nullopt;
}

ExitStatus decode_status(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signaled = true;
    s.code = 128 + WTERMSIG(raw);
  }
  return s;
}

int wait_blocking(int pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return raw;
}

}  // namespace

struct Child::Native {
  int out_fd = -1;
  int err_fd = -1;
  ~Native() {
    close_fd(out_fd);
    close_fd(err_fd);
  }
};

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    close_pipes();
    pid_ = std::exchange(other.pid_, -1);
    native_ = std::move(other.native_);
    creation_flags_ = other.creation_flags_;
    status_ = std::exchange(other.status_, std::nullopt);
    output_cap_ = other.output_cap_;
    truncated_ = other.truncated_;
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
  }
  return *this;
}

Child::~Child() { close_pipes(); }

void Child::close_pipes() {
  if (!native_) return;
  close_fd(native_->out_fd);
  close_fd(native_->err_fd);
}

void Child::drain_until(std::chrono::steady_clock::time_point until) {
  if (!native_) return;
  int& out_fd = native_->out_fd;
  int& err_fd = native_->err_fd;
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[2];
    nfds_t count = 0;
    int* owners[2];
    std::string* sinks[2];
    if (out_fd >= 0) {
      fds[count] = {out_fd, POLLIN, 0};
      owners[count] = &out_fd;
      sinks[count++] = &out_;
    }
    if (err_fd >= 0) {
      fds[count] = {err_fd, POLLIN, 0};
      owners[count] = &err_fd;
      sinks[count++] = &err_;
    }
    const auto now = std::chrono::steady_clock::now();
    const int timeout =
        until <= now ? 0
                     : static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                           std::chrono::ceil<std::chrono::milliseconds>(until - now).count(), 60'000));
    const int ready = ::poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      close_pipes();
      return;
    }
    if (ready == 0) {
      if (std::chrono::steady_clock::now() >= until) return;
      continue;  // a long wait is taken in steps
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        keep(*sinks[i], buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(*owners[i]);
      }
    }
  }
}

std::optional<ExitStatus> Child::wait_until(std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono_literals;
  if (status_) return status_;
  if (pid_ <= 0) return ExitStatus{};
  while (!try_wait()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    const auto step = std::min(deadline - now, std::chrono::steady_clock::duration(50ms));
    const bool piped = native_ && (native_->out_fd >= 0 || native_->err_fd >= 0);
    if (piped) drain_until(now + step);  // ends early once both pipes close
    else std::this_thread::sleep_for(std::min(step, std::chrono::steady_clock::duration(2ms)));
  }
  // What the program wrote before it ended is read; a background child it left holding the pipes is not
  // waited for beyond the grace time.
  drain_until(std::chrono::steady_clock::now() + kOutputGrace);
  close_pipes();
  return status_;
}

std::optional<ExitStatus> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  drain_until(std::chrono::steady_clock::now());
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    status_ = decode_status(raw);
    drain_until(std::chrono::steady_clock::now());
  } else if (r < 0) {
    status_ = ExitStatus{};  // not our child any more (already reaped elsewhere): nothing left to wait for
  }
  return status_;
}

void Child::kill() {
  if (pid_ <= 0 || status_) return;
  // The whole group the program leads; the program alone when it has left that group.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

// Starts the program as become() does, with posix_spawn: the C library starts it with a vfork-like clone
// that shares our memory until the exec, where a fork would copy the page tables of the whole (large,
// threaded) launcher first; the device poll starts adb every few seconds. posix_spawn reports a failed exec
// by its return value, after reaping the child. A working folder is not set this way: its failure could
// not be told from the exec's, so such a command takes the fork path.
namespace {
std::expected<pid_t, int> spawn_without_fork(const Prepared& p, int null_fd, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (const int e = posix_spawn_file_actions_init(&actions); e != 0) return std::unexpected(e);
  if (const int e = posix_spawnattr_init(&attributes); e != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(e);
  }
  sigset_t none;
  sigemptyset(&none);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  int e = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (e == 0) e = posix_spawnattr_setpgroup(&attributes, 0);
  if (e == 0) e = posix_spawnattr_setsigmask(&attributes, &none);
  if (e == 0) e = posix_spawnattr_setsigdefault(&attributes, &pipe_only);
  if (e == 0 && null_fd >= 0) e = posix_spawn_file_actions_adddup2(&actions, null_fd, 0);
  if (e == 0 && out_fd >= 0) e = posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (e == 0 && err_fd >= 0) e = posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = -1;
  if (e == 0) e = ::posix_spawn(&pid, p.exe.c_str(), &actions, &attributes, p.argv.data(), p.envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) return std::unexpected(e);
  return pid;
}
}  // namespace

std::expected<Child, std::string> spawn(const Command& command) {
  auto prepared = prepare(command);
  if (!prepared) return std::unexpected(prepared.error());
  const Prepared& p = *prepared;

  if (!p.has_working_dir) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (command.capture_output && (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)) {
      const int e = errno;
      for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) close_fd(*fd);
      return std::unexpected("cannot create pipe: " + errno_text(e));
    }
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const auto started = spawn_without_fork(p, null_fd, out[1], err[1]);
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(null_fd);
    if (!started) {
      close_fd(out[0]);
      close_fd(err[0]);
      return std::unexpected(failure_text(command, {kStageExec, started.error()}));
    }
    Child child;
    child.pid_ = *started;
    child.native_ = std::make_unique<Child::Native>();
    child.native_->out_fd = out[0];
    child.native_->err_fd = err[0];
    child.creation_flags_ = command.creation_flags;
    child.output_cap_ = command.output_cap;
    return child;
  }

  int report[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  auto close_all = [&] {
    for (int* fd : {&report[0], &report[1], &out[0], &out[1], &err[0], &err[1]}) close_fd(*fd);
  };
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected("cannot create pipe: " + errno_text(errno));
  if (command.capture_output && (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)) {
    const int e = errno;
    close_all();
    return std::unexpected("cannot create pipe: " + errno_text(e));
  }
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    close_all();
    close_fd(null_fd);
    return std::unexpected("cannot start " + command.program + ": " + errno_text(e));
  }
  if (pid == 0) become(p, null_fd, out[1], err[1], report[1], true);
  // Also from this side, so that a kill right after the start cannot miss the group (whichever of the two
  // calls comes second fails harmlessly).
  ::setpgid(pid, pid);

  close_fd(report[1]);
  close_fd(out[1]);
  close_fd(err[1]);
  close_fd(null_fd);
  const auto failure = read_failure(report[0]);
  close_fd(report[0]);
  if (failure) {
    close_all();
    wait_blocking(pid);
    return std::unexpected(failure_text(command, *failure));
  }
  Child child;
  child.pid_ = pid;
  child.native_ = std::make_unique<Child::Native>();
  child.native_->out_fd = out[0];
  child.native_->err_fd = err[0];
  child.creation_flags_ = command.creation_flags;
  child.output_cap_ = command.output_cap;
  return child;
}

std::expected<void, std::string> spawn_detached(const Command& command) {
  auto prepared = prepare(command);
  if (!prepared) return std::unexpected(prepared.error());
  const Prepared& p = *prepared;

  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected("cannot create pipe: " + errno_text(errno));
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  // Double fork: the middle process starts a new session, forks the program and ends at once, so the
  // program is reparented to init (or the nearest subreaper) and never becomes our zombie.
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int e = errno;
    close_fd(report[0]);
    close_fd(report[1]);
    close_fd(null_fd);
    return std::unexpected("cannot start " + command.program + ": " + errno_text(e));
  }
  if (middle == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) report_and_exit(report[1], kStageFork, errno);
    if (grandchild == 0) become(p, null_fd, null_fd, null_fd, report[1]);
    ::_exit(0);
  }
  close_fd(report[1]);
  close_fd(null_fd);
  wait_blocking(middle);
  const auto failure = read_failure(report[0]);
  close_fd(report[0]);
  if (failure) return std::unexpected(failure_text(command, *failure));
  return {};
}

std::optional<std::filesystem::path> find_on_path(const std::string& program) {
  return lookup(program, std::getenv("PATH"));
}

}  // namespace orvl::platform
