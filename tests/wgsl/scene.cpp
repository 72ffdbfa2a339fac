/*
 * Turns a Scene into JSON with its byte payloads in base64, and replays the same scene on a CPU
 * device. CpuScene's constructor uploads textures, makes targets, shares one image bind group per
 * image name and makes each draw's instance buffer once. frame() then runs the passes in order,
 * set_instances changes a draw's bytes between frames, and picture() reads back the output. Both
 * paths take the last target as the output, so a scene needs at least one target.
 */
#include "scene.hpp"

namespace orvl::wgsl {

std::string base64(std::span<const uint8_t> in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters per started group of three bytes: 4 bytes reserve (4+2)/3*4 = 8.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Only whole triples are encoded here; with 5 bytes the loop runs once, leaves i = 3, and the
  // two-byte branch below writes three characters and one '='.
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    out += t[v >> 18], out += t[(v >> 12) & 63], out += t[(v >> 6) & 63], out += t[v & 63];
  }
  if (i + 1 == in.size()) {
    const uint32_t v = uint32_t(in[i]) << 16;
    out += t[v >> 18], out += t[(v >> 12) & 63], out += "==";
  } else if (i + 2 == in.size()) {
    const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
    out += t[v >> 18], out += t[(v >> 12) & 63], out += t[(v >> 6) & 63], out += '=';
  }
  return out;
}

nlohmann::ordered_json scene_json(const Scene& p) {
  nlohmann::ordered_json j;
  j["name"] = p.name;
  // Four zero bytes are one transparent RGBA8 texel, matching the default 1 x 1 icon size.
  const std::vector<uint8_t> blank(4, 0);
  j["icon_atlas"] = {{"width", p.icon_w}, {"height", p.icon_h}, {"data", base64(p.icon_atlas.empty() ? blank : p.icon_atlas)}};
  j["textures"] = nlohmann::ordered_json::array();
  for (const auto& t : p.textures)
    j["textures"].push_back({{"name", t.name}, {"width", t.width}, {"height", t.height},
                             {"format", std::string(wg::format_name(t.format))}, {"data", base64(t.data)}});
  j["targets"] = nlohmann::ordered_json::array();
  for (const auto& t : p.targets) j["targets"].push_back({{"name", t.name}, {"width", t.width}, {"height", t.height}});
  j["passes"] = nlohmann::ordered_json::array();
  for (const auto& pass : p.passes) {
    nlohmann::ordered_json pj;
    pj["target"] = pass.target;
    pj["clear"] = {pass.clear.r, pass.clear.g, pass.clear.b, pass.clear.a};
    pj["draws"] = nlohmann::ordered_json::array();
    for (const auto& d : pass.draws)
      pj["draws"].push_back({{"pipeline", d.pipeline}, {"instances", base64(d.instances)},
                             {"instance_count", d.instance_count}, {"vertex_count", d.vertex_count}, {"image", d.image},
                             {"scissor", d.scissor ? nlohmann::ordered_json(*d.scissor) : nlohmann::ordered_json()}});
    j["passes"].push_back(pj);
  }
  // The picture size is the last target's size.
  j["width"] = p.targets.back().width;
  j["height"] = p.targets.back().height;
  return j;
}

CpuScene::CpuScene(const Scene& scene, uint32_t threads) : gpu_(wg::TextureFormat::RGBA8Unorm, threads) {
  if (!scene.icon_atlas.empty()) gpu_.set_icon_atlas(scene.icon_w, scene.icon_h, scene.icon_atlas);
  for (const auto& t : scene.textures) textures_[t.name] = gpu_.upload(t.width, t.height, t.format, t.data, t.name);
  // Targets go in after textures, so a target replaces a texture of the same name.
  for (const auto& t : scene.targets) textures_[t.name] = gpu_.make_target(t.width, t.height, t.name);
  out_ = scene.targets.back().name;
  // Keyed by image name, so draws naming the same image share one bind group.
  std::map<std::string, wg::BindGroup> groups;
  for (const auto& pass : scene.passes) {
    // at() throws if the pass names no texture or target.
    Pass p{textures_.at(pass.target), pass.clear, {}};
    for (const auto& d : pass.draws) {
      wg::BindGroup g;
      if (!d.image.empty()) {
        auto it = groups.find(d.image);
        if (it == groups.end()) it = groups.emplace(d.image, gpu_.image_group(textures_.at(d.image), d.image)).first;
        g = it->second;
      }
      p.draws.push_back({d.pipeline, d.instances, d.instance_count, d.vertex_count, g, d.scissor});
      // Made once, as the real implementation's side of the benchmark makes its buffers.
      if (!d.instances.empty()) p.draws.back().buffer = gpu_.instance_buffer(d.instances.size());
    }
    passes_.push_back(std::move(p));
  }
}

void CpuScene::frame(double clear_nudge) {
  for (size_t i = 0; i < passes_.size(); ++i) {
    wg::Color clear = passes_[i].clear;
    // Only the red channel is nudged.
    clear.r += clear_nudge;
    gpu_.pass(passes_[i].target, clear, passes_[i].draws);
  }
}

void CpuScene::set_instances(std::size_t pass, std::size_t draw, std::vector<uint8_t> bytes) {
  shader::testing::Draw& d = passes_.at(pass).draws.at(draw);
  // A new buffer is made only when none exists or the bytes outgrow it; empty bytes keep the old
  // buffer.
  if (!bytes.empty() && (!d.buffer || bytes.size() > d.buffer.size())) d.buffer = gpu_.instance_buffer(bytes.size());
  d.instances = std::move(bytes);
}

// Reads back the target recorded as out_ in the constructor.
std::vector<uint8_t> CpuScene::picture() const { return textures_.at(out_).read_back(); }

}  // namespace orvl::wgsl
