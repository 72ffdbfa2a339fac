// Running a render pass: its draws become prims, the prims are binned into 64 x 64 tiles, and the tiles
// are shared out among the device's threads. Only the tiles whose inputs differ from those that made the
// target's current pixels are shaded again: when a progress bar moves or a toast slides, the rest of the
// window keeps its pixels. A tile's inputs are how it starts, and in order the prims that touch it with
// their draws' pipelines and resources; a texture read near the fragment's own position (the blur chain)
// counts only where its texels changed, widened by how far the shader reads. A blit of a texture of the
// target's size and format is a copy of its texels.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "raster.hpp"

namespace orvl::wgpu::detail {

// ---- thread pool --------------------------------------------------------------------------------------

namespace {

// Long enough to span the set-up of the next pass and the submission between frames' passes, short
// enough that an idle device's workers are asleep at once to the eye.
constexpr auto kSpin = std::chrono::microseconds(300);

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until `done` holds or kSpin has passed; whether it holds.
template <class F>
bool spin_until(bool spin, F done) {
  if (!spin) return done();
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      cpu_relax();
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

}  // namespace

// With more threads than processors a spinning thread would hold a processor that a working one
// waits for (two processors, eight threads: 28 -> 32 ms a frame), so then they sleep at once.
ThreadPool::ThreadPool(uint32_t workers)
    : shares_(std::make_unique<Share[]>(workers + 1)), spin_(workers + 1 <= usable_cpus()) {
  for (uint32_t i = 0; i < workers; ++i) threads_.emplace_back([this, i] { run(i + 1); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    generation_.fetch_add(1);  // ends the spin of a worker that is still awake
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::run(uint32_t worker) {
  uint64_t seen = 0;
  for (;;) {
    const std::function<void(uint32_t, uint32_t)>* job;
    spin_until(spin_, [&] { return generation_.load(std::memory_order_relaxed) != seen; });
    {
      std::unique_lock lock(mutex_);
      if (!stop_ && generation_.load() == seen) {
        ++sleeping_;
        wake_.wait(lock, [&] { return stop_ || generation_.load() != seen; });
        --sleeping_;
      }
      if (stop_) return;
      seen = generation_.load();
      // A worker that wakes only after the caller has finished the job finds it withdrawn; were it to
      // keep the old count it could run indices of the next job with a stale function.
      if (!job_) continue;
      job = job_;
      active_.fetch_add(1);
    }
    work(worker, *job);
    // Lowered before the lock so that a spinning caller sees it; the notification under the lock so
    // that a caller that has gone to sleep cannot miss it.
    if (active_.fetch_sub(1) == 1) {
      std::lock_guard lock(mutex_);
      done_.notify_all();
    }
  }
}

void ThreadPool::parallel_for(uint32_t count, const std::function<void(uint32_t, uint32_t)>& fn) {
  if (threads_.empty() || count <= 1) {
    for (uint32_t i = 0; i < count; ++i) fn(i, 0);
    return;
  }
  bool sleeping;
  {
    std::lock_guard lock(mutex_);
    job_ = &fn;
    const uint32_t n = size();
    for (uint32_t w = 0; w < n; ++w) {
      shares_[w].next.store(uint32_t(uint64_t(count) * w / n), std::memory_order_relaxed);
      shares_[w].end = uint32_t(uint64_t(count) * (w + 1) / n);
    }
    generation_.fetch_add(1);
    sleeping = sleeping_ > 0;
  }
  if (sleeping) wake_.notify_all();
  work(0, fn);
  spin_until(spin_, [&] { return active_.load() == 0; });
  std::unique_lock lock(mutex_);
  // Workers that woke late find no index left and leave at once; wait until none is inside the job.
  // A worker joins only under the lock, so none can join between this wait and the withdrawal.
  done_.wait(lock, [&] { return active_.load() == 0; });
  job_ = nullptr;
}

// A thread's own share first, then what is left of the others', one index at a time, so that a thread
// that comes late or not at all leaves nothing undone and the threads finish within a tile of each other.
void ThreadPool::work(uint32_t worker, const std::function<void(uint32_t, uint32_t)>& fn) {
  const uint32_t n = size();
  for (uint32_t k = 0; k < n; ++k) {
    Share& share = shares_[(worker + k) % n];
    for (uint32_t i; (i = share.next.fetch_add(1)) < share.end;) fn(i, worker);
  }
}

// What one pool thread keeps between passes: its tile's pixels.
struct TileWorker {
  std::shared_ptr<TileBuffer> buffer = make_tile_buffer();
};

// ---- tiles of a texture -------------------------------------------------------------------------------

uint32_t TextureState::tiles_x() const { return (desc.size.width + kTileW - 1) / kTileW; }
uint32_t TextureState::tiles_y() const { return (desc.size.height + kTileH - 1) / kTileH; }

void TextureState::mark_changed(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t tx = tiles_x();
  // Until now every tile counted as changed at the version before this one.
  if (tile_changed.empty()) tile_changed.assign(std::size_t(tx) * tiles_y(), version - 1);
  for (uint32_t by = y0 / kTileH; by <= (y1 - 1) / kTileH; ++by)
    for (uint32_t bx = x0 / kTileW; bx <= (x1 - 1) / kTileW; ++bx) tile_changed[std::size_t(by) * tx + bx] = version;
}

TargetInfo target_info(TextureState& texture, TextureFormat f) {
  return {&texture, f, texture.desc.size.width, texture.desc.size.height, f == TextureFormat::R8Unorm ? 1u : 4u,
          f == TextureFormat::BGRA8Unorm || f == TextureFormat::BGRA8UnormSrgb, is_srgb(f)};
}

namespace {

// True when a texel that pixels [x0, x1) x [y0, y1) of a width x height target could read from `read`
// (its version then being `since`) has changed since.
bool near_texels_changed(const NearRead& read, uint64_t since, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         uint32_t width, uint32_t height) {
  const TextureState& t = *read.texture;
  if (t.version == since) return false;
  if (t.version < since || t.tile_changed.empty()) return true;
  const float sx = float(t.desc.size.width) / float(width), sy = float(t.desc.size.height) / float(height);
  // Pixel centres mapped onto the texture, less the half texel of a bilinear read, widened by the reach
  // and by one texel more on each side for rounding.
  auto lo = [&](int32_t p, float s, uint32_t n) {
    const float v = std::floor((float(p) + 0.5f) * s - 0.5f - read.reach) - 1.0f;
    return static_cast<uint32_t>(std::clamp(v, 0.0f, float(n - 1)));
  };
  auto hi = [&](int32_t p, float s, uint32_t n) {
    const float v = std::floor((float(p) - 0.5f) * s - 0.5f + read.reach) + 2.0f;
    return static_cast<uint32_t>(std::clamp(v, 0.0f, float(n - 1)));
  };
  const uint32_t tx0 = lo(x0, sx, t.desc.size.width) / kTileW, tx1 = hi(x1, sx, t.desc.size.width) / kTileW;
  const uint32_t ty0 = lo(y0, sy, t.desc.size.height) / kTileH, ty1 = hi(y1, sy, t.desc.size.height) / kTileH;
  const uint32_t tiles_x = t.tiles_x();
  for (uint32_t by = ty0; by <= ty1; ++by)
    for (uint32_t bx = tx0; bx <= tx1; ++bx)
      if (t.tile_changed[std::size_t(by) * tiles_x + bx] > since) return true;
  return false;
}

bool same_prim(const PassScratch& a, const Prim& p, const PassScratch& b, const Prim& q) {
  if (p.rect != q.rect || p.x0 != q.x0 || p.y0 != q.y0 || p.x1 != q.x1 || p.y1 != q.y1 || p.rx != q.rx ||
      p.ry != q.ry)
    return false;
  if (!p.rect && (p.ea != q.ea || p.eb != q.eb || p.ec != q.ec || p.ebias != q.ebias)) return false;
  const uint32_t n = a.draws[p.draw].varyings;
  return std::memcmp(a.planes.data() + p.plane, b.planes.data() + q.plane, sizeof(Vec4f) * 3 * n) == 0;
}

bool same_key(const DrawKey& a, const DrawKey& b) {
  return a.bytes == b.bytes && a.near.has_value() == b.near.has_value();
}

// For each draw of `now`, the draw of `before` with the same key, or -1. Draws are matched in order,
// allowing a few to have been added or removed in between.
void match_draws(const PassShading& now, const PassShading& before, std::vector<int32_t>& match) {
  constexpr int32_t kSearch = 8;
  match.assign(now.keys.size(), -1);
  int32_t offset = 0;
  const int32_t old_count = static_cast<int32_t>(before.keys.size());
  for (int32_t d = 0; d < static_cast<int32_t>(now.keys.size()); ++d) {
    for (int32_t step = 0; step <= 2 * kSearch; ++step) {
      const int32_t delta = step % 2 ? (step + 1) / 2 : -(step / 2);
      const int32_t o = d + offset + delta;
      if (o < 0 || o >= old_count || !same_key(now.keys[d], before.keys[o])) continue;
      match[d] = o;
      offset = o - d;
      break;
    }
  }
}

// Whether tile `tile` would come out as it is: same start, and the same prims of the same draws in the
// same order, over texels that did not change. `old` holds the prims that made the pixels: before's, or
// now's own when the pass took them over from before (then they are the same prims, binned the same).
bool tile_unchanged(const PassShading& now, const PassShading& before, const PassScratch& old,
                    const std::vector<int32_t>& match, uint32_t tile, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    uint32_t width, uint32_t height) {
  const std::span<const uint32_t> nb = now.scratch.bin(tile), ob = old.bin(tile);
  if (nb.size() != ob.size()) return false;
  if (now.copy && near_texels_changed(*now.copy, before.copy->version, x0, y0, x1, y1, width, height)) return false;
  uint32_t checked_draw = UINT32_MAX;
  for (std::size_t k = 0; k < nb.size(); ++k) {
    const Prim& p = now.scratch.prims[nb[k]];
    const Prim& q = old.prims[ob[k]];
    if (match[p.draw] != static_cast<int32_t>(q.draw) || !same_prim(now.scratch, p, old, q)) return false;
    if (p.draw == checked_draw) continue;
    checked_draw = p.draw;
    const DrawKey& key = now.keys[p.draw];
    if (key.near && near_texels_changed(*key.near, before.keys[q.draw].near->version, std::max(x0, p.x0),
                                        std::max(y0, p.y0), std::min(x1, p.x1), std::min(y1, p.y1), width, height))
      return false;
  }
  return true;
}

// The first draw as a copy: a blit (an entry that returns its texture's texel at its own position, with
// every channel replaced) of a texture of the target's size and 8-bit four-channel linear format, whose
// prims cover every pixel of the target.
const TextureState* copy_source(const PassRecord& pass, const PassScratch& s, uint32_t width, uint32_t height) {
  if (pass.draws.empty() || pass.load_op != LoadOp::Clear) return nullptr;
  const DrawCommand& d = pass.draws[0];
  const RenderPipelineState& p = *d.pipeline;
  if (!p.fragment->copies_texture || p.blend || p.write_mask != ColorWrite::All) return nullptr;
  const BindGroupState* group = d.groups[1].get();
  if (!group) return nullptr;
  const TextureViewState* view = nullptr;
  for (const BoundEntry& e : group->entries)
    if (e.binding == 0 && e.view) view = e.view.get();
  if (!view || view->texture.get() == pass.target->texture.get()) return nullptr;
  const TextureState& t = *view->texture;
  const TextureFormat f = pass.target->format;
  if (view->format != f || is_srgb(f) || bytes_per_texel(f) != 4 || t.desc.size.width != width ||
      t.desc.size.height != height)
    return nullptr;
  // Convex prims: one covers the target when the centres of its four corner pixels lie inside it.
  for (const Prim& prim : s.prims) {
    if (prim.draw != 0) break;
    if (prim.x0 != 0 || prim.y0 != 0 || prim.x1 != int32_t(width) || prim.y1 != int32_t(height)) continue;
    if (prim.rect) return &t;
    bool all = true;
    for (const int64_t px : {int64_t(kSub / 2), int64_t(width - 1) * kSub + kSub / 2})
      for (const int64_t py : {int64_t(kSub / 2), int64_t(height - 1) * kSub + kSub / 2})
        for (int e = 0; e < 3; ++e) all = all && prim.ea[e] * px + prim.eb[e] * py + prim.ec[e] >= prim.ebias[e];
    if (all) return &t;
  }
  return nullptr;
}

// Whether a draw matched by its key to one of the target's previous pass would make the same prims: the
// same geometry over a texture read near of the same version (a vertex stage could read it too).
bool same_geometry(const DrawKey& now, const DrawKey& before) {
  if (now.geometry != before.geometry) return false;
  return !now.near || now.near->version == before.near->version;
}

// Appends the prims (and their planes) of draw `from` of `before` to `s` as draw `to`'s. A draw's prims
// and planes lie in order, its planes in one run (with those of prims a scissor removed among them).
void copy_prims(const PassScratch& before, uint32_t from, PassScratch& s, uint32_t to) {
  const uint32_t b = before.first_prim[from], e = before.first_prim[from + 1];
  if (b == e) return;
  const uint32_t planes_begin = before.prims[b].plane;
  const uint32_t planes_end = before.prims[e - 1].plane + 3 * before.draws[from].varyings;
  const auto shift = static_cast<uint32_t>(s.planes.size()) - planes_begin;  // wraps as unsigned, as it should
  s.planes.insert(s.planes.end(), before.planes.begin() + planes_begin, before.planes.begin() + planes_end);
  const std::size_t first = s.prims.size();
  s.prims.insert(s.prims.end(), before.prims.begin() + b, before.prims.begin() + e);
  for (std::size_t k = first; k < s.prims.size(); ++k) {
    s.prims[k].draw = to;
    s.prims[k].plane += shift;
  }
}

// Keeps only the prims of draws [from, end) that reach into the scissor rectangle, cut to it.
void apply_scissor(PassScratch& s, std::size_t from, const ScissorRect& r) {
  if (!r.set) return;
  const int32_t sx0 = int32_t(r.x), sy0 = int32_t(r.y), sx1 = int32_t(r.x + r.width), sy1 = int32_t(r.y + r.height);
  std::size_t out = from;
  for (std::size_t i = from; i < s.prims.size(); ++i) {
    Prim p = s.prims[i];
    p.x0 = std::max(p.x0, sx0), p.y0 = std::max(p.y0, sy0), p.x1 = std::min(p.x1, sx1), p.y1 = std::min(p.y1, sy1);
    if (p.x0 < p.x1 && p.y0 < p.y1) s.prims[out++] = p;
  }
  s.prims.resize(out);
}

// Bins the prims of `s` into its tiles, leaving out the copy's (draw 0's) when `copy`: in two sweeps,
// counting each tile's prims, then placing them after the counts' running sum. The first notes each
// prim's tiles, so that the second need not reach into the prims again.
void bin_prims(PassScratch& s, bool copy, uint32_t tiles_x, uint32_t tiles) {
  struct TileSpan {
    uint16_t x0, y0, x1, y1;  // inclusive; x0 > x1 for none
  };
  // Thread-locals are named through references: a worker naming one would reach its own.
  thread_local std::vector<TileSpan> spans_scratch;
  thread_local std::vector<uint32_t> cursor_scratch;
  std::vector<TileSpan>& spans = spans_scratch;
  std::vector<uint32_t>& cursor = cursor_scratch;
  spans.resize(s.prims.size());
  s.bin_start.assign(tiles + 1, 0);
  for (uint32_t i = 0; i < s.prims.size(); ++i) {
    const Prim& p = s.prims[i];
    if (copy && p.draw == 0) {  // the copy is the tiles' start
      spans[i] = {1, 0, 0, 0};
      continue;
    }
    const TileSpan r{uint16_t(p.x0 / kTileW), uint16_t(p.y0 / kTileH), uint16_t((p.x1 - 1) / kTileW),
                     uint16_t((p.y1 - 1) / kTileH)};
    spans[i] = r;
    for (uint32_t by = r.y0; by <= r.y1; ++by)
      for (uint32_t bx = r.x0; bx <= r.x1; ++bx) ++s.bin_start[by * tiles_x + bx + 1];
  }
  for (uint32_t i = 0; i < tiles; ++i) s.bin_start[i + 1] += s.bin_start[i];
  s.bin_prims.resize(s.bin_start[tiles]);
  cursor.assign(s.bin_start.begin(), s.bin_start.end() - 1);
  for (uint32_t i = 0; i < s.prims.size(); ++i) {
    const TileSpan r = spans[i];
    for (uint32_t by = r.y0; by <= r.y1; ++by)
      for (uint32_t bx = r.x0; bx <= r.x1; ++bx) s.bin_prims[cursor[by * tiles_x + bx]++] = i;
  }
}

// The pass's begin and, with the command log on, its draws.
void log_pass(DeviceState& device, const PassRecord& pass, const TargetInfo& t, bool reuse) {
  LogBeginPass begin;
  begin.label = pass.label;
  begin.target = t.texture->label;
  begin.width = t.width;
  begin.height = t.height;
  begin.load_op = pass.load_op;
  begin.clear_value = pass.clear_value;
  begin.reused = reuse;
  device.append_log(std::move(begin));
  if (!device.logging) return;
  for (const DrawCommand& d : pass.draws) {
    LogDraw entry{d.pipeline->label, d.vertex_count, d.instance_count, d.first_vertex, d.first_instance, {}, {}};
    for (uint32_t g = 0; g < d.pipeline->layout->groups.size(); ++g)
      entry.bind_groups.push_back(d.groups[g] ? d.groups[g]->label : std::string());
    for (uint32_t b = 0; b < d.pipeline->buffers.size(); ++b)
      entry.vertex_buffers.push_back(d.vertex_buffers[b].buffer ? d.vertex_buffers[b].buffer->label : std::string());
    device.append_log(std::move(entry));
  }
}

// The record the pass fills, emptied, with its pass key and draw keys. It becomes the target's, and the
// target's old one the next pass's.
PassShading& start_record(TextureState& tex, const PassRecord& pass) {
  std::unique_ptr<PassShading>& spare = tex.next_shading;
  if (!spare) spare = std::make_unique<PassShading>();
  PassShading& now = *spare;
  PassScratch& s = now.scratch;
  s.draws.clear();
  s.prims.clear();
  s.planes.clear();
  now.pass_key.clear();
  pass_key(pass, now.pass_key);
  now.keys.resize(pass.draws.size());
  for (uint32_t i = 0; i < pass.draws.size(); ++i) draw_key(pass.draws[i], now.keys[i]);
  return now;
}

// The draws' prims and planes. Every draw the one in its place before, with the same geometry: the prims
// and planes are before's exactly, so they are taken over rather than copied (at 2160 x 1360 the copy
// was a quarter of a millisecond of each frame's scene pass, with every other thread waiting); true then.
// Before's own are not read again: the tiles are then compared with the prims taken over, which are the
// same. Otherwise a draw matched to one of before's with the same geometry has its prims copied, and
// the others are built.
bool make_prims(PassShading& now, PassShading* before, const std::vector<int32_t>& match, const PassRecord& pass,
                const TargetInfo& t) {
  PassScratch& s = now.scratch;
  bool taken = before && before->keys.size() == pass.draws.size() &&
               before->scratch.first_prim.size() == pass.draws.size() + 1;
  for (uint32_t i = 0; taken && i < pass.draws.size(); ++i)
    taken = match[i] == static_cast<int32_t>(i) && same_geometry(now.keys[i], before->keys[i]);
  s.first_prim.clear();
  if (taken) {
    PassScratch& old = before->scratch;
    std::swap(s.prims, old.prims);
    std::swap(s.planes, old.planes);
    s.first_prim = old.first_prim;
    for (const DrawCommand& d : pass.draws) s.draws.push_back(make_draw_setup(d));
    return true;
  }
  for (uint32_t i = 0; i < pass.draws.size(); ++i) {
    const DrawCommand& d = pass.draws[i];
    s.draws.push_back(make_draw_setup(d));
    s.first_prim.push_back(static_cast<uint32_t>(s.prims.size()));
    if (before && match[i] >= 0 && same_geometry(now.keys[i], before->keys[match[i]])) {
      copy_prims(before->scratch, static_cast<uint32_t>(match[i]), s, i);
      continue;
    }
    const std::size_t first = s.prims.size();
    build_draw(s, i, d, t.width, t.height);
    apply_scissor(s, first, d.scissor);
  }
  s.first_prim.push_back(static_cast<uint32_t>(s.prims.size()));
  return false;
}

// The prims into the tiles. Taken-over prims binned the same way as before (the copy, if any, left out of
// the bins as before) give before's bins; they are taken over too.
void make_bins(PassShading& now, PassShading* before, std::size_t before_tiles, bool prims_taken, uint32_t tiles_x,
               uint32_t tiles) {
  PassScratch& s = now.scratch;
  if (prims_taken && before_tiles == tiles && before->copy.has_value() == now.copy.has_value()) {
    std::swap(s.bin_start, before->scratch.bin_start);
    std::swap(s.bin_prims, before->scratch.bin_prims);
    return;
  }
  bin_prims(s, now.copy.has_value(), tiles_x, tiles);
}

// Whether the tiles can be compared with what made the target's pixels (whose record had before_tiles
// tiles): the whole pass starts the same way.
bool comparable(const PassShading& now, const PassShading* before, std::size_t before_tiles, bool keeps_record,
                uint32_t tiles) {
  return keeps_record && before && before->pass_key == now.pass_key && before_tiles == tiles &&
         before->copy.has_value() == now.copy.has_value() &&
         (!now.copy || (before->copy->serial == now.copy->serial && same_key(before->keys[0], now.keys[0])));
}

// The order the tiles are dealt in: those that draw something first, the empty ones (a clear, or the copy
// alone) after them, each kind in rows. The threads' runs are cut from this order, so what is dealt last
// is cheap and the threads finish together. Behind the blur chain's panels a few tiles are costly and the
// rest empty; a costly tile dealt last had the other thread wait up to 80 us.
void deal_tiles(const PassScratch& s, uint32_t tiles, std::vector<uint32_t>& order) {
  order.resize(tiles);
  uint32_t drawn = 0;
  for (uint32_t i = 0; i < tiles; ++i) drawn += !s.bin(i).empty();
  for (uint32_t i = 0, a = 0, b = drawn; i < tiles; ++i) order[s.bin(i).empty() ? b++ : a++] = i;
}

// Nothing drawn over the copy: the tile's texels as the copy's are, a row written only where it differs;
// true when one did.
bool copy_tile(TextureState& tex, const TextureState& copy, std::size_t texel, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1) {
  const std::size_t row_len = std::size_t(x1 - x0) * texel;
  auto offset = [&](const TextureState& of, int32_t y) { return std::size_t(y) * of.row_bytes + x0 * texel; };
  bool changed = false;
  for (int32_t y = y0; y < y1; ++y) {
    if (y + kRowsAhead < y1) {
      prefetch_bytes(tex.data.data() + offset(tex, y + kRowsAhead), row_len);
      prefetch_bytes(copy.data.data() + offset(copy, y + kRowsAhead), row_len);
    }
    changed |= write_row(tex.data.data() + offset(tex, y), copy.data.data() + offset(copy, y), row_len);
  }
  return changed;
}

// A new version of the target when a tile changed, with the tiles that did.
void note_changes(TextureState& tex, const std::vector<uint8_t>& changed, uint32_t tiles_x, const TargetInfo& t) {
  if (std::find(changed.begin(), changed.end(), 1) == changed.end()) return;
  ++tex.version;
  for (uint32_t i = 0; i < changed.size(); ++i) {
    if (!changed[i]) continue;
    const uint32_t x0 = (i % tiles_x) * kTileW, y0 = (i / tiles_x) * kTileH;
    tex.mark_changed(x0, y0, std::min<uint32_t>(x0 + kTileW, t.width), std::min<uint32_t>(y0 + kTileH, t.height));
  }
}

}  // namespace

void execute_pass(DeviceState& device, const PassRecord& pass, bool reuse) {
  TextureState& tex = *pass.target->texture;
  const TargetInfo t = target_info(tex, pass.target->format);
  log_pass(device, pass, t, reuse);
  const uint32_t tiles_x = (t.width + kTileW - 1) / kTileW, tiles_y = (t.height + kTileH - 1) / kTileH;
  const uint32_t tiles = tiles_x * tiles_y;
  if (reuse) {
    device.append_log(LogEndPass{tiles, 0});
    return;
  }

  PassShading& now = start_record(tex, pass);
  PassScratch& s = now.scratch;
  // What made the target's pixels, if a pass recorded it: draws matched to its draws by their keys.
  PassShading* const before = tex.shading.get();
  // Thread-locals are named through references: a worker naming one would reach its own.
  thread_local std::vector<int32_t> match_scratch;
  std::vector<int32_t>& match = match_scratch;
  if (before) match_draws(now, *before, match);
  const bool prims_taken = make_prims(now, before, match, pass, t);
  const TextureState* copy = copy_source(pass, s, t.width, t.height);
  now.copy.reset();
  if (copy) now.copy = NearRead{copy, copy->serial, copy->version, 0};
  // Counted before the bins may be taken over from it.
  const std::size_t before_tiles = before ? before->scratch.tiles() : 0;
  make_bins(now, before, before_tiles, prims_taken, tiles_x, tiles);

  const bool keeps_record = pass.load_op == LoadOp::Clear && pass.store_op == StoreOp::Store;
  const bool compare = comparable(now, before, before_tiles, keeps_record, tiles);
  const PassScratch& old_prims = prims_taken || !before ? s : before->scratch;

  if (device.tile_workers.size() < device.pool->size()) {
    device.tile_workers.resize(device.pool->size());
    for (auto& w : device.tile_workers)
      if (!w) w = std::make_shared<TileWorker>();
  }
  const TargetInfo source = copy ? target_info(*const_cast<TextureState*>(copy), pass.target->format) : TargetInfo{};
  const TileStart start{copy ? &source : nullptr};
  thread_local std::vector<uint8_t> changed_scratch, shaded_scratch;
  thread_local std::vector<uint32_t> order_scratch;
  std::vector<uint8_t>& changed = changed_scratch;
  std::vector<uint8_t>& shaded = shaded_scratch;
  std::vector<uint32_t>& order = order_scratch;
  changed.assign(tiles, 0);
  shaded.assign(tiles, 0);
  deal_tiles(s, tiles, order);
  device.pool->parallel_for(tiles, [&](uint32_t index, uint32_t worker) {
    const uint32_t tile = order[index];
    const int32_t x0 = int32_t(tile % tiles_x) * kTileW, y0 = int32_t(tile / tiles_x) * kTileH;
    const int32_t x1 = std::min<int32_t>(x0 + kTileW, int32_t(t.width));
    const int32_t y1 = std::min<int32_t>(y0 + kTileH, int32_t(t.height));
    if (compare && tile_unchanged(now, *before, old_prims, match, tile, x0, y0, x1, y1, t.width, t.height)) return;
    shaded[tile] = 1;
    if (copy && s.bin(tile).empty()) {
      changed[tile] = copy_tile(tex, *copy, t.channels, x0, y0, x1, y1);
      return;
    }
    changed[tile] = shade_tile(s, t, pass, start, tile, tiles_x, s.bin(tile), *device.tile_workers[worker]->buffer);
  });

  note_changes(tex, changed, tiles_x, t);
  if (keeps_record) {
    std::swap(tex.shading, tex.next_shading);
  } else {
    tex.shading.reset();
  }
  device.append_log(LogEndPass{tiles, uint32_t(std::count(shaded.begin(), shaded.end(), 1))});
}

}  // namespace orvl::wgpu::detail
