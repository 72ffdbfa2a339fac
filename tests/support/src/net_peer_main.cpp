// orvl-net-peer <port>: the network tests' servers (NetPeer, run here in this program) for a test program
// of the Windows build running under Wine. It connects to 127.0.0.1:<port>, where the test waits, sends
// the servers' addresses and the authority's certificate, answers the test's questions, and ends as soon
// as that connection closes: the test let go of its peer, or ended, however it ended.
//
// What goes over the connection, one line each:
//   peer -> test: "http <origin>", "https <origin>", "drip <origin>", "proxy <url>", "https-port <n>",
//                 "closed-port <n>", "pem", the certificate's lines, "end"
//   test -> peer: "tunnels"; peer -> test: one line per CONNECT target so far, then "end"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "orvl/testing/net_peer.hpp"

namespace {

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

int connect_to_test(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  return fd;
}

std::string introduction(const orvl::testing::NetPeer& peer) {
  std::ostringstream out;
  out << "http " << peer.http_url("") << "\nhttps " << peer.https_url("") << "\ndrip " << peer.drip_url("")
      << "\nproxy " << peer.proxy_url() << "\nhttps-port " << peer.https_port() << "\nclosed-port "
      << peer.closed_port() << "\npem\n";
  std::ifstream pem(peer.ca_pem());
  out << pem.rdbuf() << "end\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvl-net-peer <port>\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const int link = connect_to_test(std::atoi(argv[1]));
  if (link < 0) return 1;
  orvl::testing::NetPeer peer;
  if (!send_all(link, introduction(peer))) return 1;
  std::string pending;
  char buf[512];
  for (;;) {
    const ssize_t n = ::recv(link, buf, sizeof buf, 0);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      if (pending.compare(0, end, "tunnels") != 0) continue;
      std::string answer;
      for (const auto& t : peer.tunnels()) answer += t + "\n";
      if (!send_all(link, answer + "end\n")) return 0;
    }
  }
  ::close(link);
  return 0;
}
