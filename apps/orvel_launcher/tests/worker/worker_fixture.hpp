#pragma once
// The worker driven through its two channels: a loopback server standing in for the catalog endpoint and
// the download host, the fake adb, a private LOCALAPPDATA, and a clock that moves only when the worker
// sleeps (or the test moves it).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "orvl/testing/fake_adb.hpp"
#include "orvl/testing/loopback_server.hpp"
#include "common/protocol.hpp"
#include "worker/worker.hpp"

namespace orvl::worker::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const char* kind_name(const WorkerMessage& m) {
  static const char* names[] = {"Catalog", "Devices", "FrameImage", "AppMedia", "Progress", "JobResult"};
  return names[m.index()];
}

// The message kinds in order, without the Progress reports (their number depends on chunking).
inline std::vector<std::string> kinds(const std::vector<WorkerMessage>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages)
    if (!std::holds_alternative<msg::Progress>(m)) out.emplace_back(kind_name(m));
  return out;
}

inline std::vector<msg::JobResult> results(const std::vector<WorkerMessage>& messages) {
  std::vector<msg::JobResult> out;
  for (const auto& m : messages)
    if (const auto* r = std::get_if<msg::JobResult>(&m)) out.push_back(*r);
  return out;
}

class WorkerFixture : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override {
    adb_.set_env("LOCALAPPDATA", local().string());
    fs::create_directories(local());
    server_.routes().Get("/apps", [this](const httplib::Request&, httplib::Response& res) {
      res.status = catalog_status_;
      res.set_content(catalog_body_, "application/json");
    });
    server_.routes().Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string name = req.matches[1];
      for (const auto& [path, body] : files_) {
        if (path == name) {
          res.set_content(body, "application/octet-stream");
          return;
        }
      }
      res.status = 404;
    });
    server_.start();

    auto [job_tx, job_rx] = make_channel<WorkerJob>();
    auto [msg_tx, msg_rx] = make_channel<WorkerMessage>();
    job_tx_ = std::move(job_tx);
    job_rx_ = std::move(job_rx);
    msg_tx_ = std::move(msg_tx);
    msg_rx_ = std::move(msg_rx);

    options_.now = [this] { return clock_; };
    options_.sleep = [this](std::chrono::milliseconds d) {
      clock_ += d;
      ++sleeps_;
    };
    options_.download_host = server_.url("/files");
    options_.limits.catalog_timeout = 2s;
    options_.limits.picture_timeout = 2s;
    options_.limits.artifact_stall = 2s;
    options_.install_pause = [this](std::chrono::milliseconds d) { pauses_.push_back(d); };
  }

  fs::path local() const { return adb_.dir() / "local"; }
  std::string file_url(const std::string& name) const { return server_.url("/files/" + name); }
  void serve_file(std::string name, std::string body) { files_.emplace_back(std::move(name), std::move(body)); }

  // The worker over the fixture's channels (it takes the job receiver: make one per test).
  Worker make_worker() { return Worker(std::move(job_rx_), msg_tx_, options_); }

  void send(WorkerJob job) { ASSERT_TRUE(job_tx_.send(std::move(job))); }

  std::vector<WorkerMessage> drain() {
    std::vector<WorkerMessage> out;
    while (auto m = msg_rx_.try_recv()) out.push_back(std::move(*m));
    return out;
  }

  // Seconds on the fixture's clock since the test started.
  double seconds() const { return std::chrono::duration<double>(clock_ - start_).count(); }

  fakes::FakeAdb adb_;
  orvl::testing::LoopbackServer server_;
  int catalog_status_ = 200;
  std::string catalog_body_ = "[]";
  std::vector<std::pair<std::string, std::string>> files_;

  JobSender job_tx_;
  JobReceiver job_rx_;
  MessageSender msg_tx_;
  MessageReceiver msg_rx_;

  // An arbitrary start far from the clock's epoch, so "ten seconds before the start" is a valid time.
  const Clock::time_point start_ = Clock::time_point{} + std::chrono::hours(1000) + 123ms;
  Clock::time_point clock_ = start_;
  int sleeps_ = 0;
  std::vector<std::chrono::milliseconds> pauses_;
  WorkerOptions options_;
};

}  // namespace orvl::worker::testing
