#pragma once
// A fresh LOCALAPPDATA per test, a loopback server, and the worker's message channel.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "orvl/testing/loopback_server.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/testing/temp_dir.hpp"
#include "common/protocol.hpp"

namespace orvl::catalog::testing {

inline std::string pattern(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7 + seed * 17) & 0xff);
  return s;
}

inline std::optional<std::string> slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class CatalogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [tx, rx] = make_channel<WorkerMessage>();
    tx_ = std::move(tx);
    rx_ = std::move(rx);
  }
  // Every message sent so far.
  std::vector<WorkerMessage> drain() {
    std::vector<WorkerMessage> out;
    while (auto m = rx_.try_recv()) out.push_back(std::move(*m));
    return out;
  }

  // The files under `dir` whose names end in ".downloading".
  std::vector<std::filesystem::path> leftovers(const std::filesystem::path& dir) const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it)
      if (it->path().extension() == ".downloading") out.push_back(it->path());
    return out;
  }

  const orvl::testing::TempDir temp_{"orvl-catalog"};
  const std::filesystem::path root_ = temp_.path();
  // Changes to the environment, put back after the test; LOCALAPPDATA points into the private folder.
  orvl::testing::ScopedEnv env_{"LOCALAPPDATA", root_.string()};
  MessageSender tx_;
  MessageReceiver rx_;
  orvl::testing::LoopbackServer server_;
};

}  // namespace orvl::catalog::testing
