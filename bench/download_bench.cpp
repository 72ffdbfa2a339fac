// 100 MB over loopback into a file: our artifact download (16 KiB pieces, progress after each, SHA-256,
// flush to disk, rename into place) against the curl program writing the same body with -o.
//
// Run: build/bench/orvl_download_bench

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "catalog/download.hpp"
#include "orvl/testing/loopback_server.hpp"
#include "orvl/testing/temp_dir.hpp"
#include "orvl/platform/process.hpp"
#include "orvl/platform/sha256.hpp"

namespace {

// Times downloading a 100 MiB body from a local HTTP server three ways: the launcher's artifact
// download with a digest check, the same download without one, and the curl program. One shared
// fixture holds the body, its SHA-256 and the server, and is built on first use. The body is built
// before any timed loop starts, so generating and hashing it is never measured.
constexpr std::size_t kSize = 100u << 20;

struct Fixture {
  std::string body;
  std::string digest;
  orvl::testing::TempDir dir{"orvl-bench"};
  orvl::testing::LoopbackServer server;

  Fixture() : body(kSize, '\0') {
    // Each byte is derived from its index, so the body is not uniform and its digest is the same
    // on every run.
    for (std::size_t i = 0; i < kSize; ++i) body[i] = static_cast<char>((i * 2654435761u) >> 24);
    digest = orvl::platform::to_hex(orvl::platform::sha256(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()), body.size())));
    server.routes().Get("/payload.bin", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Each call hands over at most 1 MiB from the offset httplib asks
                                 // for, so the body goes out in many writes.
                                 return sink.write(body.data() + offset, std::min<std::size_t>(length, 1u << 20));
                               });
    });
    server.start();
  }
};

Fixture& fixture() {
  // A function-local static, so all three benchmarks share one body and one server.
  static Fixture f;
  return f;
}

void BM_OrvlDownloadWithDigest(benchmark::State& state) {
  Fixture& f = fixture();
  auto [tx, rx] = orvl::make_channel<orvl::WorkerMessage>();
  const auto dest = f.dir / "ours.exe";
  for (auto _ : state) {
    auto ok = orvl::catalog::download_app_payload(f.server.url("/payload.bin"), dest,
                                                  orvl::ProgressReporter(tx, "bench"), f.digest);
    if (!ok) state.SkipWithError(ok.error().c_str());
    // Progress reports are drained every iteration so the channel does not keep every report from
    // every run.
    while (rx.try_recv()) {
    }
  }
  // With the byte count set, the benchmark library also reports throughput next to the time.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}
// Real time is used because the work happens on the server thread and in I/O, which the main
// thread's CPU time does not count.
BENCHMARK(BM_OrvlDownloadWithDigest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OrvlDownloadNoDigest(benchmark::State& state) {
  Fixture& f = fixture();
  auto [tx, rx] = orvl::make_channel<orvl::WorkerMessage>();
  const auto dest = f.dir / "ours.exe";
  for (auto _ : state) {
    auto ok = orvl::catalog::download_app_payload(f.server.url("/payload.bin"), dest,
                                                  orvl::ProgressReporter(tx, "bench"), std::nullopt);
    if (!ok) state.SkipWithError(ok.error().c_str());
    while (rx.try_recv()) {
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}
BENCHMARK(BM_OrvlDownloadNoDigest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CurlProgramOutputFile(benchmark::State& state) {
  Fixture& f = fixture();
  const auto dest = f.dir / "curl.exe";
  orvl::platform::Command cmd;
  cmd.program = "curl";
  // -f makes an HTTP error status count as a failure. Every run overwrites the same destination
  // file.
  cmd.args = {"-s", "-f", "-o", dest.string(), f.server.url("/payload.bin")};
  for (auto _ : state) {
    auto out = orvl::platform::run(cmd);
    if (!out || !out->status.success()) state.SkipWithError("curl failed (is the curl program installed?)");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}
BENCHMARK(BM_CurlProgramOutputFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
