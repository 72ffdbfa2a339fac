// The Windows form of NetPeer: the servers run in orvl-net-peer, a Linux program (see net_peer_main.cpp),
// which Wine starts like any other program when its Unix path is given on drive Z:, Wine's view of the
// Unix root. This side listens on a loopback port of its own, hands the port to the peer, and keeps the
// connection the peer makes for as long as it lives: closing it ends the peer.

#include <winsock2.h>
#include <ws2tcpip.h>
// (after winsock2.h, which must come first)
#include <windows.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <string>

#include "orvl/testing/net_peer.hpp"

namespace orvl::testing {
namespace {

// Long enough for a loaded machine to start the peer and make its keys.
constexpr int kPeerWaitMs = 30'000;

void start_winsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("net peer: Winsock did not start");
}

bool wait_readable(SOCKET s) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval limit{kPeerWaitMs / 1000, 0};
  return select(0, &set, nullptr, nullptr, &limit) == 1;
}

SOCKET listen_on_loopback(int& port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 1) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    throw std::runtime_error("net peer: could not listen on loopback");
  }
  port = ntohs(addr.sin_port);
  return s;
}

void start_peer_program(int port) {
  std::wstring program = L"Z:" ORVL_NET_PEER_PROGRAM;
  for (auto& c : program)
    if (c == L'/') c = L'\\';
  std::wstring command = L"\"" + program + L"\" " + std::to_wstring(port);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    throw std::runtime_error("net peer: could not start orvl-net-peer (" + std::to_string(GetLastError()) + ")");
  // A Unix program gets no Windows handles; a Windows one would.
  if (info.hProcess) CloseHandle(info.hProcess);
  if (info.hThread) CloseHandle(info.hThread);
}

}  // namespace

struct NetPeer::Impl {
  SOCKET link = INVALID_SOCKET;
  std::string received;
  std::string http, https, drip, proxy;
  int https_port = 0;
  int closed_port = 0;
  std::filesystem::path ca_pem;

  Impl() {
    start_winsock();
    int port = 0;
    const SOCKET listener = listen_on_loopback(port);
    try {
      start_peer_program(port);
      if (!wait_readable(listener)) throw std::runtime_error("net peer: orvl-net-peer did not call back");
      link = accept(listener, nullptr, nullptr);
    } catch (...) {
      closesocket(listener);
      throw;
    }
    closesocket(listener);
    if (link == INVALID_SOCKET) throw std::runtime_error("net peer: accept failed");
    read_introduction();
  }

  ~Impl() {
    closesocket(link);
    std::error_code ignored;
    std::filesystem::remove(ca_pem, ignored);
  }

  std::string line() {
    for (;;) {
      if (auto end = received.find('\n'); end != std::string::npos) {
        std::string text = received.substr(0, end);
        received.erase(0, end + 1);
        return text;
      }
      char buf[4096];
      const int n = wait_readable(link) ? recv(link, buf, sizeof buf, 0) : -1;
      if (n <= 0) throw std::runtime_error("net peer: orvl-net-peer went away");
      received.append(buf, static_cast<std::size_t>(n));
    }
  }

  void read_introduction() {
    for (std::string text = line(); text != "pem"; text = line()) {
      const auto space = text.find(' ');
      const std::string key = text.substr(0, space);
      const std::string value = space == std::string::npos ? "" : text.substr(space + 1);
      if (key == "http") http = value;
      else if (key == "https") https = value;
      else if (key == "drip") drip = value;
      else if (key == "proxy") proxy = value;
      else if (key == "https-port") https_port = std::stoi(value);
      else if (key == "closed-port") closed_port = std::stoi(value);
    }
    static std::atomic<int> count{0};
    ca_pem = std::filesystem::temp_directory_path() /
             ("orvl-net-peer-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count++) + ".pem");
    std::ofstream pem(ca_pem, std::ios::binary);
    for (std::string text = line(); text != "end"; text = line()) pem << text << '\n';
    if (!pem.flush()) throw std::runtime_error("net peer: could not write the authority's certificate");
  }

  std::vector<std::string> tunnels() {
    const std::string ask = "tunnels\n";
    if (send(link, ask.data(), static_cast<int>(ask.size()), 0) != static_cast<int>(ask.size()))
      throw std::runtime_error("net peer: orvl-net-peer went away");
    std::vector<std::string> all;
    for (std::string text = line(); text != "end"; text = line()) all.push_back(text);
    return all;
  }
};

NetPeer::NetPeer() : impl_(std::make_unique<Impl>()) {}
NetPeer::~NetPeer() = default;

std::string NetPeer::http_url(const std::string& path) const { return impl_->http + path; }
std::string NetPeer::https_url(const std::string& path) const { return impl_->https + path; }
std::string NetPeer::drip_url(const std::string& path) const { return impl_->drip + path; }
int NetPeer::https_port() const { return impl_->https_port; }
std::string NetPeer::proxy_url() const { return impl_->proxy; }
int NetPeer::closed_port() const { return impl_->closed_port; }
std::vector<std::string> NetPeer::tunnels() const { return impl_->tunnels(); }
const std::filesystem::path& NetPeer::ca_pem() const { return impl_->ca_pem; }

}  // namespace orvl::testing
