// A program the process tests start. Without a switch it writes each argument it was given followed by a
// NUL byte to stdout, so that a test can compare them byte for byte. Switches (first argument):
//   --exit CODE OUT ERR    writes OUT to stdout and ERR to stderr, then exits with CODE
//   --fill OUT ERR         writes ERR bytes 'e' to stderr, then OUT bytes 'o' to stdout
//   --env NAME...          writes each variable's value and a NUL ("<unset>" when it is not set)
//   --cwd                  writes the current folder
//   --stdin                writes how many bytes it could read from stdin
//   --sleep                sleeps for ten minutes
//   --hang-with-helper F   starts itself with --sleep, writes that helper's process id to the file F
//                          (through F.tmp, so that F appears whole) and sleeps
// Its output never holds a line break, which Windows' text mode would change.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "orvl/platform/process.hpp"
#include "orvl/platform/strings/system_text.hpp"

namespace {

void sleep_long() { std::this_thread::sleep_for(std::chrono::minutes(10)); }

void write_bytes(std::FILE* to, char c, long count) {
  const std::string chunk(65536, c);
  for (long left = count; left > 0; left -= static_cast<long>(chunk.size()))
    std::fwrite(chunk.data(), 1, std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(left)), to);
  std::fflush(to);
}

int hang_with_helper(const std::string& self, const std::filesystem::path& pid_file) {
  orvl::platform::Command c;
  c.program = self;
  c.args = {"--sleep"};
  auto helper = orvl::platform::spawn(c);
  if (!helper) return 2;
  {
    std::ofstream out(pid_file.string() + ".tmp");
    out << helper->pid();
  }
  std::filesystem::rename(pid_file.string() + ".tmp", pid_file);
  sleep_long();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = orvl::platform::command_line_arguments();
  const std::string mode = args.empty() ? "" : args[0];
  if (mode == "--exit" && args.size() == 4) {
    std::fwrite(args[2].data(), 1, args[2].size(), stdout);
    std::fwrite(args[3].data(), 1, args[3].size(), stderr);
    return std::atoi(args[1].c_str());
  }
  if (mode == "--fill" && args.size() == 3) {
    write_bytes(stderr, 'e', std::atol(args[2].c_str()));
    write_bytes(stdout, 'o', std::atol(args[1].c_str()));
    return 0;
  }
  if (mode == "--env") {
    for (std::size_t i = 1; i < args.size(); ++i) {
      const char* value = std::getenv(args[i].c_str());
      std::cout << (value ? value : "<unset>") << '\0';
    }
    return 0;
  }
  if (mode == "--cwd") {
    std::cout << std::filesystem::current_path().string();
    return 0;
  }
  if (mode == "--stdin") {
    std::string all((std::istreambuf_iterator<char>(std::cin)), {});
    std::cout << all.size();
    return 0;
  }
  if (mode == "--sleep") {
    sleep_long();
    return 0;
  }
  if (mode == "--hang-with-helper" && args.size() == 2 && argc > 0) return hang_with_helper(argv[0], args[1]);
  for (const std::string& a : args) {
    std::fwrite(a.data(), 1, a.size(), stdout);
    std::fputc('\0', stdout);
  }
  return 0;
}
