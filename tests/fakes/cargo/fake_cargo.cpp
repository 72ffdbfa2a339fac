// Stand-in for cargo. "cargo build -p <crate>" writes a build of the crate into target/debug/<crate> (with
// ".exe" on Windows) under the working folder, as cargo's default profile does; the build is a copy of this
// program, which, started under any name other than "cargo", only logs that it was started (so a test can
// see which build a launch ran, with its arguments and working folder) and exits 0.
//
// ORVL_FAKE_CARGO_STDERR, when set, makes the build fail: its text goes to standard error as it stands and
// the exit code is 101, cargo's own for a failed build. Every call is logged.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "fake_call_log.hpp"

int main() {
  orvl::fakes::binary_std_streams();
  namespace fs = std::filesystem;
  const std::vector<std::string> args = orvl::fakes::arguments();
  // The build has the program's own extension (".exe" on Windows), as cargo's builds for the system do.
  const fs::path self_file = orvl::fakes::own_executable();
  const std::string self = orvl::fakes::utf8_text(self_file.filename());
  if (self_file.stem() != "cargo") {
    orvl::fakes::log_call(self, args);
    return 0;
  }
  orvl::fakes::log_call("cargo", args);
  if (args.size() != 3 || args[0] != "build" || args[1] != "-p") {
    std::cerr << "error: the fake cargo knows only `cargo build -p <crate>`\n";
    return 1;
  }
  if (const auto failure = orvl::fakes::env("ORVL_FAKE_CARGO_STDERR")) {
    std::cerr << *failure;
    return 101;
  }
  const std::string crate = args[2];
  std::cerr << "   Compiling " << crate << " v0.1.0\n";
  std::error_code ec;
  const fs::path out = fs::path("target") / "debug";
  fs::create_directories(out, ec);
  const fs::path build = out / (orvl::fakes::utf8_path(crate) += self_file.extension());
  fs::copy_file(self_file, build, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::cerr << "error: could not write " << orvl::fakes::utf8_text(build) << ": " << ec.message() << "\n";
    return 101;
  }
  fs::permissions(build, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec, ec);
  std::cerr << "    Finished `dev` profile [unoptimized + debuginfo] target(s) in 0.01s\n";
  return 0;
}
