// Starting programs on Windows: CreateProcessW with a command line quoted for CommandLineToArgvW, each
// program in a job object of its own so that ending it ends what it started, and overlapped named pipes
// for its output, so that both streams and the program's end are waited for together.

#include "orvl/platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <string_view>

namespace orvl::platform {
namespace {

// The exit code given to a program ended by kill(): the number a POSIX shell shows for SIGKILL, so that
// callers see one value on every system.
constexpr UINT kKilledExitCode = 137;
constexpr DWORD kPipeBuffer = 65536;

// UTF-8 to UTF-16; none for text that is not UTF-8 or holds a NUL, which a command line cannot carry.
std::optional<std::wstring> widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const int size =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n > 0 ? narrow(std::wstring_view(buffer, n)) : std::string();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "error " + std::to_string(error);
  return text;
}

void close_handle(HANDLE& h) {
  if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  h = nullptr;
}

bool equal_names(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// --- finding the program -----------------------------------------------------------------------------

bool names_a_path(const std::string& program) {
  return program.find_first_of("/\\") != std::string::npos || (program.size() >= 2 && program[1] == ':');
}

bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

bool has_program_extension(const std::filesystem::path& p) {
  const std::wstring ext = p.extension().wstring();
  return equal_names(ext, L".exe") || equal_names(ext, L".com");
}

// The file a name stands for in one folder: the name itself when it has an extension, else the name with
// ".exe" or ".com". Batch files are left out on purpose: they would run through cmd, whose quoting rules
// differ from the ones the arguments are joined by.
std::optional<std::filesystem::path> program_in(const std::filesystem::path& candidate) {
  if (candidate.has_extension()) {
    if (has_program_extension(candidate) && is_file(candidate)) return candidate;
    return std::nullopt;
  }
  for (const wchar_t* ext : {L".exe", L".com"}) {
    std::filesystem::path with = candidate;
    with += ext;
    if (is_file(with)) return with;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> lookup(const std::string& program, const std::optional<std::string>& path_value) {
  if (program.empty()) return std::nullopt;
  const auto wide = widen(program);
  if (!wide) return std::nullopt;
  if (names_a_path(program)) return program_in(std::filesystem::path(*wide));
  const auto wide_path = widen(path_value.value_or(""));
  if (!wide_path) return std::nullopt;
  std::wstring_view rest = *wide_path;
  while (true) {
    const auto semicolon = rest.find(L';');
    std::wstring dir(rest.substr(0, semicolon));
    // A quoted entry (a folder holding ';') is taken without its quotes.
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    const std::filesystem::path folder = dir.empty() ? std::filesystem::path(L".") : std::filesystem::path(dir);
    if (auto found = program_in(folder / *wide)) return found;
    if (semicolon == std::wstring_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return std::nullopt;
}

std::optional<std::string> environment_value(const char* name) {
  const auto wide = widen(name);
  if (!wide) return std::nullopt;
  const DWORD size = ::GetEnvironmentVariableW(wide->c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wide->c_str(), value.data(), size);
  value.resize(got);
  return narrow(value);
}

// --- the command line ----------------------------------------------------------------------------------

// Appends one argument so that CommandLineToArgvW (and the C runtime) read it back unchanged: bare when it
// has no blank and no quote, else in quotes, where a run of backslashes is doubled when a quote follows it
// (the argument's own quote, escaped, or the closing one) and kept as it is elsewhere.
void append_argument(std::wstring& line, std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// --- the environment -----------------------------------------------------------------------------------

std::wstring_view entry_name(std::wstring_view entry) {
  // An entry's name may itself begin with '=' (the per-drive current folders, "=C:=C:\...").
  const auto eq = entry.find(L'=', 1);
  return entry.substr(0, eq);
}

// Our environment with the command's variables set on top, as the NUL-separated block CreateProcessW
// takes; names compare without regard to case, as Windows' own do.
std::expected<std::wstring, std::string> environment_block(const Command& command) {
  std::vector<std::pair<std::wstring, std::wstring>> overrides;
  for (const auto& [key, value] : command.env) {
    auto k = widen(key);
    auto v = widen(value);
    if (!k || !v || k->empty() || k->find(L'=') != std::wstring::npos)
      return std::unexpected("cannot pass the environment variable " + key + " to " + command.program);
    overrides.emplace_back(std::move(*k), std::move(*v));
  }
  std::wstring block;
  if (wchar_t* ours = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = ours; *e; e += std::wcslen(e) + 1) {
      const std::wstring_view entry(e);
      const bool overridden = std::any_of(overrides.begin(), overrides.end(),
                                          [&](const auto& kv) { return equal_names(kv.first, entry_name(entry)); });
      if (overridden) continue;
      block += entry;
      block += L'\0';
    }
    ::FreeEnvironmentStringsW(ours);
  }
  for (const auto& [key, value] : overrides) {
    block += key;
    block += L'=';
    block += value;
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// --- preparing a start ---------------------------------------------------------------------------------

struct Prepared {
  std::wstring exe;
  std::wstring command_line;
  std::wstring environment;
  std::optional<std::wstring> working_dir;
};

std::expected<Prepared, std::string> prepare(const Command& command) {
  std::optional<std::string> path_value = environment_value("PATH");
  for (const auto& [key, value] : command.env) {
    if (equal_names(widen(key).value_or(L""), L"PATH")) path_value = value;
  }
  const auto exe = lookup(command.program, path_value);
  if (!exe) {
    if (names_a_path(command.program)) return std::unexpected("cannot start " + command.program + ": no such program");
    return std::unexpected("program not found: " + command.program);
  }
  Prepared p;
  // Resolved against our own current folder: the child starts in its working folder.
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(*exe, ec);
  p.exe = ec ? exe->wstring() : absolute.wstring();

  // The program's own name comes first, always quoted: the rules for it differ (no escapes, it ends at
  // the closing quote), and a Windows file name cannot hold a quote.
  const auto name = widen(command.program);
  if (!name || name->find(L'"') != std::wstring::npos)
    return std::unexpected("cannot start " + command.program + ": the name cannot be passed on a command line");
  p.command_line = L'"' + *name + L'"';
  for (const auto& arg : command.args) {
    const auto wide = widen(arg);
    if (!wide)
      return std::unexpected("cannot start " + command.program + ": an argument is not UTF-8 text or holds a NUL");
    p.command_line += L' ';
    if (command.verbatim_arguments) p.command_line += *wide;
    else append_argument(p.command_line, *wide);
  }
  auto environment = environment_block(command);
  if (!environment) return std::unexpected(environment.error());
  p.environment = std::move(*environment);
  if (command.working_dir) {
    const std::wstring dir = command.working_dir->wstring();
    std::error_code dir_ec;
    if (!std::filesystem::is_directory(*command.working_dir, dir_ec))
      return std::unexpected("cannot enter working folder " + narrow(dir) + ": " + error_text(ERROR_DIRECTORY));
    p.working_dir = dir;
  }
  return p;
}

// --- pipes -----------------------------------------------------------------------------------------------

// One captured stream: our end of a named pipe, read with overlapped reads so that both streams and the
// program's end can be waited for at once.
struct Pipe {
  HANDLE handle = nullptr;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
  bool pending = false;
  char buffer[kPipeBuffer];

  bool open() const { return handle != nullptr; }

  void close() {
    if (pending) {
      DWORD ignored = 0;
      ::CancelIoEx(handle, &overlapped);
      // The read must be over before its buffer goes.
      ::GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
      pending = false;
    }
    close_handle(handle);
    close_handle(event);
  }

  // Makes sure a read is under way; false when the pipe has closed (the writers are gone).
  template <class Sink>
  bool start_read(Sink&& sink) {
    while (open() && !pending) {
      overlapped = OVERLAPPED{};
      overlapped.hEvent = event;
      DWORD got = 0;
      if (::ReadFile(handle, buffer, kPipeBuffer, &got, &overlapped)) {
        // Done at once; the event is set too, so it is taken here and the read started anew.
        sink(buffer, got);
        continue;
      }
      if (::GetLastError() == ERROR_IO_PENDING) {
        pending = true;
        break;
      }
      close();
    }
    return open();
  }

  // Takes a finished read (its event is set).
  template <class Sink>
  void finish_read(Sink&& sink) {
    DWORD got = 0;
    pending = false;
    if (::GetOverlappedResult(handle, &overlapped, &got, FALSE)) {
      sink(buffer, got);
    } else if (::GetLastError() == ERROR_IO_INCOMPLETE) {
      pending = true;
    } else {
      close();  // ERROR_BROKEN_PIPE: every writer has gone
    }
  }
};

// A pipe whose read end is ours (overlapped, not inherited) and whose write end is made for the child.
std::expected<HANDLE, std::string> make_pipe(Pipe& pipe) {
  static std::atomic<unsigned> serial{0};
  const std::wstring name =
      L"\\\\.\\pipe\\orvl-process-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(serial++);
  pipe.handle =
      ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBuffer,
                         kPipeBuffer, 0, nullptr);
  if (pipe.handle == INVALID_HANDLE_VALUE) {
    pipe.handle = nullptr;
    return std::unexpected("cannot create pipe: " + error_text(::GetLastError()));
  }
  pipe.event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE write = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (write == INVALID_HANDLE_VALUE || !pipe.event) {
    const DWORD e = ::GetLastError();
    pipe.close();
    return std::unexpected("cannot create pipe: " + error_text(e));
  }
  return write;
}

// The null device, for the child's input (and for whatever it has nothing else for).
HANDLE open_null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE h =
      ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// An inheritable copy of one of our standard handles, or the null device when we have none.
HANDLE inheritable_std(DWORD which) {
  const HANDLE ours = ::GetStdHandle(which);
  HANDLE copy = nullptr;
  if (ours && ours != INVALID_HANDLE_VALUE &&
      ::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return copy;
  return open_null(GENERIC_WRITE);
}

// The handles a start hands to the child; closed on our side once it has started.
struct StdHandles {
  HANDLE in = nullptr, out = nullptr, err = nullptr;
  ~StdHandles() {
    close_handle(in);
    close_handle(out);
    close_handle(err);
  }
};

struct Started {
  PROCESS_INFORMATION info{};
};

// CreateProcessW with exactly the three standard handles inherited (a list, so that a start on another
// thread cannot pass our pipes on to its child and keep them open).
std::expected<Started, std::string> create(const Command& command, const Prepared& p, const StdHandles& std_handles,
                                           DWORD flags) {
  HANDLE list[3];
  DWORD count = 0;
  for (HANDLE h : {std_handles.in, std_handles.out, std_handles.err}) {
    if (h && std::find(list, list + count, h) == list + count) list[count++] = h;
  }
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  const bool listed = size > 0 && ::InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                      ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list,
                                                  count * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std_handles.in;
  startup.StartupInfo.hStdOutput = std_handles.out;
  startup.StartupInfo.hStdError = std_handles.err;
  if (listed) {
    startup.lpAttributeList = attributes;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  std::wstring line = p.command_line;  // CreateProcessW may write into it
  Started s;
  const BOOL ok = ::CreateProcessW(p.exe.c_str(), line.data(), nullptr, nullptr, TRUE,
                                   flags | CREATE_UNICODE_ENVIRONMENT, const_cast<wchar_t*>(p.environment.c_str()),
                                   p.working_dir ? p.working_dir->c_str() : nullptr, &startup.StartupInfo, &s.info);
  const DWORD error = ok ? 0 : ::GetLastError();
  if (listed) ::DeleteProcThreadAttributeList(attributes);
  if (!ok) {
    if (error == ERROR_DIRECTORY && command.working_dir)
      return std::unexpected("cannot enter working folder " + narrow(command.working_dir->wstring()) + ": " +
                             error_text(error));
    // Some of the system's texts name the program as "%1" (the inserts are not filled in).
    std::string text = error_text(error);
    if (const auto insert = text.find("%1"); insert != std::string::npos) text.replace(insert, 2, command.program);
    return std::unexpected("cannot start " + command.program + ": " + text);
  }
  return s;
}

ExitStatus exit_status(HANDLE process, bool killed) {
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  ExitStatus s;
  s.code = static_cast<int>(code);
  s.signaled = killed;
  return s;
}

DWORD wait_ms(std::chrono::steady_clock::time_point until) {
  const auto now = std::chrono::steady_clock::now();
  if (until <= now) return 0;
  // A long wait is taken in steps of at most a minute, and so never becomes INFINITE.
  return static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(
      std::chrono::ceil<std::chrono::milliseconds>(until - now).count(), 60'000));
}

}  // namespace

struct Child::Native {
  HANDLE process = nullptr;
  HANDLE job = nullptr;  // none when the program could not be put in one; kill() then ends it alone
  bool killed = false;
  Pipe out, err;
  ~Native() {
    out.close();
    err.close();
    close_handle(process);
    close_handle(job);
  }
};

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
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

// The job handle goes without ending the job: a running child stays running.
Child::~Child() = default;

void Child::close_pipes() {
  if (!native_) return;
  native_->out.close();
  native_->err.close();
}

void Child::drain_until(std::chrono::steady_clock::time_point until) {
  if (!native_) return;
  Pipe* pipes[2] = {&native_->out, &native_->err};
  std::string* sinks[2] = {&out_, &err_};
  while (true) {
    HANDLE events[2];
    Pipe* waiting[2];
    std::string* targets[2];
    DWORD count = 0;
    for (int i = 0; i < 2; ++i) {
      std::string& sink = *sinks[i];
      if (pipes[i]->start_read([&](const char* data, DWORD n) { keep(sink, data, n); })) {
        events[count] = pipes[i]->event;
        waiting[count] = pipes[i];
        targets[count++] = sinks[i];
      }
    }
    if (count == 0) return;
    const DWORD r = ::WaitForMultipleObjects(count, events, FALSE, wait_ms(until));
    if (r == WAIT_TIMEOUT) {
      if (std::chrono::steady_clock::now() >= until) return;
      continue;
    }
    if (r >= WAIT_OBJECT_0 + count) {
      close_pipes();
      return;
    }
    const DWORD i = r - WAIT_OBJECT_0;
    std::string& sink = *targets[i];
    waiting[i]->finish_read([&](const char* data, DWORD n) { keep(sink, data, n); });
  }
}

std::optional<ExitStatus> Child::wait_until(std::chrono::steady_clock::time_point deadline) {
  if (status_) return status_;
  if (pid_ <= 0 || !native_) return ExitStatus{};
  while (!try_wait()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // The program's end and the pipes' reads are waited for together: whichever comes first wakes us.
    HANDLE handles[3] = {native_->process};
    Pipe* pipes[3] = {nullptr};
    std::string* sinks[3] = {nullptr};
    DWORD count = 1;
    for (auto [pipe, sink] : {std::pair{&native_->out, &out_}, std::pair{&native_->err, &err_}}) {
      if (pipe->start_read([&, s = sink](const char* data, DWORD n) { keep(*s, data, n); })) {
        handles[count] = pipe->event;
        pipes[count] = pipe;
        sinks[count++] = sink;
      }
    }
    const DWORD r = ::WaitForMultipleObjects(count, handles, FALSE, wait_ms(deadline));
    if (r > WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count) {
      std::string& sink = *sinks[r - WAIT_OBJECT_0];
      pipes[r - WAIT_OBJECT_0]->finish_read([&](const char* data, DWORD n) { keep(sink, data, n); });
    }
  }
  // What the program wrote before it ended is read; a background child it left holding the pipes is not
  // waited for beyond the grace time.
  drain_until(std::chrono::steady_clock::now() + kOutputGrace);
  close_pipes();
  return status_;
}

std::optional<ExitStatus> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0 || !native_) return std::nullopt;
  drain_until(std::chrono::steady_clock::now());
  const DWORD r = ::WaitForSingleObject(native_->process, 0);
  if (r == WAIT_OBJECT_0) {
    status_ = exit_status(native_->process, native_->killed);
    drain_until(std::chrono::steady_clock::now());
  } else if (r == WAIT_FAILED) {
    status_ = ExitStatus{};  // the handle no longer answers: nothing left to wait for
  }
  return status_;
}

void Child::kill() {
  if (pid_ <= 0 || status_ || !native_) return;
  // A program that has already ended keeps its own exit code; what it started and left in its job is
  // ended all the same.
  const bool running = ::WaitForSingleObject(native_->process, 0) == WAIT_TIMEOUT;
  if (running) native_->killed = true;
  if (native_->job) ::TerminateJobObject(native_->job, kKilledExitCode);
  if (running) ::TerminateProcess(native_->process, kKilledExitCode);
}

std::expected<Child, std::string> spawn(const Command& command) {
  auto prepared = prepare(command);
  if (!prepared) return std::unexpected(prepared.error());

  auto native = std::make_unique<Child::Native>();
  StdHandles std_handles;
  std_handles.in = open_null(GENERIC_READ);
  if (command.capture_output) {
    auto out = make_pipe(native->out);
    if (!out) return std::unexpected(out.error());
    std_handles.out = *out;
    auto err = make_pipe(native->err);
    if (!err) return std::unexpected(err.error());
    std_handles.err = *err;
  } else {
    std_handles.out = inheritable_std(STD_OUTPUT_HANDLE);
    std_handles.err = inheritable_std(STD_ERROR_HANDLE);
  }

  // Started suspended and put in its job before it runs, so that nothing it starts can escape the job.
  auto started = create(command, *prepared, std_handles, command.creation_flags | CREATE_SUSPENDED);
  if (!started) return std::unexpected(started.error());
  PROCESS_INFORMATION& info = started->info;
  native->process = info.hProcess;
  native->job = ::CreateJobObjectW(nullptr, nullptr);
  if (native->job && !::AssignProcessToJobObject(native->job, info.hProcess)) close_handle(native->job);
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);

  Child child;
  child.pid_ = static_cast<int>(info.dwProcessId);
  child.native_ = std::move(native);
  child.creation_flags_ = command.creation_flags;
  child.output_cap_ = command.output_cap;
  return child;
}

std::expected<void, std::string> spawn_detached(const Command& command) {
  auto prepared = prepare(command);
  if (!prepared) return std::unexpected(prepared.error());
  StdHandles std_handles;
  std_handles.in = open_null(GENERIC_READ);
  std_handles.out = open_null(GENERIC_WRITE);
  std_handles.err = open_null(GENERIC_WRITE);
  // Out of the job we may run in, so that the program outlives us even where that job ends with us; a job
  // that does not allow it keeps the program.
  const DWORD flags = command.creation_flags | CREATE_NEW_PROCESS_GROUP;
  auto started = create(command, *prepared, std_handles, flags | CREATE_BREAKAWAY_FROM_JOB);
  if (!started) started = create(command, *prepared, std_handles, flags);
  if (!started) return std::unexpected(started.error());
  ::CloseHandle(started->info.hThread);
  ::CloseHandle(started->info.hProcess);
  return {};
}

std::optional<std::filesystem::path> find_on_path(const std::string& program) {
  return lookup(program, environment_value("PATH"));
}

}  // namespace orvl::platform
