#pragma once
// Starting other programs: found on PATH (or given as a path), with arguments, a working folder and extra
// environment variables; waited for with their output captured, or left running.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvl::platform {

// Windows' CREATE_NO_WINDOW: a console program started with it gets no console window. Passed to the
// system as given on Windows; kept on the command elsewhere, where it means nothing.
inline constexpr unsigned kCreateNoWindow = 0x08000000;

// Captured bytes kept per stream by default: far more than any tool we read says, far less than memory.
inline constexpr std::size_t kDefaultOutputCap = 8u << 20;

// How long captured output is still read once the program has ended: a background child it left behind
// may hold the pipes open for ever.
inline constexpr std::chrono::milliseconds kOutputGrace{500};

struct Command {
  std::string program;                                   // a bare name is looked up on PATH
  std::vector<std::string> args;                         // passed as they are, one argv entry each
  std::optional<std::filesystem::path> working_dir;      // none: the caller's current folder
  std::vector<std::pair<std::string, std::string>> env;  // set for this process only, on top of ours
  unsigned creation_flags = kCreateNoWindow;             // no console window unless asked otherwise
  bool capture_output = false;                           // pipe stdout and stderr back to us
  std::chrono::milliseconds time_limit{0};               // run(): killed when still running after this; 0: none
  std::size_t output_cap = kDefaultOutputCap;            // captured bytes kept per stream; the rest is dropped
  // Windows: the arguments are joined by single spaces as they stand instead of quoted, for a program that
  // reads its own command line by rules of its own (cmd.exe after "/C" takes the rest of the line as the
  // command, and would keep the backslashes that escape quotes). The caller then makes sure no argument
  // can change the line's meaning. POSIX passes arguments one by one and ignores it.
  bool verbatim_arguments = false;
};

struct ExitStatus {
  int code = 0;            // exit code, or 128 + signal number when killed by a signal (Windows: 137
                           // when Child::kill ended it)
  bool signaled = false;   // ended by a signal (Windows: by Child::kill)
  bool success() const { return !signaled && code == 0; }
};

struct Output {
  ExitStatus status;
  std::string out;  // everything the program wrote to stdout (when captured)
  std::string err;  // everything it wrote to stderr (when captured)
  bool truncated = false;  // a stream wrote more than the output cap; the rest was dropped
};

// A started program. Collecting its exit is remembered: after that, kill and wait do nothing more, so a
// process id the system has handed to someone else is never signalled.
class Child {
 public:
  Child() = default;
  Child(Child&&) noexcept;  // the moved-from value is no longer valid()
  Child& operator=(Child&&) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // closes our pipe ends; does not kill and does not wait: a running child stays running

  int pid() const { return pid_; }
  bool valid() const { return pid_ > 0; }
  // The command's creation flags, as given.
  unsigned creation_flags() const { return creation_flags_; }
  // Blocks until the program ends (drains captured output meanwhile, for at most kOutputGrace after it
  // ended).
  ExitStatus wait();
  // The same, giving up at `deadline`: none when the program still runs then.
  [[nodiscard]] std::optional<ExitStatus> wait_until(std::chrono::steady_clock::time_point deadline);
  // The status when the program has ended, none while it runs. Drains what captured output is ready, so a
  // child polled this way never stalls on a full pipe.
  [[nodiscard]] std::optional<ExitStatus> try_wait();
  // Ends the program while it has not been reaped, and with it the processes it started that stayed with
  // it (POSIX: the process group it leads; Windows: the job object it was started in); then wait()
  // collects it.
  void kill();
  // Waits and returns the captured output (empty strings unless capture_output was set).
  Output wait_with_output();
  // Takes the captured output gathered so far.
  Output take_output(ExitStatus status);

 private:
  friend std::expected<Child, std::string> spawn(const Command&);
  // The system's side of a started program: the pipes, and on Windows the process and job handles.
  struct Native;
  int pid_ = -1;
  std::unique_ptr<Native> native_;
  unsigned creation_flags_ = kCreateNoWindow;
  std::optional<ExitStatus> status_;
  std::string out_, err_;
  std::size_t output_cap_ = kDefaultOutputCap;
  bool truncated_ = false;
  // Reads what the pipes hold, waiting for more until `until` (now: only what is ready).
  void drain_until(std::chrono::steady_clock::time_point until);
  void close_pipes();
  // Adds bytes read from a pipe to `sink`, dropping what goes past the output cap.
  void keep(std::string& sink, const char* data, std::size_t size);
};

// Starts the program; the error text says why it could not start (not found, not executable, no such
// working folder, ...). The child's stdin is the null device. On Windows the arguments are joined into one
// command line that the C runtime's and CommandLineToArgvW's rules split back into the same arguments;
// text that is not UTF-8, or holds a NUL, cannot be passed there and fails the start.
[[nodiscard]] std::expected<Child, std::string> spawn(const Command& command);
// Starts, waits, captures (capture_output is forced on): the usual way to run a tool and read what it said.
// A program still running after its time limit is killed, together with what it started (see
// Child::kill), and the run fails with "... did not finish within N ms".
[[nodiscard]] std::expected<Output, std::string> run(const Command& command);
// Starts the program fully detached (POSIX: its own session, reparented away from us, so no zombie is
// left; Windows: its own process group, out of our job where the job allows it); still reports a failure
// to start. Output is never captured.
[[nodiscard]] std::expected<void, std::string> spawn_detached(const Command& command);

// The program's full path as PATH lookup would find it, or none. A name holding a slash is taken as a path
// and returned when it names an executable file. An empty PATH entry means the current folder. On Windows
// PATH is split at ';', a backslash or a drive also makes a path, and a name without an extension is
// looked for with ".exe" and ".com" (only those: they start without an interpreter).
[[nodiscard]] std::optional<std::filesystem::path> find_on_path(const std::string& program);

}  // namespace orvl::platform
