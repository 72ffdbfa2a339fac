// The window calls on Win32: each is the system call of the same name, on HWNDs of any process.
#include <windows.h>

#include <memory>
#include <string>

#include "orvl/platform/winsys/winsys.hpp"

namespace orvl::winsys {
namespace {

HWND hwnd(WindowHandle w) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(w)); }
WindowHandle handle(HWND w) { return static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(w)); }

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(std::max(0, n)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(0, n)), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::wstring> text_of(HWND w) {
  SetLastError(0);
  const int length = GetWindowTextLengthW(w);
  if (length == 0 && GetLastError() != 0) return std::nullopt;
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(w, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(0, got)));
  return text;
}

struct RegionDeleter {
  void operator()(HRGN r) const { DeleteObject(r); }
};
using OwnedRegion = std::unique_ptr<std::remove_pointer_t<HRGN>, RegionDeleter>;

// The GDI region of a shape; null when GDI cannot make it. A difference whose cut cannot be made is its kept
// part alone: the window is then shaped without the hole rather than not at all.
OwnedRegion gdi_region(const RegionShape& s) {
  switch (s.kind) {
    case RegionShape::Kind::Rectangle: return OwnedRegion(CreateRectRgn(s.left, s.top, s.right, s.bottom));
    case RegionShape::Kind::RoundRect:
      return OwnedRegion(
          CreateRoundRectRgn(s.left, s.top, s.right, s.bottom, s.ellipse_width, s.ellipse_height));
    case RegionShape::Kind::Ellipse: return OwnedRegion(CreateEllipticRgn(s.left, s.top, s.right, s.bottom));
    case RegionShape::Kind::Difference: {
      if (!s.kept) return nullptr;
      OwnedRegion kept = gdi_region(*s.kept);
      if (kept && s.cut)
        if (OwnedRegion cut = gdi_region(*s.cut)) CombineRgn(kept.get(), kept.get(), cut.get(), RGN_DIFF);
      return kept;
    }
  }
  return nullptr;
}

}  // namespace

bool display_available() { return GetDesktopWindow() != nullptr; }
void close_thread_connection() {}

// FindWindowW compares titles without regard to letter case; only an exact title counts here, so each
// window it finds is checked again.
std::vector<WindowHandle> find_windows(std::string_view title) {
  const std::wstring wanted = wide(title);
  std::vector<WindowHandle> out;
  HWND after = nullptr;
  while ((after = FindWindowExW(nullptr, after, nullptr, wanted.c_str())) != nullptr)
    if (text_of(after) == wanted) out.push_back(handle(after));
  return out;
}

WindowHandle find_window(std::string_view title) {
  const std::wstring wanted = wide(title);
  HWND w = FindWindowW(nullptr, wanted.c_str());
  if (w != nullptr && text_of(w) == wanted) return handle(w);
  const auto all = find_windows(title);
  return all.empty() ? 0 : all.front();
}

bool is_window(WindowHandle window) { return window != 0 && IsWindow(hwnd(window)); }
bool is_window_visible(WindowHandle window) { return window != 0 && IsWindowVisible(hwnd(window)); }

std::optional<std::string> window_title(WindowHandle window) {
  if (!is_window(window)) return std::nullopt;
  auto text = text_of(hwnd(window));
  if (!text) return std::nullopt;
  return narrow(*text);
}

std::optional<uint32_t> window_pid(WindowHandle window) {
  DWORD pid = 0;
  if (window == 0 || GetWindowThreadProcessId(hwnd(window), &pid) == 0) return std::nullopt;
  return static_cast<uint32_t>(pid);
}

WindowHandle window_parent(WindowHandle window) {
  return window != 0 ? handle(GetAncestor(hwnd(window), GA_PARENT)) : 0;
}

WindowHandle root_window() { return handle(GetDesktopWindow()); }

std::optional<Geometry> window_geometry(WindowHandle window) {
  RECT r{};
  if (window == 0 || !GetWindowRect(hwnd(window), &r)) return std::nullopt;
  // Screen coordinates, made relative to the inside of the parent (the desktop's is the screen itself).
  if (HWND parent = GetAncestor(hwnd(window), GA_PARENT); parent != nullptr && parent != GetDesktopWindow())
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return Geometry{r.left, r.top, static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top)};
}

uint32_t get_window_long(WindowHandle window, int index) {
  return window != 0 ? static_cast<uint32_t>(GetWindowLongW(hwnd(window), index)) : 0;
}

uint32_t set_window_long(WindowHandle window, int index, uint32_t value) {
  return window != 0 ? static_cast<uint32_t>(SetWindowLongW(hwnd(window), index, static_cast<LONG>(value))) : 0;
}

bool set_parent(WindowHandle child, WindowHandle parent) {
  if (child == 0) return false;
  SetLastError(0);
  // The previous parent comes back; a top-level window's is the desktop, so null means failure.
  return SetParent(hwnd(child), hwnd(parent)) != nullptr || GetLastError() == 0;
}

bool set_window_pos(WindowHandle window, WindowHandle insert_after, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t flags) {
  return window != 0 && SetWindowPos(hwnd(window), hwnd(insert_after), x, y, width, height, flags);
}

bool set_window_region(WindowHandle window, const Region* region) {
  if (window == 0 || !IsWindow(hwnd(window))) return false;
  if (region == nullptr) return SetWindowRgn(hwnd(window), nullptr, TRUE) != 0;
  OwnedRegion gdi = region->shape() ? gdi_region(*region->shape()) : OwnedRegion(CreateRectRgn(0, 0, 0, 0));
  // A region that cannot be made leaves the window with the one it has.
  if (!gdi) return false;
  // The system owns the region from here on, but only when it took it.
  if (SetWindowRgn(hwnd(window), gdi.get(), TRUE) == 0) return false;
  gdi.release();
  return true;
}

std::optional<std::vector<RegionRect>> window_region(WindowHandle window) {
  if (window == 0) return std::nullopt;
  OwnedRegion copy(CreateRectRgn(0, 0, 0, 0));
  if (!copy || GetWindowRgn(hwnd(window), copy.get()) == ERROR) return std::nullopt;
  const DWORD bytes = GetRegionData(copy.get(), 0, nullptr);
  if (bytes == 0) return std::nullopt;
  std::vector<unsigned char> buffer(bytes);
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  if (GetRegionData(copy.get(), bytes, data) == 0) return std::nullopt;
  std::vector<RegionRect> out;
  const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
  for (DWORD i = 0; i < data->rdh.nCount; ++i)
    out.push_back(RegionRect{rects[i].left, rects[i].top, rects[i].right - rects[i].left, rects[i].bottom - rects[i].top});
  return out;
}

// ShowWindow answers whether the window was visible before, not whether it worked.
bool restore_window(WindowHandle window) {
  if (!is_window(window)) return false;
  ShowWindow(hwnd(window), SW_RESTORE);
  return true;
}

bool set_foreground_window(WindowHandle window) { return window != 0 && SetForegroundWindow(hwnd(window)); }

uint32_t current_process_id() { return static_cast<uint32_t>(GetCurrentProcessId()); }

}  // namespace orvl::winsys
