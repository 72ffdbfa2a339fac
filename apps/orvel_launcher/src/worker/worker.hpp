#pragma once
// The worker thread: every slow or blocking piece of work (network transfers, installs, builds, adb) runs
// here, one job at a time and each to its end, so the UI thread never waits. Jobs arrive over one channel
// and news goes back over another; nothing else is shared. While no job is waiting the worker polls the
// phone about every 3 seconds.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "catalog/download_core.hpp"
#include "common/protocol.hpp"

namespace orvl::worker {

// An idle turn sleeps this long before looking for a job again.
inline constexpr std::chrono::milliseconds kIdleSleep{50};
// An idle turn polls the phone once this many whole seconds have passed since the previous idle poll.
inline constexpr std::chrono::seconds kIdlePollInterval{3};

// What the worker takes from its surroundings. The product leaves everything at its default; tests inject
// a clock and a sleep (so poll timing is seen without waiting), the download host and short time limits.
struct WorkerOptions {
  std::function<std::chrono::steady_clock::time_point()> now;  // empty: the monotonic clock
  std::function<void(std::chrono::milliseconds)> sleep;        // empty: the thread sleeps
  std::function<std::filesystem::path()> locate_adb;           // empty: the Android SDK look-up
  std::string download_host;                                   // empty: the maker's download host
  catalog::NetLimits limits;                                   // for every download and the catalog fetch
  std::function<void(std::chrono::milliseconds)> install_pause;  // empty: install pauses sleep
};

// Performs one job to its end on the calling thread and sends its messages (a closed channel is ignored).
// An install or launch always ends in one JobResult, also when its code throws; the other kinds report
// through their own messages or not at all.
void run_job(const std::filesystem::path& adb, const MessageSender& messages, WorkerJob job,
             const WorkerOptions& options = {});

// The loop's state: the adb path found once, and when the last idle poll started.
class Worker {
 public:
  // Finds adb. The first idle turn polls at once.
  Worker(JobReceiver jobs, MessageSender messages, WorkerOptions options = {});

  // One turn: runs the next job when there is one (true), else, when the previous idle poll started at
  // least kIdlePollInterval ago, polls the phone, then sleeps kIdleSleep (false). A job channel whose UI
  // end is gone counts as empty.
  bool turn();

  const std::filesystem::path& adb_path() const { return adb_; }

 private:
  std::chrono::steady_clock::time_point now() const;

  JobReceiver jobs_;
  MessageSender messages_;
  WorkerOptions options_;
  std::filesystem::path adb_;
  std::chrono::steady_clock::time_point last_poll_;
};

// Turns until `stop` is requested; the product never requests it.
void worker_loop(JobReceiver jobs, MessageSender messages, WorkerOptions options = {}, std::stop_token stop = {});

// The UI thread's ends of the two channels.
struct WorkerChannels {
  JobSender jobs;
  MessageReceiver messages;
};

// Creates both channels and starts the worker thread, which runs for the rest of the process and is never
// joined. Fails with "failed to spawn thread" when the system refuses a thread; the program then stops.
[[nodiscard]] std::expected<WorkerChannels, std::string> spawn_worker(WorkerOptions options = {});

}  // namespace orvl::worker
