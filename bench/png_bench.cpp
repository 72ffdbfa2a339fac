// PNG decoding to RGBA8 (pixels per second): ours beside libpng (simplified API), libspng and
// stb_image on the same files.
#include "image_png_inputs.hpp"

#include <orvl_gpu/image/png.hpp>

#include <benchmark/benchmark.h>
#include <spng.h>
#include <stb/stb_image.h>

namespace {

using orvl::bench::NamedPng;

}  // namespace

int main(int argc, char** argv) {
  // Static, so each file outlives the lambdas that hold it by reference while the benchmarks run.
  static const auto all = orvl::bench::bench_pngs();
  for (const NamedPng& p : all) {
    // A probe decode supplies the pixel count; a file our decoder rejects gets no benchmark for
    // any decoder.
    const auto probe = orvl::image::decode_png(p.file);
    if (!probe) continue;
    const int64_t pixels = int64_t{probe->width} * probe->height;
    benchmark::RegisterBenchmark(("png/" + p.name + "/orvl").c_str(), [&p, pixels](benchmark::State& st) {
      for (auto _ : st) {
        auto img = orvl::image::decode_png(p.file);
        if (!img) st.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img);
      }
      // Items are pixels, so the reported rate is pixels per second.
      st.SetItemsProcessed(st.iterations() * pixels);
    });
    benchmark::RegisterBenchmark(("png/" + p.name + "/libpng").c_str(), [&p, pixels](benchmark::State& st) {
      for (auto _ : st) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // The header is read first; setting the format to RGBA before PNG_IMAGE_SIZE sizes the
        // buffer at 4 bytes per pixel.
        if (!png_image_begin_read_from_memory(&image, p.file.data(), p.file.size())) st.SkipWithError("begin failed");
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
        // No background colour and row stride 0 for packed rows.
        if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) st.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
      }
      st.SetItemsProcessed(st.iterations() * pixels);
    });
    benchmark::RegisterBenchmark(("png/" + p.name + "/libspng").c_str(), [&p, pixels](benchmark::State& st) {
      for (auto _ : st) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, p.file.data(), p.file.size());
        size_t size = 0;
        // The RGBA8 output size comes from the parsed header.
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        std::vector<uint8_t> out(size);
        // SPNG_DECODE_TRNS applies any tRNS transparency to alpha, as the other decoders do.
        if (spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
          st.SkipWithError("decode failed");
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(out.data());
      }
      st.SetItemsProcessed(st.iterations() * pixels);
    });
    benchmark::RegisterBenchmark(("png/" + p.name + "/stb_image").c_str(), [&p, pixels](benchmark::State& st) {
      for (auto _ : st) {
        int w = 0, h = 0, n = 0;
        // Requesting 4 components forces RGBA output.
        stbi_uc* out = stbi_load_from_memory(p.file.data(), static_cast<int>(p.file.size()), &w, &h, &n, 4);
        if (!out) st.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
        stbi_image_free(out);
      }
      st.SetItemsProcessed(st.iterations() * pixels);
    });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
