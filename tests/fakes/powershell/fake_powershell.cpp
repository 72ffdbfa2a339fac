// Stand-in for powershell.exe making a shortcut through WScript.Shell. It runs the script after "-Command"
// the way PowerShell would for the small language a shortcut script uses, and nothing more:
//
//   $s=(New-Object -COM WScript.Shell).CreateShortcut(EXPR)   $s.Name=EXPR   $s.Save()
//   EXPR := TERM ('+' TERM)* ;  TERM := $env:NAME | '...'
//
// Single-quoted literals end at any of the quote characters PowerShell accepts (' and U+2018 to U+201B), two
// in a row standing for one, so a script that splices text in unsafely misbehaves here as it would there.
// Save() writes the shortcut file as JSON of its properties; its folder must exist. A script outside this
// language fails with exit code 1 and makes nothing. The call and the properties are logged.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_call_log.hpp"

namespace {

// Byte length of a quote character starting at `i`, 0 when there is none.
std::size_t quote_at(const std::string& s, std::size_t i) {
  if (s[i] == '\'') return 1;
  // U+2018..U+201B are E2 80 98..9B in UTF-8.
  if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80) {
    const auto third = static_cast<unsigned char>(s[i + 2]);
    if (third >= 0x98 && third <= 0x9B) return 3;
  }
  return 0;
}

class Script {
 public:
  explicit Script(std::string text) : s_(std::move(text)) {}

  bool run() {
    while (pos_ < s_.size()) {
      if (!statement()) return false;
      if (pos_ < s_.size()) {
        if (s_[pos_] != ';') return false;
        ++pos_;
      }
    }
    return true;
  }
  nlohmann::json saved = nlohmann::json::array();

 private:
  bool eat(const std::string& word) {
    if (s_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    return true;
  }
  std::string name() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
    return s_.substr(start, pos_ - start);
  }
  std::optional<std::string> term() {
    if (eat("$env:")) {
      const std::string var = name();
      if (var.empty()) return std::nullopt;
      return orvl::fakes::env(var.c_str()).value_or("");
    }
    if (pos_ >= s_.size() || quote_at(s_, pos_) == 0) return std::nullopt;
    pos_ += quote_at(s_, pos_);
    std::string out;
    while (pos_ < s_.size()) {
      if (const std::size_t q = quote_at(s_, pos_); q != 0) {
        pos_ += q;
        if (pos_ < s_.size() && quote_at(s_, pos_) != 0) {  // doubled: one literal quote
          out += s_.substr(pos_, quote_at(s_, pos_));
          pos_ += quote_at(s_, pos_);
          continue;
        }
        return out;
      }
      out += s_[pos_++];
    }
    return std::nullopt;  // unterminated
  }
  std::optional<std::string> expr() {
    auto value = term();
    while (value && pos_ < s_.size() && s_[pos_] == '+') {
      ++pos_;
      auto more = term();
      if (!more) return std::nullopt;
      *value += *more;
    }
    return value;
  }
  bool statement() {
    if (eat("$s=(New-Object -COM WScript.Shell).CreateShortcut(")) {
      auto path = expr();
      if (!path || !eat(")")) return false;
      shortcut_ = nlohmann::json::object();
      path_ = *path;
      return true;
    }
    if (!shortcut_) return false;
    if (eat("$s.Save()")) {
      const std::filesystem::path file = orvl::fakes::utf8_path(*path_);
      if (file.extension() != ".lnk" || !std::filesystem::is_directory(file.parent_path())) return false;
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << orvl::fakes::json_text(*shortcut_);
      if (!out) return false;
      nlohmann::json entry = *shortcut_;
      entry["Path"] = *path_;
      saved.push_back(entry);
      return true;
    }
    if (!eat("$s.")) return false;
    const std::string property = name();
    static const std::vector<std::string> known = {"TargetPath", "WorkingDirectory", "IconLocation", "Description",
                                                   "Arguments"};
    if (std::find(known.begin(), known.end(), property) == known.end() || !eat("=")) return false;
    auto value = expr();
    if (!value) return false;
    (*shortcut_)[property] = *value;
    return true;
  }

  std::string s_;
  std::size_t pos_ = 0;
  std::optional<nlohmann::json> shortcut_;
  std::optional<std::string> path_;
};

}  // namespace

int main() {
  orvl::fakes::binary_std_streams();
  const std::vector<std::string> args = orvl::fakes::arguments();
  std::optional<std::string> script;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-Command") script = args[i + 1];
  }
  nlohmann::json extra = nlohmann::json::object();
  int code = 1;
  if (script) {
    Script run(*script);
    const bool ok = run.run();
    extra["shortcuts"] = run.saved;
    extra["ok"] = ok;
    code = ok ? 0 : 1;
  }
  orvl::fakes::log_call("powershell", args, extra);
  if (code != 0) std::cerr << "fake powershell: the script failed\n";
  return code;
}
