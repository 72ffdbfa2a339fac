// Decoding speed of our JPEG, GIF and BMP decoders beside libjpeg-turbo, giflib and stb_image. Every decoder
// produces the whole RGBA (or, for giflib, indexed then expanded to RGBA) image into a fresh buffer, so the
// work compared is the same. Inputs are built at start-up from the peers' reference photograph at a few
// megapixels, two ways: "photo" mirror-tiles it at its own scale, so blocks carry a real photograph's detail
// and coefficient counts; "smooth" scales it up bilinearly, which leaves few non-zero coefficients.

#include <orvl_gpu/image/bmp.hpp>
#include <orvl_gpu/image/gif.hpp>
#include <orvl_gpu/image/jpeg.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <stb/stb_image.h>

#include "orvl/testing/fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A decoded test image: tightly packed 8-bit RGB rows, top row first, width*height*3 bytes.
struct Picture {
  int width = 0, height = 0;
  Bytes rgb;
};

// The reference photograph, a binary PPM.
Picture reference_photograph() {
  std::ifstream in(orvl::testing::testdata_dir() / "jpeg" / "testorig.ppm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  Picture src;
  in >> magic >> src.width >> src.height >> maxval;
  // Consumes the single whitespace byte that ends the header, so the read starts at the first
  // sample.
  in.get();
  src.rgb.resize(size_t(src.width) * size_t(src.height) * 3);
  in.read(reinterpret_cast<char*>(src.rgb.data()), static_cast<std::streamsize>(src.rgb.size()));
  // The magic and the stream state are checked only after the read, so a wrong magic or a short
  // file throws instead of returning a partly filled picture.
  if (magic != "P6" || !in) throw std::runtime_error("cannot read testorig.ppm");
  return src;
}

// The reference photograph scaled bilinearly to width x height.
Picture photograph(int width, int height) {
  const Picture reference = reference_photograph();
  const int w = reference.width, h = reference.height;
  const Bytes& src = reference.rgb;
  Picture p{width, height, Bytes(size_t(width) * size_t(height) * 3)};
  for (int y = 0; y < height; ++y) {
    // Maps the centre of output row y into source rows, clamped to the last row; e.g. h 149 and
    // height 1344 give sy = 0.5*149/1344, about 0.055, so y0 0, y1 1 and fy about 0.055.
    const float sy = std::min(float(h - 1), (float(y) + 0.5f) * float(h) / float(height));
    // y1 is clamped so the last source row blends with itself instead of reading past the image.
    const int y0 = int(sy), y1 = std::min(h - 1, y0 + 1);
    const float fy = sy - float(y0);
    for (int x = 0; x < width; ++x) {
      const float sx = std::min(float(w - 1), (float(x) + 0.5f) * float(w) / float(width));
      const int x0 = int(sx), x1 = std::min(w - 1, x0 + 1);
      const float fx = sx - float(x0);
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) { return float(src[(size_t(yy) * size_t(w) + size_t(xx)) * 3 + size_t(c)]); };
        // Blends horizontally on both source rows, then vertically between them.
        const float v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        p.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
    }
  }
  return p;
}

// The reference photograph mirror-tiled to width x height: every pixel is a pixel of the photograph, and
// the mirroring keeps tile edges from adding sharp seams a camera would not produce.
Picture tiled_photograph(int width, int height) {
  const Picture src = reference_photograph();
  Picture p{width, height, Bytes(size_t(width) * size_t(height) * 3)};
  // Reflects v into 0..n-1 with period 2n, repeating the edge pixel at each turn; e.g. n 227: v
  // 226 and v 227 both give 226, v 228 gives 225, and v 454 wraps to 0.
  auto mirror = [](int v, int n) {
    const int period = 2 * n;
    const int m = v % period;
    return m < n ? m : period - 1 - m;
  };
  for (int y = 0; y < height; ++y) {
    const int sy = mirror(y, src.height);
    for (int x = 0; x < width; ++x) {
      const int sx = mirror(x, src.width);
      std::memcpy(&p.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3],
                  &src.rgb[(size_t(sy) * size_t(src.width) + size_t(sx)) * 3], 3);
    }
  }
  return p;
}

struct JpegOptions {
  // 2 x 2 luma over 1 x 1 chroma is 4:2:0 sampling; 1 x 1 gives 4:4:4.
  int h_factor = 2, v_factor = 2;  // luma sampling factors (chroma is 1 x 1)
  bool grey = false;               // one component
  int restart_rows = 0;            // a restart marker every this many MCU rows; 0: none
};

Bytes encode_jpeg(const Picture& p, JpegOptions options) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(p.width);
  cinfo.image_height = JDIMENSION(p.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space and input_components, so both are set before it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  // jpeg_set_colorspace, like jpeg_set_defaults, rewrites every component's sampling factors, so
  // the chosen factors are stored only after both.
  if (options.grey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  cinfo.comp_info[0].h_samp_factor = options.h_factor;
  cinfo.comp_info[0].v_samp_factor = options.v_factor;
  // Counted in MCU rows; 1 puts a restart marker after every MCU row.
  cinfo.restart_in_rows = options.restart_rows;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // JSAMPROW is non-const, hence the cast; one scanline is passed per call until next_scanline
    // reaches the height.
    JSAMPROW row = const_cast<uint8_t*>(&p.rgb[size_t(cinfo.next_scanline) * size_t(p.width) * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest allocated out with malloc, so it is copied into the vector and then released
  // with free.
  Bytes file(out, out + size);
  free(out);
  return file;
}

// Declared ahead because encode_gif uses it before its definition below.
uint8_t index332(const uint8_t* c);

// giflib's output callback: appends the n bytes to the Bytes vector given to EGifOpen as user data
// and reports all n as written.
int append(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + n);
  return n;
}

// 3-3-2 colour quantisation: a 256-colour GIF of the photograph.
Bytes encode_gif(const Picture& p) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append, &error);
  std::vector<GifColorType> colors(256);
  // Entry i decodes the index332 bit layout: red from bits 7-5 scaled by 255/7, green from bits
  // 4-2 by 255/7, blue from bits 1-0 by 255/3; e.g. 204 gives 218, 109, 0.
  for (int i = 0; i < 256; ++i)
    colors[size_t(i)] = {GifByteType((i >> 5) * 255 / 7), GifByteType(((i >> 2) & 7) * 255 / 7), GifByteType((i & 3) * 255 / 3)};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  // One global colour map at 8 bits of colour resolution, background index 0; the image descriptor
  // passes no local map and no interlace, so decoders use this map on plain row order.
  EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr);
  std::vector<GifPixelType> row(size_t(p.width));
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      row[size_t(x)] = index332(&p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3]);
    }
    EGifPutLine(gif, row.data(), p.width);
  }
  // Closing flushes the last compressed data through append into out.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// Builds an uncompressed 24-bit bitmap: a 54-byte header (14-byte file header plus 40-byte info
// header) followed by bottom-up BGR rows, with no palette.
Bytes encode_bmp24(const Picture& p) {
  // Each row is padded to a multiple of 4 bytes; e.g. width 5 needs 15 bytes, (15 + 3) & ~3 = 16.
  const size_t stride = (size_t(p.width) * 3 + 3) & ~size_t{3};
  // Zero-filled, so header fields not written, such as compression, and all row padding stay 0.
  Bytes f(54 + stride * size_t(p.height), 0);
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i)); };
  f[0] = 'B';
  f[1] = 'M';
  // Little-endian header fields: 2 file size, 10 pixel data offset, 14 info header size, 18 width,
  // 22 height, 26 planes, 28 bits per pixel.
  put32(2, uint32_t(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(p.width));
  put32(22, uint32_t(p.height));
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < p.height; ++y) {
    // A positive height means rows are stored bottom-up, so picture row 0 goes to the last row in
    // the file.
    uint8_t* row = &f[54 + size_t(p.height - 1 - y) * stride];
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* c = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
      // Bitmaps store each pixel as blue, green, red.
      row[3 * x] = c[2];
      row[3 * x + 1] = c[1];
      row[3 * x + 2] = c[0];
    }
  }
  return f;
}

// The 3-3-2 palette index of a pixel, shared by the GIF and the 8-bit BMP.
uint8_t index332(const uint8_t* c) { return uint8_t((c[0] >> 5) << 5 | (c[1] >> 5) << 2 | (c[2] >> 6)); }

// An 8-bit palette bitmap of the photograph in the 3-3-2 palette.
Bytes encode_bmp8(const Picture& p) {
  // One palette index byte per pixel, rows padded to a multiple of 4 bytes.
  const size_t stride = (size_t(p.width) + 3) & ~size_t{3};
  // Pixel data follows the 54 header bytes and a 256-entry palette of 4 bytes each.
  const size_t offset = 54 + 256 * 4;
  Bytes f(offset + stride * size_t(p.height), 0);
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i)); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, uint32_t(f.size()));
  put32(10, uint32_t(offset));
  put32(14, 40);
  put32(18, uint32_t(p.width));
  put32(22, uint32_t(p.height));
  f[26] = 1;
  f[28] = 8;
  // Offset 46 is the count of palette colours used.
  put32(46, 256);
  // Palette entries are stored blue, green, red, then a zero byte, with the same colours as the
  // GIF map.
  for (int i = 0; i < 256; ++i) {
    f[54 + 4 * size_t(i)] = uint8_t((i & 3) * 255 / 3);
    f[54 + 4 * size_t(i) + 1] = uint8_t(((i >> 2) & 7) * 255 / 7);
    f[54 + 4 * size_t(i) + 2] = uint8_t((i >> 5) * 255 / 7);
  }
  for (int y = 0; y < p.height; ++y) {
    // Bottom-up like the 24-bit bitmap.
    uint8_t* row = &f[offset + size_t(p.height - 1 - y) * stride];
    for (int x = 0; x < p.width; ++x) row[x] = index332(&p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3]);
  }
  return f;
}

// Every encoded input, built once from two pictures of the same 2048 x 1344 size, so per-pixel
// rates compare across inputs.
struct Inputs {
  Bytes smooth420, smooth444, photo420, photo444, photo_grey, photo420_restart, gif, bmp24, bmp8;
  Inputs() {
    const Picture smooth = photograph(2048, 1344);  // 2.75 megapixels
    const Picture photo = tiled_photograph(2048, 1344);
    // Default options: 4:2:0, quality 90, no restart markers.
    smooth420 = encode_jpeg(smooth, {});
    smooth444 = encode_jpeg(smooth, {.h_factor = 1, .v_factor = 1});
    photo420 = encode_jpeg(photo, {});
    photo444 = encode_jpeg(photo, {.h_factor = 1, .v_factor = 1});
    // Greyscale with 1 x 1 sampling gives a single-component file.
    photo_grey = encode_jpeg(photo, {.h_factor = 1, .v_factor = 1, .grey = true});
    // With 2 x 2 luma sampling an MCU row covers 16 pixel rows, so 1344 rows give 84 MCU rows,
    // each ending in a restart marker but the last.
    photo420_restart = encode_jpeg(photo, {.restart_rows = 1});
    // The GIF and both bitmaps are built from the tiled photograph.
    gif = encode_gif(photo);
    bmp24 = encode_bmp24(photo);
    bmp8 = encode_bmp8(photo);
  }
};

// A function-local static: built once on its first call, after which every benchmark reads the
// same bytes.
const Inputs& inputs() {
  static const Inputs in;
  return in;
}

void set_pixels(benchmark::State& state, size_t pixels) {
  // kIsRate divides the value by elapsed seconds, giving megapixels per second; e.g. 2048 x 1344 =
  // 2,752,512 pixels over 100 iterations in one second reads about 275 MP/s.
  state.counters["MP/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Runs one of our decoders with default DecodeLimits on the same file each iteration; the pixel
// count comes from the decoded width and height.
template <auto Decode>
void decode_ours(benchmark::State& state, const Bytes& file) {
  size_t pixels = 0;
  for (auto _ : state) {
    auto image = Decode(file, orvl::image::DecodeLimits{});
    if (!image) state.SkipWithError("decode failed");
    pixels = size_t(image->width) * image->height;
    // Keeps the decoded pixels observable so the decode is not optimised away.
    benchmark::DoNotOptimize(image->pixels.data());
  }
  set_pixels(state, pixels);
}

// One instantiation per format, so each registered benchmark is a plain function of state and
// file.
void ours_jpeg(benchmark::State& state, const Bytes& file) { decode_ours<orvl::image::decode_jpeg>(state, file); }
void ours_gif(benchmark::State& state, const Bytes& file) { decode_ours<orvl::image::decode_gif>(state, file); }
void ours_bmp(benchmark::State& state, const Bytes& file) { decode_ours<orvl::image::decode_bmp>(state, file); }

// The whole decompressor lifetime sits inside the loop, so set-up and header parsing are timed as
// for every other decoder.
void libjpeg_turbo(benchmark::State& state, const Bytes& file) {
  size_t pixels = 0;
  for (auto _ : state) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // JCS_EXT_RGBA, a libjpeg-turbo extension, must be chosen after the header is read and before
    // decompression starts; it emits 4 bytes per pixel with opaque alpha.
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    // Output dimensions are known only after jpeg_start_decompress.
    std::vector<uint8_t> out(size_t(d.output_width) * d.output_height * 4);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = &out[size_t(d.output_scanline) * d.output_width * 4];
      jpeg_read_scanlines(&d, &row, 1);
    }
    pixels = size_t(d.output_width) * d.output_height;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  }
  set_pixels(state, pixels);
}

// Requesting 4 components makes stb_image return RGBA whatever the file holds; n still receives
// the file's own channel count. Used for the JPEG, GIF and both bitmap inputs.
void stb(benchmark::State& state, const Bytes& file) {
  size_t pixels = 0;
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    stbi_uc* image = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
    if (!image) state.SkipWithError("stb_image failed");
    pixels = size_t(w) * size_t(h);
    benchmark::DoNotOptimize(image);
    stbi_image_free(image);
  }
  set_pixels(state, pixels);
}

// Read cursor over an encoded GIF for giflib's input callback; a fresh one per iteration starts
// each decode at byte 0.
struct GifReader {
  const Bytes* data;
  size_t pos = 0;
};

int read_gif(GifFileType* gif, GifByteType* buf, int n) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  // Copies at most what remains, so near the end fewer than n bytes are returned, and zero once
  // the file is used up.
  const size_t take = std::min(size_t(n), r->data->size() - r->pos);
  std::memcpy(buf, r->data->data() + r->pos, take);
  r->pos += take;
  return int(take);
}

void giflib(benchmark::State& state, const Bytes& file) {
  size_t pixels = 0;
  for (auto _ : state) {
    GifReader reader{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, read_gif, &error);
    // DGifSlurp decodes every frame into SavedImages before the first is expanded.
    if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
    const SavedImage& first = gif->SavedImages[0];
    // encode_gif wrote only the screen-level map, so the first frame's indices are looked up
    // there.
    const ColorMapObject* map = gif->SColorMap;
    const size_t n = size_t(first.ImageDesc.Width) * size_t(first.ImageDesc.Height);
    std::vector<uint8_t> out(n * 4);
    for (size_t i = 0; i < n; ++i) {
      const GifColorType c = map->Colors[first.RasterBits[i]];
      out[4 * i] = c.Red;
      out[4 * i + 1] = c.Green;
      out[4 * i + 2] = c.Blue;
      // Alpha is always opaque so the output matches the RGBA buffers of the other decoders.
      out[4 * i + 3] = 255;
    }
    pixels = n;
    DGifCloseFile(gif, &error);
    benchmark::DoNotOptimize(out.data());
  }
  set_pixels(state, pixels);
}

// Registers our decoder, libjpeg-turbo and stb_image on one input under the same case name, so
// their rows sit together, reported in milliseconds.
#define ORVL_JPEG_TRIO(input)                                                                   \
  BENCHMARK_CAPTURE(ours_jpeg, input, inputs().input)->Unit(benchmark::kMillisecond);     \
  BENCHMARK_CAPTURE(libjpeg_turbo, input, inputs().input)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(stb, input, inputs().input)->Unit(benchmark::kMillisecond)
ORVL_JPEG_TRIO(smooth420);
ORVL_JPEG_TRIO(smooth444);
ORVL_JPEG_TRIO(photo420);
ORVL_JPEG_TRIO(photo444);
ORVL_JPEG_TRIO(photo_grey);
ORVL_JPEG_TRIO(photo420_restart);
// GIF is compared against giflib and stb_image.
BENCHMARK_CAPTURE(ours_gif, gif, inputs().gif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(giflib, gif, inputs().gif)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stb, gif, inputs().gif)->Unit(benchmark::kMillisecond);
// Bitmaps are compared against stb_image only.
BENCHMARK_CAPTURE(ours_bmp, bmp24, inputs().bmp24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stb, bmp24, inputs().bmp24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours_bmp, bmp8, inputs().bmp8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stb, bmp8, inputs().bmp8)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
