// Time and peak memory of reading catalog bodies: a realistic catalog of 500 apps, and hostile bodies of
// 32 MiB (the body cap) built to make a reader keep as much as possible. Peak memory is the process's, so
// each input is measured on its own:
//   orvl_catalog_parse_bench --benchmark_filter=Hostile/zeros
// and the "peak_rss_MiB" counter read from that run ("parse_peak_MiB": how far the parse raised it above the
// program holding the body).

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <string>

#include "catalog/records_json.hpp"

namespace {

constexpr std::size_t kBodyCap = 32u << 20;

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

std::string realistic_catalog(std::size_t apps) {
  std::string s = "[";
  for (std::size_t i = 0; i < apps; ++i) {
    const std::string id = "dev.orvl.app" + std::to_string(i);
    s += std::string(i ? "," : "") + R"({"id":")" + id + R"(","name":"App number )" + std::to_string(i) +
         R"(","category":"Productivity","description":")" + std::string(300, 'd') +
         R"(","latest_version":"1.2.3","release_date":"2026-10-25","logo_url":"https://dl.orvl.dev/assets/)" + id +
         R"(-logo.png","thumbnail_url":"https://dl.orvl.dev/assets/)" + id + R"(-thumb.png","changelog":")" +
         std::string(200, 'c') + R"(","workspace_crate":null,"windows":{"url":"https://dl.orvl.dev/)" + id +
         R"(.exe","version":"1.2.3","size_bytes":18750000,"sha256":")" + std::string(64, 'a') +
         R"(","package_name":null},"android":{"url":"https://dl.orvl.dev/)" + id +
         R"(.apk","version":"1.2.3","size_bytes":8830000,"sha256":null,"package_name":")" + id + R"("}})";
  }
  return s + "]";
}

// One record whose unknown key holds as many tiny values as fit under the cap.
std::string hostile_zeros() {
  std::string s;
  s.reserve(kBodyCap + 16);  // the body alone, without the slack of a growing string
  s += R"([{"id":"a","name":"b","description":"c","latest_version":"d","release_date":"e","x":[0)";
  while (s.size() + 4 < kBodyCap) s += ",0";
  s += "]}]";
  return s;
}

// The shortest records the reader accepts, one after another up to the cap.
std::string hostile_records() {
  std::string s;
  s.reserve(kBodyCap + 16);
  s += "[";
  const std::string record = R"(["","","","","",""])";
  while (s.size() + record.size() + 2 < kBodyCap) s += (s.size() > 1 ? "," : "") + record;
  s += "]";
  return s;
}

// Deeply nested small objects inside an unknown key.
std::string hostile_objects() {
  std::string s;
  s.reserve(kBodyCap + 16);
  s += R"([{"id":"a","name":"b","description":"c","latest_version":"d","release_date":"e","x":[{})";
  while (s.size() + 8 < kBodyCap) s += R"(,{"k":0})";
  s += "]}]";
  return s;
}

void parse(benchmark::State& state, const std::string& body) {
  const double before = peak_rss_mib();
  std::size_t records = 0;
  bool ok = false;
  for (auto _ : state) {
    auto r = orvl::catalog::parse_app_record_list(body);
    ok = r.has_value();
    records = ok ? r->size() : 0;
    benchmark::DoNotOptimize(r);
  }
  state.counters["body_MiB"] = static_cast<double>(body.size()) / (1 << 20);
  state.counters["records"] = static_cast<double>(records);
  state.counters["accepted"] = ok;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  // What the parse added to the peak of the program holding the body.
  state.counters["parse_peak_MiB"] = peak_rss_mib() - before;
}

void register_all() {
  static const std::string realistic = realistic_catalog(500);
  benchmark::RegisterBenchmark("Realistic/500_apps", [](benchmark::State& s) { parse(s, realistic); })
      ->Unit(benchmark::kMillisecond);
  // Built on first use, so a filtered run only pays for (and measures the memory of) its own input.
  benchmark::RegisterBenchmark("Hostile/zeros", [](benchmark::State& s) {
    static const std::string body = hostile_zeros();
    parse(s, body);
  })->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("Hostile/tiny_records", [](benchmark::State& s) {
    static const std::string body = hostile_records();
    parse(s, body);
  })->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("Hostile/small_objects", [](benchmark::State& s) {
    static const std::string body = hostile_objects();
    parse(s, body);
  })->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
