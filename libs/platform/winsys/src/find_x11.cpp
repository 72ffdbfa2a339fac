// Finding top-level windows by title. Done over XCB rather than Xlib so that the property queries for every
// window go out together and their answers come back together: a desktop has a hundred windows or more
// (each window manager frame brings a dozen), and the mirror looks for its window every few milliseconds.
// XCB reports errors with each reply, so a window vanishing halfway is simply a missing answer.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "orvl/platform/winsys/winsys.hpp"

namespace orvl::winsys {
namespace {

struct XcbConnection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  bool tried = false;
  xcb_atom_t net_wm_name = 0, utf8 = 0, wm_state = 0, wm_check = 0, stacking = 0, client_list = 0;
  ~XcbConnection() {
    if (c != nullptr) xcb_disconnect(c);
  }
};

thread_local XcbConnection tl_xcb;

template <typename T>
struct Freed {
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Freed<T>>;

xcb_atom_t intern_reply(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

XcbConnection* connection() {
  XcbConnection& x = tl_xcb;
  if (!x.tried) {
    x.tried = true;
    int screen = 0;
    x.c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(x.c) != 0) {
      xcb_disconnect(x.c);
      x.c = nullptr;
      return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x.c));
    for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
    x.root = it.data->root;
    const char* names[] = {"_NET_WM_NAME", "UTF8_STRING", "WM_STATE", "_NET_SUPPORTING_WM_CHECK",
                           "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"};
    xcb_intern_atom_cookie_t cookies[6];
    for (int i = 0; i < 6; ++i)
      cookies[i] = xcb_intern_atom(x.c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    xcb_atom_t* slots[] = {&x.net_wm_name, &x.utf8, &x.wm_state, &x.wm_check, &x.stacking, &x.client_list};
    for (int i = 0; i < 6; ++i) *slots[i] = intern_reply(x.c, cookies[i]);
  }
  if (x.c != nullptr && xcb_connection_has_error(x.c) != 0) return nullptr;  // the server went away
  return x.c != nullptr ? &x : nullptr;
}

xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  return xcb_get_property(c, 0, w, property, type, 0, 1 << 16);
}

std::vector<xcb_window_t> windows_of(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
  std::vector<xcb_window_t> out;
  if (!r || r->format != 32 || r->type != XCB_ATOM_WINDOW) return out;
  const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
  out.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
  return out;
}

bool present(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_query_tree_cookie_t cookie) {
  Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, cookie, nullptr));
  std::vector<xcb_window_t> out;
  if (!r) return out;
  const xcb_window_t* kids = xcb_query_tree_children(r.get());
  out.assign(kids, kids + xcb_query_tree_children_length(r.get()));
  return out;
}

// The windows (in the given order) whose _NET_WM_NAME, or else WM_NAME, is exactly `title`.
std::vector<xcb_window_t> titled(XcbConnection& x, const std::vector<xcb_window_t>& windows, std::string_view title) {
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  cookies.reserve(windows.size());
  for (xcb_window_t w : windows)
    cookies.emplace_back(ask(x.c, w, x.net_wm_name, x.utf8), ask(x.c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY));
  std::vector<xcb_window_t> out;
  for (size_t i = 0; i < windows.size(); ++i) {
    Reply<xcb_get_property_reply_t> net(xcb_get_property_reply(x.c, cookies[i].first, nullptr));
    Reply<xcb_get_property_reply_t> plain(xcb_get_property_reply(x.c, cookies[i].second, nullptr));
    xcb_get_property_reply_t* r = net && net->type != XCB_ATOM_NONE && net->format == 8 ? net.get() : plain.get();
    if (r == nullptr || r->type == XCB_ATOM_NONE || r->format != 8) continue;
    const std::string_view name(static_cast<const char*>(xcb_get_property_value(r)),
                                static_cast<size_t>(xcb_get_property_value_length(r)));
    if (name == title) out.push_back(windows[i]);
  }
  return out;
}

}  // namespace

std::vector<WindowHandle> find_windows(std::string_view title) {
  std::vector<WindowHandle> found;
  XcbConnection* x = connection();
  if (x == nullptr) return found;
  auto tree = xcb_query_tree(x->c, x->root);
  auto check = ask(x->c, x->root, x->wm_check, XCB_ATOM_WINDOW);
  auto stacking = ask(x->c, x->root, x->stacking, XCB_ATOM_WINDOW);
  auto list = ask(x->c, x->root, x->client_list, XCB_ATOM_WINDOW);
  std::vector<xcb_window_t> tops = children(x->c, tree);  // bottom to top
  std::reverse(tops.begin(), tops.end());
  const bool ewmh = !windows_of(x->c, check).empty();
  std::vector<xcb_window_t> clients = windows_of(x->c, stacking);
  std::vector<xcb_window_t> plain_list = windows_of(x->c, list);
  if (clients.empty()) clients = std::move(plain_list);
  std::reverse(clients.begin(), clients.end());

  std::vector<xcb_window_t> candidates;
  if (ewmh && !clients.empty()) {
    // The manager lists its clients; windows it does not manage (never mapped, override-redirect) sit
    // directly on the root, after them.
    candidates = clients;
    candidates.insert(candidates.end(), tops.begin(), tops.end());
  } else {
    // No list: the root's children, and inside those without WM_STATE (frames of a manager that keeps no
    // list) the first window that has it, up to three levels down.
    candidates = tops;
    std::vector<xcb_window_t> level = tops;
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
      std::vector<xcb_get_property_cookie_t> states;
      for (xcb_window_t w : level) states.push_back(ask(x->c, w, x->wm_state, XCB_ATOM_ANY));
      std::vector<xcb_window_t> descend;
      for (size_t i = 0; i < level.size(); ++i) {
        const bool has_state = present(x->c, states[i]);
        if (has_state && depth > 0) candidates.push_back(level[i]);
        if (!has_state) descend.push_back(level[i]);
      }
      std::vector<xcb_query_tree_cookie_t> trees;
      for (xcb_window_t w : descend) trees.push_back(xcb_query_tree(x->c, w));
      level.clear();
      for (auto& t : trees)
        for (xcb_window_t k : children(x->c, t)) level.push_back(k);
    }
  }
  for (xcb_window_t w : titled(*x, candidates, title))
    if (std::find(found.begin(), found.end(), w) == found.end()) found.push_back(w);
  return found;
}

void close_thread_search_connection() {
  if (tl_xcb.c != nullptr) xcb_disconnect(tl_xcb.c);
  tl_xcb.c = nullptr;
  tl_xcb.tried = false;
}

}  // namespace orvl::winsys
