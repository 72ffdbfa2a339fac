// Inflate throughput (bytes of output per second): ours beside zlib and libdeflate on the same
// streams. Each call pays for the same output buffer: ours returns a fresh std::vector (allocated and
// zero-filled, which the PNG decoder then turns into the image without a copy), so each peer call
// allocates one too.
#include "image_png_inputs.hpp"

#include <orvl_gpu/image/inflate.hpp>

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Stream {
  std::string name;
  // The 2-byte zlib header and 4-byte Adler-32 trailer are removed.
  std::vector<uint8_t> deflate;  // raw, no zlib framing
  size_t size = 0;               // decoded size
};

std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& data, int level) {
  z_stream z{};
  // Window bits -15 give a raw deflate stream with a 32 KiB window and no zlib header or trailer,
  // the same form as the PNG streams.
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is an upper bound, so a single Z_FINISH call completes the stream.
  std::vector<uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Repetitive word text from a fixed seed, cut to exactly size bytes, so each run compresses
// identical data.
std::vector<uint8_t> text_like(size_t size) {
  static const char* words[] = {"launcher ", "catalog ", "install ", "the ", "of ", "window ", "frame ", "pixel ",
                                "{\"id\": ", "\"version\": ", "1.2.3", ",\n", "phone ", "device ", "and "};
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < size) s += words[rng() % 15];
  s.resize(size);
  return {s.begin(), s.end()};
}

std::vector<Stream> streams() {
  std::vector<Stream> out;
  for (const auto& png : orvl::bench::bench_pngs()) {
    const auto z = orvl::bench::png_zlib_stream(png.file);
    // Strips the 2-byte zlib header and 4-byte Adler-32 trailer to leave raw deflate.
    Stream s{"png_" + png.name, std::vector<uint8_t>(z.begin() + 2, z.end() - 4), 0};
    // Our inflate is run once to learn the decoded size every decoder is then expected to produce.
    s.size = orvl::image::inflate(s.deflate, 0)->size();
    out.push_back(std::move(s));
  }
  // 4 << 20 is 4,194,304 bytes, compressed at three levels.
  const auto text = text_like(4 << 20);
  for (int level : {1, 6, 9}) out.push_back({"text_4MiB_level" + std::to_string(level), raw_deflate(text, level), text.size()});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Static, so the streams outlive the registered lambdas, which hold each one by reference.
  static const auto all = streams();
  for (const Stream& s : all) {
    benchmark::RegisterBenchmark(("inflate/" + s.name + "/orvl").c_str(), [&s](benchmark::State& st) {
      for (auto _ : st) {
        auto out = orvl::image::inflate(s.deflate, s.size);
        if (!out || out->size() != s.size) st.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
      }
      // Counts output bytes, so the reported rate is decoded bytes per second.
      st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size));
    });
    benchmark::RegisterBenchmark(("inflate/" + s.name + "/zlib").c_str(), [&s](benchmark::State& st) {
      for (auto _ : st) {
        std::vector<uint8_t> out(s.size);
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(s.deflate.data());
        z.avail_in = static_cast<uInt>(s.deflate.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // out holds exactly the decoded size, so one Z_FINISH call must reach Z_STREAM_END; any
        // other result is a failure.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) st.SkipWithError("decode failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
      }
      st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size));
    });
    benchmark::RegisterBenchmark(("inflate/" + s.name + "/libdeflate").c_str(), [&s](benchmark::State& st) {
      // The decompressor is allocated once, outside the timed loop.
      libdeflate_decompressor* d = libdeflate_alloc_decompressor();
      for (auto _ : st) {
        std::vector<uint8_t> out(s.size);
        // With a null actual-size pointer, libdeflate succeeds only when the output exactly fills
        // out.
        if (libdeflate_deflate_decompress(d, s.deflate.data(), s.deflate.size(), out.data(), out.size(), nullptr) !=
            LIBDEFLATE_SUCCESS)
          st.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
      }
      libdeflate_free_decompressor(d);
      st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size));
    });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
