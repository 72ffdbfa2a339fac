// A stand-in for adb that answers like a phone from a scenario file, so the launcher's adb code runs for
// real (process start, arguments, captured output, exit status) without a device.
//
// Scenario file (ORVL_FAKE_ADB_SCENARIO, else "adb-scenario.txt" beside the program):
//
//   # a comment
//   call devices -l                 the arguments, joined by single spaces ('*' matches any run of text)
//   out List of devices attached    a line of standard output (a line feed is appended)
//   out-raw 4a\r\n                  text without an appended line feed
//   err ...  / err-raw ...          the same for standard error
//   exit 1                          exit status (default 0)
//   delay-ms 250                    wait before answering
//   save-arg-file 4 /tmp/pushed     copy the file named by argument 4 (counted from 0) to a path
//   sets installed-x                raise a flag when this entry answers (an install that "took")
//   clears installed-x              lower it again
//   needs installed-x               answer with this entry only while the flag is raised; "needs !name"
//                                   only while it is not
//
// Texts take the escapes \t \r \n \\ \s (space) and \xHH. Several entries for the same call answer the
// first, second, ... calls in turn; the last one repeats. An exact match wins over a pattern. A call without
// an entry prints a note on standard error and exits with 1, as adb does for a command it cannot run.
//
// Every call is appended to the log (ORVL_FAKE_ADB_LOG, else "adb-calls.log" beside the program) as one
// line holding a JSON array of the arguments. Flags are files in the folder named by the log's path followed
// by ".flags", so clearing the log's folder forgets them too.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_system.hpp"

namespace {

struct Entry {
  std::string key;  // joined arguments, escapes decoded
  bool pattern = false;
  std::string out, err;
  int exit_code = 0;
  long delay_ms = 0;
  std::vector<std::pair<std::size_t, std::string>> save_files;
  std::vector<std::string> sets;                         // flags raised when this entry answers
  std::vector<std::string> clears;                       // flags lowered when this entry answers
  std::vector<std::pair<std::string, bool>> needs;       // flag, and whether it must be raised
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      r += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 't': r += '\t'; break;
      case 'r': r += '\r'; break;
      case 'n': r += '\n'; break;
      case 's': r += ' '; break;
      case '\\': r += '\\'; break;
      case 'x':
        if (i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
          r += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
          i += 2;
        } else {
          r += "\\x";
        }
        break;
      default: r += '\\'; r += c;
    }
  }
  return r;
}

bool glob_match(const std::string& pat, const std::string& text) {
  // Iterative '*' matcher: remembers the last star and retries from one character further on a mismatch.
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pat.size() && pat[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

std::filesystem::path setting(const char* env, const char* name) {
  if (const auto v = orvl::fakes::env(env); v && !v->empty()) return orvl::fakes::utf8_path(*v);
  return orvl::fakes::own_executable().parent_path() / name;
}

std::optional<std::vector<Entry>> read_scenario(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read scenario " + path.string();
    return std::nullopt;
  }
  std::vector<Entry> entries;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (word == "call") {
      Entry e;
      e.pattern = rest.find('*') != std::string::npos;
      e.key = unescape(rest);
      entries.push_back(std::move(e));
      continue;
    }
    if (entries.empty()) {
      error = "line " + std::to_string(number) + ": directive before the first call";
      return std::nullopt;
    }
    Entry& e = entries.back();
    if (word == "out") e.out += unescape(rest) + "\n";
    else if (word == "out-raw") e.out += unescape(rest);
    else if (word == "err") e.err += unescape(rest) + "\n";
    else if (word == "err-raw") e.err += unescape(rest);
    else if (word == "exit") e.exit_code = std::atoi(rest.c_str());
    else if (word == "delay-ms") e.delay_ms = std::atol(rest.c_str());
    else if (word == "save-arg-file") {
      std::size_t sp = rest.find(' ');
      if (sp == std::string::npos) {
        error = "line " + std::to_string(number) + ": save-arg-file needs an index and a path";
        return std::nullopt;
      }
      e.save_files.emplace_back(std::stoul(rest.substr(0, sp)), unescape(rest.substr(sp + 1)));
    } else if (word == "sets" && !rest.empty()) {
      e.sets.push_back(rest);
    } else if (word == "clears" && !rest.empty()) {
      e.clears.push_back(rest);
    } else if (word == "needs" && !rest.empty()) {
      const bool raised = rest[0] != '!';
      e.needs.emplace_back(raised ? rest : rest.substr(1), raised);
    } else {
      error = "line " + std::to_string(number) + ": unknown directive " + word;
      return std::nullopt;
    }
  }
  return entries;
}

// How often these exact arguments were seen before, from the log; the log is the fake's only memory.
std::size_t previous_calls(const std::filesystem::path& log, const std::vector<std::string>& args) {
  std::ifstream in(log, std::ios::binary);
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_array() && j == nlohmann::json(args)) ++n;
  }
  return n;
}

void append_log(const std::filesystem::path& log, const std::vector<std::string>& args) {
  std::string line = nlohmann::json(args).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // One write per call keeps lines whole even if two fakes run at once.
  orvl::fakes::append(log, line);
}

std::filesystem::path flag_path(const std::filesystem::path& log, const std::string& flag) {
  return log.parent_path() / (log.filename().string() + ".flags") / flag;
}

bool flags_hold(const std::filesystem::path& log, const Entry& e) {
  for (const auto& [flag, raised] : e.needs) {
    std::error_code ec;
    if (std::filesystem::exists(flag_path(log, flag), ec) != raised) return false;
  }
  return true;
}

void raise_flags(const std::filesystem::path& log, const Entry& e) {
  for (const auto& flag : e.sets) {
    std::error_code ec;
    std::filesystem::create_directories(flag_path(log, flag).parent_path(), ec);
    std::ofstream(flag_path(log, flag)).put('1');
  }
  for (const auto& flag : e.clears) {
    std::error_code ec;
    std::filesystem::remove(flag_path(log, flag), ec);
  }
}

}  // namespace

int main() {
  orvl::fakes::binary_std_streams();
  const std::vector<std::string> args = orvl::fakes::arguments();
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << "fake adb: answers from a scenario file (ORVL_FAKE_ADB_SCENARIO) and logs every call "
                 "(ORVL_FAKE_ADB_LOG); see the comment at the top of fake_adb.cpp\n";
    return 0;
  }
  const std::filesystem::path scenario = setting("ORVL_FAKE_ADB_SCENARIO", "adb-scenario.txt");
  const std::filesystem::path log = setting("ORVL_FAKE_ADB_LOG", "adb-calls.log");

  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? " " : "") + args[i];

  std::size_t seen = previous_calls(log, args);
  append_log(log, args);

  std::string error;
  auto entries = read_scenario(scenario, error);
  if (!entries) {
    std::cerr << "fake adb: " << error << "\n";
    return 1;
  }
  std::vector<const Entry*> exact, patterned;
  for (const Entry& e : *entries) {
    if (!flags_hold(log, e)) continue;
    if (!e.pattern && e.key == joined) exact.push_back(&e);
    if (e.pattern && glob_match(e.key, joined)) patterned.push_back(&e);
  }
  const auto& hits = exact.empty() ? patterned : exact;
  if (hits.empty()) {
    std::cerr << "fake adb: no answer for: " << joined << "\n";
    return 1;
  }
  const Entry& e = *hits[std::min(seen, hits.size() - 1)];
  if (e.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(e.delay_ms));
  raise_flags(log, e);
  for (const auto& [index, dest] : e.save_files) {
    std::error_code ec;
    if (index < args.size())
      std::filesystem::copy_file(orvl::fakes::utf8_path(args[index]), orvl::fakes::utf8_path(dest),
                                 std::filesystem::copy_options::overwrite_existing, ec);
  }
  std::fwrite(e.out.data(), 1, e.out.size(), stdout);
  std::fwrite(e.err.data(), 1, e.err.size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  return e.exit_code;
}
