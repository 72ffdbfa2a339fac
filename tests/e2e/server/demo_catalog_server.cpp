// The demo catalog server: a small HTTP server on 127.0.0.1 that plays the maker's catalog endpoint and
// download host for scripts/run and the end-to-end tests. It serves the catalog at /apps (filled in with its
// own origin and the files' digests, re-read on every request so the site can change under a running
// launcher) and the site's files, logs every request, and can slow one file down so a download's progress
// can be watched.
//
//   orvl-demo-catalog --catalog demo/catalog.json --root DIR [--root DIR]... [--file /path=FILE]... [--throttle /path=BYTES_PER_S]
//                     [--log FILE] [--port-file FILE] [--database FILE]
//
// It prints "serving http://127.0.0.1:<port>/apps" once it accepts connections, and runs until SIGTERM or
// SIGINT. --database writes the launcher's local database for this catalog (so a profile can start with the
// demo apps); --port-file writes the port for scripts that start it in the background.

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "demo_site.hpp"
#include "orvl/platform/fs.hpp"

namespace {

struct Options {
  orvl::demo::DemoSite site;
  std::string throttled_path;       // the one request path sent slowly, empty for none
  std::size_t throttle_bytes_per_s = 0;
  std::string log_path;             // request log, one line per request; empty: standard error only
  std::string port_file;            // where the chosen port is written, empty for nowhere
  std::string database_path;        // where the local database for this catalog is written, empty for nowhere
};

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "orvl-demo-catalog: " << why
            << "\nusage: orvl-demo-catalog --catalog FILE --root DIR [--root DIR]... [--file /path=FILE]... "
               "[--throttle /path=BYTES_PER_S] [--log FILE] [--port-file FILE] [--database FILE]\n";
  std::exit(2);
}

std::pair<std::string, std::string> split_pair(const std::string& text, const char* option) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || text[0] != '/') usage(std::string(option) + " needs /path=VALUE");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) usage(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--catalog") o.site.catalog_template = value;
    else if (arg == "--root") o.site.roots.emplace_back(value);
    else if (arg == "--file") {
      auto [path, file] = split_pair(value, "--file");
      o.site.extra_files[path] = file;
    } else if (arg == "--throttle") {
      auto [path, rate] = split_pair(value, "--throttle");
      o.throttled_path = path;
      o.throttle_bytes_per_s = std::strtoul(rate.c_str(), nullptr, 10);
      if (o.throttle_bytes_per_s == 0) usage("--throttle needs a rate above 0");
    } else if (arg == "--log") o.log_path = value;
    else if (arg == "--port-file") o.port_file = value;
    else if (arg == "--database") o.database_path = value;
    else usage("unknown option " + arg);
  }
  if (o.site.catalog_template.empty()) usage("--catalog is required");
  return o;
}

class RequestLog {
 public:
  explicit RequestLog(const std::string& path) {
    if (!path.empty()) file_.open(path, std::ios::app);
  }
  void write(const std::string& line) {
    std::lock_guard lock(mu_);
    std::cerr << line << '\n';
    if (file_.is_open()) file_ << line << std::endl;  // flushed per line: tests read it while we run
  }

 private:
  std::mutex mu_;
  std::ofstream file_;
};

void serve_file(const Options& o, const std::filesystem::path& file, const httplib::Request& req,
                httplib::Response& res) {
  auto bytes = orvl::platform::read_file(file);
  if (!bytes) {
    res.status = 500;
    return;
  }
  const bool slow = !o.throttled_path.empty() && req.path == o.throttled_path;
  auto body = std::make_shared<std::string>(std::move(*bytes));
  const std::string type = file.extension() == ".png" ? "image/png" : "application/octet-stream";
  if (!slow) {
    res.set_content(*body, type.c_str());
    return;
  }
  // Ten pieces a second at the asked rate; the pause belongs to the server playing a slow network.
  const std::size_t piece = std::max<std::size_t>(1, o.throttle_bytes_per_s / 10);
  res.set_content_provider(body->size(), type.c_str(),
                           [body, piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             const std::size_t n = std::min(piece, body->size() - offset);
                             std::this_thread::sleep_for(std::chrono::milliseconds(100));
                             return sink.write(body->data() + offset, n);
                           });
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  RequestLog log(options.log_path);
  // SIGTERM and SIGINT are taken by one thread that stops the server, instead of a handler that could
  // interrupt anything; blocked before any thread exists so every thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  httplib::Server server;
  std::string origin;

  server.Get("/apps", [&](const httplib::Request&, httplib::Response& res) {
    auto catalog = orvl::demo::render_catalog(options.site, origin);
    if (!catalog) {
      log.write("catalog error: " + catalog.error());
      res.status = 500;
      res.set_content(catalog.error(), "text/plain");
      return;
    }
    res.set_content(catalog->dump(2), "application/json");
  });
  server.Get(R"(/.+)", [&](const httplib::Request& req, httplib::Response& res) {
    if (auto file = orvl::demo::resolve_site_file(options.site, req.path)) serve_file(options, *file, req, res);
    else res.status = 404;
  });
  server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
    log.write(req.method + " " + req.path + " " + std::to_string(res.status));
  });

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::cerr << "orvl-demo-catalog: cannot bind a port on 127.0.0.1\n";
    return 1;
  }
  origin = "http://127.0.0.1:" + std::to_string(port);

  if (!options.database_path.empty()) {
    auto catalog = orvl::demo::render_catalog(options.site, origin);
    if (!catalog) {
      std::cerr << "orvl-demo-catalog: " << catalog.error() << "\n";
      return 1;
    }
    std::ofstream(options.database_path, std::ios::binary | std::ios::trunc) << orvl::demo::database_for(*catalog);
  }
  if (!options.port_file.empty()) std::ofstream(options.port_file, std::ios::trunc) << port << "\n";

  std::thread([&server, stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.stop();
  }).detach();

  std::cout << "serving " << origin << "/apps" << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}
