#include "common/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/protocol.hpp"

using namespace std::chrono_literals;

TEST(Channel, ManySendersKeepEachSendersOrder) {
  auto [tx, rx] = orvl::make_channel<std::pair<int, int>>();
  constexpr int kSenders = 4, kEach = 20000;
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s) {
    threads.emplace_back([s, tx = tx] {
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(tx.send({s, i}));
    });
  }
  tx = orvl::Sender<std::pair<int, int>>();  // only the threads' copies remain
  std::vector<int> next(kSenders, 0);
  int received = 0;
  while (received < kSenders * kEach) {
    auto v = rx.recv(5s);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->second, next[v->first]++);
    ++received;
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(rx.disconnected());
  EXPECT_FALSE(rx.try_recv());
}

TEST(Channel, TimeoutsDisconnectsAndDroppedReceiver) {
  auto [tx, rx] = orvl::make_channel<std::string>();
  EXPECT_FALSE(rx.try_recv());
  EXPECT_FALSE(rx.recv(1ms));
  EXPECT_FALSE(rx.disconnected());
  ASSERT_TRUE(tx.send("queued"));
  {
    auto moved = std::move(tx);
    EXPECT_FALSE(rx.disconnected());
  }
  // Every sender gone: what was queued still arrives, then recv returns at once instead of waiting.
  EXPECT_TRUE(rx.disconnected());
  EXPECT_EQ(rx.recv(10s), "queued");
  EXPECT_FALSE(rx.recv(10s));

  auto [tx2, rx2] = orvl::make_channel<int>();
  { auto gone = std::move(rx2); }
  EXPECT_FALSE(tx2.send(1));
}

TEST(Channel, RecvWakesForALateSend) {
  auto [tx, rx] = orvl::make_channel<int>();
  std::thread late([tx = tx] {
    std::this_thread::sleep_for(20ms);
    tx.send(7);
  });
  EXPECT_EQ(rx.recv(30s), 7);
  late.join();
}

TEST(Protocol, KindsFollowVariantOrderAndReporterClamps) {
  EXPECT_EQ(orvl::job_kind(orvl::WorkerJob{orvl::job::SyncCatalog{}}), orvl::JobKind::SyncCatalog);
  EXPECT_EQ(orvl::job_kind(orvl::WorkerJob{orvl::job::PollDevices{}}), orvl::JobKind::PollDevices);
  EXPECT_EQ(orvl::job_kind(orvl::WorkerJob{orvl::job::FetchAppMedia{}}), orvl::JobKind::FetchAppMedia);
  static_assert(std::variant_size_v<orvl::WorkerJob> == 10);
  static_assert(std::variant_size_v<orvl::WorkerMessage> == 6);

  auto [tx, rx] = orvl::make_channel<orvl::WorkerMessage>();
  orvl::ProgressReporter reporter(tx, "dev.orvl.mirel");
  reporter.report("Step 2/4", 40);
  reporter.report("past the end", 250);
  auto first = rx.try_recv();
  ASSERT_TRUE(first && std::holds_alternative<orvl::msg::Progress>(*first));
  EXPECT_EQ(std::get<orvl::msg::Progress>(*first).app_id, "dev.orvl.mirel");
  EXPECT_EQ(std::get<orvl::msg::Progress>(*first).percent, 40);
  auto second = rx.try_recv();
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<orvl::msg::Progress>(*second).percent, 100);

  orvl::msg::JobResult failed{std::unexpected(std::string("boom")), "x", "Desktop", orvl::JobKind::LaunchPc};
  EXPECT_FALSE(failed.succeeded());
  EXPECT_EQ(failed.text(), "boom");
}
