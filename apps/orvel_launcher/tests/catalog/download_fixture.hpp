#pragma once
// The downloads' tests' server and helpers, shared by the tests of every system and those of POSIX alone.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "catalog/download.hpp"
#include "catalog_fixture.hpp"
#include "orvl/platform/sha256.hpp"

namespace orvl::catalog::download_testing {


using namespace std::chrono_literals;
using testing::CatalogFixture;
using testing::pattern;
using testing::slurp;
using testing::spit;

inline const std::string& payload() {
  static const std::string bytes = pattern(2'097'152);
  return bytes;
}

inline std::string hex_digest(const std::string& bytes) {
  return platform::to_hex(platform::sha256(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

inline std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class DownloadTest : public CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    auto& r = server_.routes();
    r.Get("/payload", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload(), "application/octet-stream");
    });
    r.Get("/payload-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= payload().size()) {
          sink.done();
          return true;
        }
        return sink.write(payload().data() + offset, std::min<std::size_t>(10'000, payload().size() - offset));
      });
    });
    r.Get("/small", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload().substr(0, 40'000), "application/octet-stream");
    });
    r.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    r.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100'000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;  // hang up after the first part
                                 return sink.write(payload().data(), 30'000);
                               });
    });
    r.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100'000, "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                   server_.hold(30s);
                                   return false;
                                 }
                                 return sink.write(payload().data(), 20'000);
                               });
    });
    // Steady but slow: 60,000 bytes over about three seconds, never silent for long.
    r.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(60'000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(50ms);
                                 return sink.write(payload().data() + offset, std::min<std::size_t>(1000, 60'000 - offset));
                               });
    });
    r.Get("/no-content", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // A redirect that cannot be followed, with a small error page as its body.
    r.Get("/moved-nowhere", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_content("<p>moved</p>", "text/html");
    });
    r.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/payload", 302);
    });
    r.Get("/partial-content", [](const httplib::Request&, httplib::Response& res) {
      res.status = 206;
      res.set_content(payload().substr(0, 1000), "application/octet-stream");
    });
    // Announces 1000 bytes, then streams on (chunked framing carries the real length).
    r.Get("/longer", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Length", "1000");
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 200'000) {
          sink.done();
          return true;
        }
        return sink.write(payload().data() + offset, 10'000);
      });
    });
    // Announces a petabyte: more than any disk the tests run on has free.
    r.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(std::size_t{1} << 50, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return sink.write(payload().data() + offset % 100'000, 10'000);
                               });
    });
    // Never silent for long, but far slower than any floor: 100 bytes every 50 ms.
    r.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100'000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(50ms);
                                 return sink.write(payload().data() + offset, 100);
                               });
    });
    // A body that never ends, with no announced size.
    r.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
        return sink.write(payload().data() + offset % 100'000, 10'000);
      });
    });
    server_.start();
    dest_ = root_ / "Orvel" / "apps" / "dev.orvl.test" / "dev.orvl.test.exe";
  }

  ProgressReporter reporter() { return ProgressReporter(tx_, "dev.orvl.test"); }

  std::vector<msg::Progress> progress() {
    std::vector<msg::Progress> out;
    for (auto& m : drain()) {
      auto* p = std::get_if<msg::Progress>(&m);
      EXPECT_NE(p, nullptr);
      if (p) out.push_back(*p);
    }
    return out;
  }

  // Short enough that the stall case ends quickly, long enough that a busy machine (tests run in
  // parallel on two cores) never makes a healthy loopback transfer look stalled.
  NetLimits quick() {
    NetLimits l;
    l.artifact_stall = 2s;
    l.picture_timeout = 2s;
    return l;
  }

  std::filesystem::path dest_;
};

}  // namespace orvl::catalog::download_testing
