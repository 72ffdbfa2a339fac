// Stand-in for cmd.exe running "cmd /C <command>". It reads the command as cmd.exe would: the text after
// /C on its command line (on POSIX: the arguments after /C joined by spaces), %NAME% replaced once by the variable's value (no second pass, so a value holding % stays as it is),
// then split into steps at every & outside double quotes. Only the clean-up steps the launcher uses are
// understood: "ping ...", "taskkill ..." (both do nothing here: nothing is ever killed) and
// "rmdir /s /q "<folder>"", which really removes that folder. Redirections ("> nul", "2>&1") are ignored.
// Any other step, or a folder not in double quotes, fails with exit code 1. The call, the expanded command
// and the removed folders are logged.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_call_log.hpp"

namespace {

std::string expand(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%') {
      const std::size_t end = text.find('%', i + 1);
      if (end != std::string::npos && end > i + 1) {
        const std::string name = text.substr(i + 1, end - i - 1);
        if (const auto value = orvl::fakes::env(name.c_str())) {
          out += *value;
          i = end + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

// The command after "/C" as cmd.exe reads its own command line: when it begins with a quote, that quote and
// the line's last one are dropped (the rule that applies without /S for a command like ours), and the rest is
// taken as it stands; backslashes escape nothing.
std::string command_after_switch() {
  std::string text = orvl::fakes::command_text_after_first_argument();
  if (!text.empty() && text.front() == '"') {
    text.erase(0, 1);
    if (const auto last = text.rfind('"'); last != std::string::npos) text.erase(last, 1);
  }
  return text;
}

std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::vector<std::string> steps(const std::string& line) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') quoted = !quoted;
    // "2>&1" is a redirection, not a step separator.
    if (c == '&' && !quoted && !(i > 0 && line[i - 1] == '>')) {
      out.push_back(trim(current));
      current.clear();
      continue;
    }
    current += c;
  }
  out.push_back(trim(current));
  return out;
}

}  // namespace

int main() {
  orvl::fakes::binary_std_streams();
  const std::vector<std::string> args = orvl::fakes::arguments();
  nlohmann::json extra = nlohmann::json::object();
  int code = 0;
  if (args.size() < 2 || args[0] != "/C") {
    code = 1;
  } else {
    const std::string expanded = expand(command_after_switch());
    extra["command"] = expanded;
    nlohmann::json removed = nlohmann::json::array();
    for (const std::string& step : steps(expanded)) {
      if (step.rfind("ping ", 0) == 0 || step.rfind("taskkill ", 0) == 0) continue;
      const std::string rmdir = "rmdir /s /q ";
      if (step.rfind(rmdir, 0) == 0) {
        const std::string target = trim(step.substr(rmdir.size()));
        if (target.size() >= 2 && target.front() == '"' && target.back() == '"' &&
            target.find('"', 1) == target.size() - 1) {
          const std::filesystem::path folder = orvl::fakes::utf8_path(target.substr(1, target.size() - 2));
          std::error_code ec;
          if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec))) {
            std::filesystem::remove_all(folder, ec);
            removed.push_back(orvl::fakes::utf8_text(folder));
          }
          continue;
        }
      }
      extra["failed_step"] = step;
      code = 1;
      break;
    }
    extra["removed"] = removed;
  }
  orvl::fakes::log_call("cmd", args, extra);
  return code;
}
