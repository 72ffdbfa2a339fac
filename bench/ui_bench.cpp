// Building and ending one frame of the toolkit: 50 catalog cards (panel, banner, overflow button with its
// tooltip, icon tile, name, version chip, subtitle, wrapped description, three action buttons, a progress
// bar) inside the page's scroll area, about 600 widgets and 300 texts, from warm caches. Beside it, the same
// cards in Dear ImGui (NewFrame, widgets, Render), with a window tall enough that it culls nothing either.
// The fair pair: ImGui's Render() builds every glyph's vertices, so the toolkit's frame is also measured
// together with what the renderer does on the CPU before the GPU sees anything (gathering the instance
// arrays and the glyph pass turning texts into glyph quads), in the launcher's window and in one as tall as
// ImGui's, where every card is visible.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "orvel_ui/ui.hpp"
#include "orvel_ui/widgets.hpp"
#include "orvl_gpu/render/frame_plan.hpp"
#include "orvl_gpu/render/glyph_pass.hpp"

#include <imgui.h>

namespace {

using namespace orvl;
using namespace orvl::ui;

constexpr int kCards = 50;

struct Card {
  std::string name, version, category, description;
};

std::vector<Card> make_cards() {
  std::vector<Card> cards;
  for (int i = 0; i < kCards; ++i)
    cards.push_back({"Application " + std::to_string(i), "v1." + std::to_string(i % 7) + ".0",
                     i % 2 ? "Utility" : "Productivity",
                     "A small desktop tool number " + std::to_string(i) +
                         " that syncs your notes, renders previews and keeps a history of every change you make."});
  return cards;
}

IconAtlas blank_atlas() {
  IconAtlas atlas;
  for (uint32_t i = 0; i < kIconCount; ++i) atlas.uvs[i] = icon_cell_uv(i);
  return atlas;
}

// One card the way the catalog screen draws it; returns the number of widgets and texts it made.
void build_card(Ui& u, const Card& c, int index, float x, float y, float w, int& widgets, int& texts) {
  const float s = u.scale;
  const Theme& t = u.theme;
  draw_panel(u, {x, y, w, 272 * s}, t.radius_lg * s, t.panel);
  push_clip(u, {x + 1, y + 1, w - 2, 108 * s});
  draw_rect(u, {x + 1, y + 1, w - 2, 108 * s}, {Fill::linear(0.35f, with_alpha(t.control, 0.9f)), t.surface, t.radius_lg * s, {}, 0, 0});
  pop_clip(u);
  draw_rect(u, {x + 1, y + 73 * s, w - 2, 36 * s}, {Fill::linear(1.5708f, with_alpha(t.panel, 0.95f)), {}, 0, {}, 0, 0});
  draw_rect(u, {x, y + 109 * s, w, 1}, {Fill::solid(), with_alpha(t.border, 0.7f), 0, {}, 0, 0});
  const float right = x + w - 18 * s;
  const Rect m{right - 30 * s, y + 12 * s, 30 * s, 30 * s};
  const std::string menu_id = "app_menu_btn_" + std::to_string(index);
  const float h = animate(u, menu_id, 0, is_hovered(u, m) ? 1.0f : 0.0f, 14);
  draw_rect(u, m, {Fill::solid(), blend(t.bg, t.control, h), 7 * s, with_alpha(t.border, 0.8f), 1, 0});
  for (int d = -1; d <= 1; ++d)
    draw_rect(u, {m.x + m.w / 2 + static_cast<float>(d) * 4.2f * s - 1.3f * s, m.y + m.h / 2 - 1.3f * s, 2.6f * s, 2.6f * s},
              {Fill::solid(), t.text_dim, 1.3f * s, {}, 0, 0});
  tooltip(u, menu_id, m, "More options (Re-download, Uninstall)");
  const float base = y + 109 * s;
  draw_rect(u, {x + 18 * s, base - 25.3f * s, 46 * s, 46 * s}, {Fill::solid(), t.control, 10 * s, t.border, 1, 0});
  draw_icon(u, {x + 29 * s, base - 14.3f * s, 24 * s, 24 * s}, icon::kFolder, t.text);
  const float nx = x + 78 * s;
  const float e = nx + draw_ellipsized(u, nx, base + 6 * s, c.name, {t.text, 16.5f, 600}, right - nx);
  const TextStyle chip_style{t.text, 11.5f, 400, FontFamily::FiraMono};
  const float tw = measure_text(u, c.version, chip_style);
  draw_rect(u, {e + 10 * s, base + 8 * s, tw + 14 * s, 19 * s}, {Fill::solid(), with_alpha(t.control, 0.85f), 5 * s, t.border, 1, 0});
  draw_text(u, e + 17 * s, base + 10.5f * s, c.version, chip_style);
  const float sub_x = e + tw + 34 * s;
  draw_ellipsized(u, sub_x, base + 10 * s, c.category, {t.text_dim, 12, 500}, right - sub_x);
  push_clip(u, {x + 18 * s, base + 30.7f * s, w - 36 * s, 42 * s});
  draw_paragraph(u, x + 18 * s, base + 30.7f * s, w - 36 * s, c.description, {t.text_muted, 13, 400, FontFamily::NotoSans});
  pop_clip(u);
  float bx = x + 18 * s;
  const float by = y + 218 * s;
  const char* labels[] = {"Open on PC", "Download EXE", "Download APK"};
  const char* ids[] = {"card_open_pc_", "card_dl_exe_", "card_dl_apk_"};
  for (int b = 0; b < 3; ++b) {
    const float bw = measure_text(u, labels[b], {t.text, 14, 500}) + 66 * s;
    button_with_string_id(u, ids[b] + std::to_string(index), {bx, by, bw, 36 * s}, labels[b], icon::kUpload,
                          b == 0 ? ButtonStyle::Primary : ButtonStyle::Secondary, true);
    bx += bw + 8 * s;
  }
  draw_progress_bar(u, {x + 18 * s, by - 10 * s, w - 36 * s, 4 * s}, 0.4f, t.primary);
  widgets += 15;
  texts += 6;
}

void build_page(Ui& u, const std::vector<Card>& cards, int& widgets, int& texts) {
  const Rect area{0, 60, u.screen_size.x, u.screen_size.y - 60};
  const float o = begin_scroll_area(u, "launcher_body_scroll", area);
  const float w = 720;
  const float x = (area.w - w) / 2;
  float y = area.y + 42 - o;
  for (int i = 0; i < kCards; ++i) {
    build_card(u, cards[static_cast<std::size_t>(i)], i, x, y, w, widgets, texts);
    y += 288;
  }
  end_scroll_area(u, "launcher_body_scroll", y + 26);
}

void BM_ToolkitFrame50Cards(benchmark::State& state) {
  Ui u = new_ui(blank_atlas(), {.system_fonts = false});
  const std::vector<Card> cards = make_cards();
  int widgets = 0, texts = 0;
  const FrameInput input{{400, 300}, 0, false, false, false};
  for (int warm = 0; warm < 3; ++warm) {
    widgets = texts = 0;
    begin_frame(u, input, 1080, 680, 1, 1.0f / 60);
    build_page(u, cards, widgets, texts);
    end_frame(u);
  }
  for (auto _ : state) {
    begin_frame(u, input, 1080, 680, 1, 1.0f / 60);
    int wcount = 0, tcount = 0;
    build_page(u, cards, wcount, tcount);
    end_frame(u);
    benchmark::DoNotOptimize(u.draw_list.layers[0].rects.data());
  }
  std::size_t pushed_texts = 0, rects = 0;
  for (const DrawLayer& l : u.draw_list.layers) {
    pushed_texts += l.texts.size();
    rects += l.rects.size();
  }
  state.counters["widgets"] = widgets;
  state.counters["texts"] = static_cast<double>(pushed_texts);
  state.counters["rects"] = static_cast<double>(rects);
}
BENCHMARK(BM_ToolkitFrame50Cards)->Unit(benchmark::kMicrosecond);

constexpr float kTallWindow = 288.0f * kCards + 100;

// The toolkit's frame, then the renderer's CPU side of it: the instance arrays and the glyph quads (the
// atlas warm, as from the second frame on). Argument: the window's height.
void BM_ToolkitFrameAndGlyphPass50Cards(benchmark::State& state) {
  const float height = static_cast<float>(state.range(0));
  Ui u = new_ui(blank_atlas(), {.system_fonts = false});
  const std::vector<Card> cards = make_cards();
  GlyphAtlas atlas = new_glyph_atlas();
  FrameScratch scratch;
  FrameRanges ranges;
  const FrameInput input{{400, 300}, 0, false, false, false};
  auto frame = [&] {
    begin_frame(u, input, 1080, height, 1, 1.0f / 60);
    int widgets = 0, texts = 0;
    build_page(u, cards, widgets, texts);
    end_frame(u);
    gather_instances(u.draw_list, scratch, ranges);
    run_glyph_pass(atlas, u.text_engine, u.draw_list, scratch, ranges, {});
    atlas.pending_uploads.clear();  // the renderer writes them to the texture once
  };
  for (int warm = 0; warm < 3; ++warm) frame();
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(scratch.glyphs.data());
  }
  state.counters["glyphs"] = static_cast<double>(scratch.glyphs.size());
  // A digest of the glyph quads, so runs of two builds show at a glance whether they hand the renderer the
  // same bytes.
  uint32_t h = 2166136261u;
  const auto* bytes = reinterpret_cast<const unsigned char*>(scratch.glyphs.data());
  for (std::size_t i = 0; i < scratch.glyphs.size() * sizeof(IconIn); ++i) h = (h ^ bytes[i]) * 16777619u;
  char label[32];
  std::snprintf(label, sizeof label, "glyphs %08x", h);
  state.SetLabel(label);
  state.counters["instances"] =
      static_cast<double>(scratch.rects.size() + scratch.icons.size() + scratch.images.size() + scratch.paths.size());
}
BENCHMARK(BM_ToolkitFrameAndGlyphPass50Cards)->Arg(680)->Arg(static_cast<int64_t>(kTallWindow))->Unit(benchmark::kMicrosecond);

// A toast whose message is a 20 KB error text, in the first frame it is shown (nothing of it cached yet):
// the cost of cutting it to the toast's width.
void BM_EllipsizeLongMessageFirstFrame(benchmark::State& state) {
  Ui u = new_ui(blank_atlas(), {.system_fonts = false});
  std::string body;
  while (body.size() < 20000) body += "error " + std::to_string(body.size()) + " while reading the response; ";
  const TextStyle style{u.theme.text_muted, 14, 400, FontFamily::Inter, false};
  uint64_t n = 0;
  for (auto _ : state) {
    const std::string message = std::to_string(n++) + body;  // a new text every time: no cached layout helps
    begin_frame(u, FrameInput{}, 1080, 680, 1, 1.0f / 60);
    benchmark::DoNotOptimize(ellipsize(u, message, style, 290));
    end_frame(u);
  }
}
BENCHMARK(BM_EllipsizeLongMessageFirstFrame)->Unit(benchmark::kMicrosecond);

void imgui_page(const std::vector<Card>& cards) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({1080, kTallWindow});
  ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
  for (int i = 0; i < kCards; ++i) {
    const Card& c = cards[static_cast<std::size_t>(i)];
    ImGui::PushID(i);
    ImGui::BeginGroup();
    ImGui::Button("...");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("More options (Re-download, Uninstall)");
    ImGui::SameLine();
    ImGui::TextUnformatted(c.name.c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(c.version.c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(c.category.c_str());
    ImGui::PushTextWrapPos(700);
    ImGui::TextWrapped("%s", c.description.c_str());
    ImGui::PopTextWrapPos();
    ImGui::ProgressBar(0.4f, {680, 4});
    ImGui::Button("Open on PC");
    ImGui::SameLine();
    ImGui::Button("Download EXE");
    ImGui::SameLine();
    ImGui::Button("Download APK");
    ImGui::EndGroup();
    ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), 0x20ffffff, 12);
    ImGui::Dummy({1, 150});
    ImGui::PopID();
  }
  ImGui::End();
  ImGui::Render();
}

void BM_ImGuiFrame50Cards(benchmark::State& state) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {1080, kTallWindow};
  io.DeltaTime = 1.0f / 60;
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  const std::vector<Card> cards = make_cards();
  for (int warm = 0; warm < 3; ++warm) imgui_page(cards);
  for (auto _ : state) {
    imgui_page(cards);
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
  state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
  ImGui::DestroyContext();
}
BENCHMARK(BM_ImGuiFrame50Cards)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
