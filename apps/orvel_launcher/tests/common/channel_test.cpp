/*
 * Exercises the channel: make_channel returns a sender and receiver pair, senders can be copied
 * into threads, and the receiver reports disconnection once every sender is gone, but only after
 * queued items have been read. Sending fails once the receiver is dropped. The protocol's
 * job-to-kind mapping is checked against the job variant. ProgressReporter is checked for tagging
 * messages with its app id and clamping percentages at 100.
 */
#include "common/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/protocol.hpp"

using namespace std::chrono_literals;

TEST(Channel, ManySendersKeepEachSendersOrder) {
  auto [tx, rx] = orvl::make_channel<std::pair<int, int>>();
  // 4 senders times 20000 gives 80000 messages, enough for the threads to interleave.
  constexpr int kSenders = 4, kEach = 20000;
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s) {
    threads.emplace_back([s, tx = tx] {
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(tx.send({s, i}));
    });
  }
  // Replacing tx drops the main thread's sender, so the channel can disconnect once the threads
  // end.
  tx = orvl::Sender<std::pair<int, int>>();  // only the threads' copies remain
  std::vector<int> next(kSenders, 0);
  int received = 0;
  while (received < kSenders * kEach) {
    auto v = rx.recv(5s);
    ASSERT_TRUE(v);
    // Only per-sender order is promised: next[s] expects 0, 1, 2… from sender s, whatever the
    // interleaving between senders.
    EXPECT_EQ(v->second, next[v->first]++);
    ++received;
  }
  for (auto& t : threads) t.join();
  // After join, every thread's copy is destroyed, so the channel reads as disconnected and empty.
  EXPECT_TRUE(rx.disconnected());
  EXPECT_FALSE(rx.try_recv());
}

TEST(Channel, TimeoutsDisconnectsAndDroppedReceiver) {
  auto [tx, rx] = orvl::make_channel<std::string>();
  EXPECT_FALSE(rx.try_recv());
  // While a sender exists, recv waits out its timeout and returns empty.
  EXPECT_FALSE(rx.recv(1ms));
  EXPECT_FALSE(rx.disconnected());
  ASSERT_TRUE(tx.send("queued"));
  {
    // The moved-from tx does not count as a sender, so once `moved` leaves scope, none remain.
    auto moved = std::move(tx);
    EXPECT_FALSE(rx.disconnected());
  }
  // Every sender gone: what was queued still arrives, then recv returns at once instead of waiting.
  EXPECT_TRUE(rx.disconnected());
  EXPECT_EQ(rx.recv(10s), "queued");
  // Returns at once rather than after 10 seconds, because no sender remains.
  EXPECT_FALSE(rx.recv(10s));

  auto [tx2, rx2] = orvl::make_channel<int>();
  { auto gone = std::move(rx2); }
  // With the receiver dropped, send reports failure instead of queueing.
  EXPECT_FALSE(tx2.send(1));
}

TEST(Channel, RecvWakesForALateSend) {
  auto [tx, rx] = orvl::make_channel<int>();
  std::thread late([tx = tx] {
    // The sleep lets recv block first, so the test shows it wakes when the value arrives.
    std::this_thread::sleep_for(20ms);
    tx.send(7);
  });
  EXPECT_EQ(rx.recv(30s), 7);
  late.join();
}

// A result's kind is read off the job it answers; a job list and a kind list that drift apart would file
// one job's result under another's kind.
TEST(Protocol, EveryJobHasTheKindOfItsName) {
  using orvl::JobKind;
  namespace job = orvl::job;
  const std::pair<orvl::WorkerJob, JobKind> cases[] = {
      {job::SyncCatalog{}, JobKind::SyncCatalog},         {job::InstallPc{}, JobKind::InstallPc},
      {job::InstallPhone{}, JobKind::InstallPhone},       {job::LaunchPc{}, JobKind::LaunchPc},
      {job::LaunchPhone{}, JobKind::LaunchPhone},         {job::KeyEvent{}, JobKind::KeyEvent},
      {job::ToggleRotation{}, JobKind::ToggleRotation},   {job::FetchDeviceFrame{}, JobKind::FetchDeviceFrame},
      {job::FetchAppMedia{}, JobKind::FetchAppMedia},     {job::PollDevices{}, JobKind::PollDevices},
  };
  // Ties the row count to the variant's size, so a job added without a row fails to compile.
  static_assert(std::size(cases) == std::variant_size_v<orvl::WorkerJob>, "a row for every job");
  for (const auto& [job, kind] : cases) EXPECT_EQ(orvl::job_kind(job), kind) << job.index();
}

TEST(Protocol, ProgressCarriesTheAppIdAndNeverPassesAHundred) {
  auto [tx, rx] = orvl::make_channel<orvl::WorkerMessage>();
  const orvl::ProgressReporter reporter(tx, "dev.orvl.mirel");
  // 101 and 250 are clamped to 100, while values up to 100 pass unchanged.
  for (const auto& [sent, shown] : {std::pair{0u, 0}, {40u, 40}, {100u, 100}, {101u, 100}, {250u, 100}}) {
    reporter.report("Step 2/4", sent);
    // try_recv does not wait, so report must already have queued its message.
    const auto message = rx.try_recv();
    ASSERT_TRUE(message && std::holds_alternative<orvl::msg::Progress>(*message)) << sent;
    const auto& progress = std::get<orvl::msg::Progress>(*message);
    EXPECT_EQ(progress.app_id, "dev.orvl.mirel");
    EXPECT_EQ(progress.text, "Step 2/4");
    EXPECT_EQ(progress.percent, shown) << sent;
  }
  // Each report sent exactly one message.
  EXPECT_FALSE(rx.try_recv());
}
